// The listing parser: the lines of an `objdump -d` text become a memory image,
// the rows of the listing view and the end of the text segment.
#pragma once

#include "Exception.h"

#include <QByteArrayView>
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

// A row that the listing rules read in a way its writer may not have meant:
// an address without its colon (the rules drop its last character), or an
// address or word that is not hex (a digit pair that is not hex counts as 00).
struct OddRow {
    qsizetype line = 0; // 1-based, in the lines given
    QString text;       // the normalised line
    uint32_t address = 0;
    bool noColon = false; // else: a field that is not hex
};

struct Listing {
    std::vector<ListingRow> rows; // never empty: at least one blank row
    uint32_t textEnd = 0;         // address of the last instruction line read, plus 4

    // What the load had to leave out, for a hint to the user.
    bool textHeadingFound = false;
    uint32_t compressedRows = 0;   // 16-bit instruction rows: shown, never loaded
    uint32_t unloadedDataRows = 0; // rows with nonzero bytes in sections after .text
    QStringList unloadedSections;  // their sections, in order

    // Rows loaded as the rules say, though they may be a slip.
    static constexpr size_t oddRowsKept = 10;
    std::vector<OddRow> oddRows; // the first oddRowsKept of them
    uint64_t oddRowCount = 0;
};

// A listing line that cannot be loaded. The message is the one the window
// shows; the line (1-based) and its normalised text say where.
class ListingError : public Exception {
public:
    ListingError(const std::string &message, qsizetype lineNumber, QString lineText)
        : Exception(message), line(lineNumber), text(std::move(lineText)) {}
    qsizetype line;
    QString text;
};

// What a load keeps of the rows: all of them (the listing view), or only the
// lines that may name a symbol (a front end without the view; the rows then
// cost nothing however long the listing is).
enum class KeepRows { All, SymbolLines };

// One sentence per thing a load left out, each saying what to do; empty for a
// clean load. `assembleHint` completes the hint for text without the heading
// (how this front end assembles source).
QStringList listingHints(const Listing &listing, const QString &assembleHint);

// Fills `memory` (memorySize bytes, already zeroed) and `out`. Raises
// ListingError ("Value overflow", or an instruction that lies outside
// memory); `out` and `memory` then hold what the lines before the failing
// one produced, and the failing line's row is present but empty.
void parseListing(const QStringList &lines, char *memory, uint32_t memorySize, Listing &out);

// The same from UTF-8 text (which the caller has checked), split as
// splitListingText splits, one line at a time: no list of lines is made, so
// a load takes little more than the text itself.
void parseListingText(QByteArrayView utf8, char *memory, uint32_t memorySize, Listing &out,
                      KeepRows keep);

// Splits a text into lines at LF, CRLF or a bare CR.
QStringList splitListingText(const QString &text);
