#include "Listing.h"

#include "Exception.h"
#include "HexText.h"

#include <cctype>

namespace {

const QString textHeading = QStringLiteral("Disassembly of section .text:");
const QString sectionPrefix = QStringLiteral("Disassembly of section ");

// Trim characters <= 32 at both ends, turn tabs into spaces and collapse runs
// of spaces. Records where the first three spaces fall, and counts fields.
struct Normalised {
    QString text;
    int spaces[3] = {-1, -1, -1};
    int fieldCount = 0;
};

void normalise(const QString &line, Normalised &n) {
    // The record is reused from line to line: a line with fewer than three
    // spaces must not keep the positions of an earlier one.
    n.spaces[0] = n.spaces[1] = n.spaces[2] = -1;
    const QChar *s = line.constData();
    qsizetype begin = 0, end = line.size();
    while (begin < end && s[begin].unicode() <= 32)
        ++begin;
    while (end > begin && s[end - 1].unicode() <= 32)
        --end;
    n.text.resize(end - begin);
    QChar *out = n.text.data();
    int len = 0, spaceCount = 0;
    for (qsizetype i = begin; i < end; ++i) {
        char16_t c = s[i].unicode();
        if (c == u'\t') c = u' ';
        if (c == u' ') {
            if (out[len - 1] == u' ') continue; // never at len 0: the line is trimmed
            if (spaceCount < 3) n.spaces[spaceCount] = len;
            ++spaceCount;
        }
        out[len++] = QChar(c);
    }
    n.text.truncate(len);
    n.fieldCount = len == 0 ? 0 : spaceCount + 1;
}

bool isHex(QStringView text) {
    for (QChar c : text)
        if (!isxdigit(c.unicode() < 128 ? c.unicode() : 0)) return false;
    return !text.isEmpty();
}

// A row as objdump prints a 16-bit instruction: "18:", four hex digits, a
// mnemonic.
bool isCompressedRow(const Normalised &n) {
    const int s0 = n.spaces[0], s1 = n.spaces[1];
    return n.fieldCount >= 3 && s1 - s0 - 1 == 4 && n.text[s0 - 1] == u':' &&
           isHex(QStringView(n.text).mid(s0 + 1, 4));
}

// Sections a program image has but no loader puts in memory.
bool neverLoaded(QStringView section) {
    for (const char *name : {".comment", ".riscv.attributes"})
        if (section == QLatin1String(name)) return true;
    for (const char *prefix : {".debug", ".note", ".stab", ".gnu"})
        if (section.startsWith(QLatin1String(prefix))) return true;
    return false;
}

// The sections after .text: which of them hold rows with nonzero bytes.
void noteUnloadedSections(const QStringList &lines, qsizetype from, Listing &out) {
    Normalised n;
    QStringView section;
    bool counted = false;
    for (qsizetype i = from; i < lines.size(); ++i) {
        const QString &line = lines[i];
        if (line.startsWith(sectionPrefix)) {
            section = QStringView(line).mid(sectionPrefix.size()).chopped(line.endsWith(u':'));
            counted = false;
            continue;
        }
        if (neverLoaded(section)) continue;
        normalise(line, n);
        const int s0 = n.spaces[0], s1 = n.spaces[1];
        if (n.fieldCount < 2 || s0 < 1 || n.text[s0 - 1] != u':') continue;
        const QStringView data = QStringView(n.text).mid(s0 + 1, s1 < 0 ? -1 : s1 - s0 - 1);
        bool nonzero = false;
        for (QChar c : data)
            nonzero |= c != u'0';
        if (!isHex(data) || !nonzero) continue;
        ++out.unloadedDataRows;
        if (!counted) out.unloadedSections.append(section.toString());
        counted = true;
    }
}

[[noreturn]] void outsideMemory(uint32_t address, uint32_t memorySize) {
    throw Exception(
        QStringLiteral("Instruction at %1 lies outside memory (size %2)")
            .arg(ConvertToString(int32_t(address)), ConvertToString(int32_t(memorySize)))
            .toStdString());
}

} // namespace

QString ListingRow::cell(int column) const {
    if (!isInstruction()) return column == 3 ? line : QString();
    Normalised n;
    normalise(line, n);
    const int s0 = n.spaces[0], s1 = n.spaces[1], s2 = n.spaces[2];
    switch (column) {
    case 0: return n.text.left(s0);
    case 1: return n.text.mid(s0 + 1, s1 - s0 - 1);
    case 2: return s2 < 0 ? n.text.mid(s1 + 1) : n.text.mid(s1 + 1, s2 - s1 - 1);
    default: return s2 < 0 ? QString() : n.text.mid(s2);
    }
}

void parseListing(const QStringList &lines, char *memory, uint32_t memorySize, Listing &out) {
    out = Listing{};
    out.rows.assign(1, ListingRow{});
    out.rows.reserve(size_t(lines.size()));
    bool inside = false, firstRow = true;
    Normalised n; // reused: no allocation per line once it has grown
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        if (line == textHeading) {
            inside = out.textHeadingFound = true;
            continue;
        }
        if (!inside) continue;
        if (line.startsWith(sectionPrefix)) {
            noteUnloadedSections(lines, i, out);
            break;
        }

        if (firstRow)
            firstRow = false;
        else
            out.rows.emplace_back();

        normalise(line, n);
        const int s0 = n.spaces[0], s1 = n.spaces[1];
        if (n.fieldCount < 3 || s1 - s0 - 1 != 8) {
            out.rows.back().line = line;
            if (isCompressedRow(n)) ++out.compressedRows;
            continue;
        }
        const QStringView norm(n.text);
        const uint32_t address = ConvertToInt(norm.left(s0 - 1)); // drop the colon
        const uint32_t word = ConvertToInt(norm.mid(s0 + 1, 8));
        if (uint64_t(address) + 4 > memorySize) outsideMemory(address, memorySize);
        auto *p = reinterpret_cast<unsigned char *>(memory) + address;
        p[0] = uint8_t(word);
        p[1] = uint8_t(word >> 8);
        p[2] = uint8_t(word >> 16);
        p[3] = uint8_t(word >> 24);

        ListingRow &row = out.rows.back();
        row.tag = address;
        row.line = line;
        out.textEnd = address + 4;
    }
}

QStringList listingHints(const Listing &listing, const QString &assembleHint) {
    QStringList hints;
    if (!listing.textHeadingFound)
        hints << QStringLiteral("No \"Disassembly of section .text:\" line: the program loaded is "
                                "empty, without an instruction. Give the output of objdump -d, "
                                "or the program's ELF file. %1")
                     .arg(assembleHint);
    if (listing.compressedRows != 0)
        hints << QStringLiteral("%1 compressed (16-bit) instruction(s) were not loaded: rebuild "
                                "with -march=rv32im, without the C extension.")
                     .arg(listing.compressedRows);
    if (listing.unloadedDataRows != 0)
        hints << QStringLiteral("%1 line(s) of data in %2 were not loaded: a listing carries only "
                                ".text. Load the program's ELF file to have its data.")
                     .arg(listing.unloadedDataRows)
                     .arg(listing.unloadedSections.join(QStringLiteral(", ")));
    return hints;
}

QStringList splitListingText(const QString &text) {
    // LF, CRLF and a bare CR each end a line, as they do in the source memo.
    QStringList lines;
    const QChar *const data = text.constData();
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = data[i].unicode();
        if (c != u'\n' && c != u'\r') continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < n && data[i + 1].unicode() == u'\n') ++i;
        start = i + 1;
    }
    lines.append(text.mid(start));
    return lines;
}
