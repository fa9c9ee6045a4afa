// The listing parser: the lines of an `objdump -d` text become a memory image,
// the rows of the listing view and the end of the text segment.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// One row of the listing view: the memo line as written and its tag. An
// instruction row's cells are the fields of the normalised line, worked out
// when the row is shown; any other row shows the line in its last cell.
struct ListingRow {
    QString line;
    qint64 tag = -1; // the instruction's address, or -1 (never a program counter)

    bool isInstruction() const { return tag != -1; }
    QString cell(int column) const;
};

struct Listing {
    std::vector<ListingRow> rows; // never empty: at least one blank row
    uint32_t textEnd = 0;         // address of the last instruction line read, plus 4

    // What the load had to leave out, for a hint to the user.
    bool textHeadingFound = false;
    uint32_t compressedRows = 0;   // 16-bit instruction rows: shown, never loaded
    uint32_t unloadedDataRows = 0; // rows with nonzero bytes in sections after .text
    QStringList unloadedSections;  // their sections, in order
};

// One sentence per thing a load left out, each saying what to do; empty for a
// clean load. `assembleHint` completes the hint for text without the heading
// (how this front end assembles source).
QStringList listingHints(const Listing &listing, const QString &assembleHint);

// Fills `memory` (memorySize bytes, already zeroed) and `out`. Raises Exception
// ("Value overflow", or an instruction that lies outside memory); `out` and
// `memory` then hold what the lines before the failing one produced, and the
// failing line's row is present but empty.
void parseListing(const QStringList &lines, char *memory, uint32_t memorySize, Listing &out);

// Splits a text into lines at LF, CRLF or a bare CR.
QStringList splitListingText(const QString &text);
