#include "Listing.h"

#include "Exception.h"
#include "HexText.h"

#include <cstring>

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
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')))
            return false;
    }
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

// The state of the sections after .text: which of them hold rows with
// nonzero bytes.
struct AfterText {
    QString section;
    bool counted = false;

    void heading(const QString &line) {
        section = line.mid(sectionPrefix.size()).chopped(line.endsWith(u':'));
        counted = false;
    }
    void row(const QString &line, Normalised &n, Listing &out) {
        if (neverLoaded(section)) return;
        normalise(line, n);
        const int s0 = n.spaces[0], s1 = n.spaces[1];
        if (n.fieldCount < 2 || s0 < 1 || n.text[s0 - 1] != u':') return;
        const QStringView data = QStringView(n.text).mid(s0 + 1, s1 < 0 ? -1 : s1 - s0 - 1);
        bool nonzero = false;
        for (QChar c : data)
            nonzero |= c != u'0';
        if (!isHex(data) || !nonzero) return;
        ++out.unloadedDataRows;
        if (!counted) out.unloadedSections.append(section);
        counted = true;
    }
};

[[noreturn]] void outsideMemory(uint32_t address, uint32_t memorySize, qsizetype line,
                                const Normalised &n) {
    throw ListingError(
        QStringLiteral("Instruction at %1 lies outside memory (size %2)")
            .arg(ConvertToString(int32_t(address)), ConvertToString(int32_t(memorySize)))
            .toStdString(),
        line, n.text);
}

uint32_t hexField(QStringView text, qsizetype line, const Normalised &n) {
    try {
        return ConvertToInt(text);
    } catch (const Exception &e) {
        throw ListingError(e.Message(), line, n.text);
    }
}

// Every line through one function: `next` gives the lines in order, a null
// pointer at the end.
template <typename Next>
void parse(Next next, char *memory, uint32_t memorySize, Listing &out, KeepRows keep) {
    out = Listing{};
    out.rows.assign(1, ListingRow{});
    bool inside = false, after = false, firstRow = true;
    AfterText afterText;
    Normalised n; // reused: no allocation per line once it has grown
    qsizetype number = 0;
    while (const QString *next_ = next()) {
        const QString &line = *next_;
        ++number;
        if (after) {
            if (line.startsWith(sectionPrefix))
                afterText.heading(line);
            else
                afterText.row(line, n, out);
            continue;
        }
        if (line == textHeading) {
            inside = out.textHeadingFound = true;
            continue;
        }
        if (!inside) continue;
        if (line.startsWith(sectionPrefix)) {
            after = true;
            afterText.heading(line);
            continue;
        }

        normalise(line, n);
        const int s0 = n.spaces[0], s1 = n.spaces[1];
        const bool instruction = n.fieldCount >= 3 && s1 - s0 - 1 == 8;
        if (keep == KeepRows::All) {
            if (firstRow)
                firstRow = false;
            else
                out.rows.emplace_back();
        }
        if (!instruction) {
            if (isCompressedRow(n)) ++out.compressedRows;
            if (keep == KeepRows::All)
                out.rows.back().line = line;
            else if (line.contains(u'<'))
                out.rows.push_back({line, -1});
            continue;
        }
        const QStringView norm(n.text);
        const QStringView addressText = norm.left(s0 - 1); // drop the colon
        const QStringView wordText = norm.mid(s0 + 1, 8);
        const uint32_t address = hexField(addressText, number, n);
        const uint32_t word = hexField(wordText, number, n);
        if (uint64_t(address) + 4 > memorySize) outsideMemory(address, memorySize, number, n);
        const bool noColon = norm[s0 - 1] != u':';
        if (noColon || !isHex(addressText) || !isHex(wordText)) {
            if (out.oddRows.size() < Listing::oddRowsKept)
                out.oddRows.push_back({number, n.text, address, noColon});
            ++out.oddRowCount;
        }
        auto *p = reinterpret_cast<unsigned char *>(memory) + address;
        p[0] = uint8_t(word);
        p[1] = uint8_t(word >> 8);
        p[2] = uint8_t(word >> 16);
        p[3] = uint8_t(word >> 24);

        if (keep == KeepRows::All) {
            ListingRow &row = out.rows.back();
            row.tag = address;
            row.line = line;
        }
        out.textEnd = address + 4;
    }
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
    qsizetype i = 0;
    out.rows.reserve(size_t(lines.size()));
    parse([&]() -> const QString * { return i < lines.size() ? &lines[i++] : nullptr; }, memory,
          memorySize, out, KeepRows::All);
}

void parseListingText(QByteArrayView utf8, char *memory, uint32_t memorySize, Listing &out,
                      KeepRows keep) {
    const char *at = utf8.data();
    const char *const end = at + utf8.size();
    bool done = false;
    QString line; // reused
    parse(
        [&]() -> const QString * {
            if (done) return nullptr;
            const void *lf = std::memchr(at, '\n', size_t(end - at));
            const char *stop = lf ? static_cast<const char *>(lf) : end;
            if (const void *cr = std::memchr(at, '\r', size_t(stop - at)))
                stop = static_cast<const char *>(cr);
            // Most listings are ASCII: widen in place, without a decoder.
            const qsizetype length = stop - at;
            if (line.size() != length) line.resize(length);
            QChar *to = line.data();
            unsigned char high = 0;
            for (qsizetype i = 0; i < length; ++i) {
                const auto c = static_cast<unsigned char>(at[i]);
                high |= c;
                to[i] = QChar(char16_t(c));
            }
            if (high >= 0x80) line = QString::fromUtf8(at, length);
            if (stop == end)
                done = true;
            else
                at = stop + (*stop == '\r' && stop + 1 < end && stop[1] == '\n' ? 2 : 1);
            return &line;
        },
        memory, memorySize, out, keep);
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
