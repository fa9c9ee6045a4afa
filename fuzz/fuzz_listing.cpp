// Feeds any bytes to the listing parser as lines, with a memory of any size up
// to 64 KiB allocated to the byte so that ASan sees every stray write, and
// compares rows, memory and text end with a plain model of the listing rules.
// The hex conversions get checked on the same text.
//
// The same lines go through the parse of UTF-8 text as well, keeping every
// row and keeping only the symbol lines: all three must agree.
//
// Input: flags, two bytes of memory size, then the text.
//   flags bit 0: put the .text heading in front of the text
//   flags bit 1: add 1 to the memory size (so 64 KiB itself is reachable)
//   flags bit 2: read the text as Latin-1 instead of UTF-8
//   flags bit 7: repeat the text 1 + 2^n times (n = bits 3-6, up to 32769
//                times, within a budget), so that a short input makes a long
//                listing
#include "Exception.h"
#include "FuzzCheck.h"
#include "HexText.h"
#include "Listing.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

const QString heading = QStringLiteral("Disassembly of section .text:");

bool isHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

int digitValue(char16_t c) {
    return c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10;
}

// Digit pairs on their own; a pair with anything but hex digits is byte 0.
std::optional<uint32_t> modelHex(const QString &text) {
    if (text.size() > 8) return std::nullopt;
    const QString padded = QString(8 - text.size(), QLatin1Char('0')) + text;
    uint32_t value = 0;
    for (int pair = 0; pair < 8; pair += 2) {
        const char16_t hi = padded[pair].unicode(), lo = padded[pair + 1].unicode();
        const uint32_t byte =
            isHexDigit(hi) && isHexDigit(lo) ? uint32_t(digitValue(hi) * 16 + digitValue(lo)) : 0;
        value = value << 8 | byte;
    }
    return value;
}

void checkHexText(const QString &text) {
    std::optional<uint32_t> got;
    try {
        got = ConvertToInt(text);
    } catch (const Exception &e) {
        FUZZ_CHECK(e.Message() == "Value overflow", "ConvertToInt raised '%s'", e.what());
    }
    const std::optional<uint32_t> want = modelHex(text);
    FUZZ_CHECK(got == want, "ConvertToInt('%s')", qPrintable(text));
    if (!want) return;

    const QString shown = ConvertToString(int32_t(*want));
    FUZZ_CHECK(shown.size() == 8, "ConvertToString length %d", int(shown.size()));
    for (QChar c : shown)
        FUZZ_CHECK(isHexDigit(c.unicode()) && !c.isLower(), "ConvertToString gave '%s'",
                   qPrintable(shown));
    FUZZ_CHECK(ConvertToInt(shown) == *want, "round trip of %08X", *want);
    FUZZ_CHECK(ConvertToInt(shown.toLower()) == *want, "lower-case round trip of %08X", *want);

    bool allHex = true;
    for (QChar c : text)
        allHex = allHex && isHexDigit(c.unicode());
    if (allHex)
        FUZZ_CHECK(shown == QString(8 - text.size(), QLatin1Char('0')) + text.toUpper(),
                   "'%s' came back as '%s'", qPrintable(text), qPrintable(shown));

    for (QChar c : text) {
        const char16_t k = c.unicode();
        const bool pass = k < 32 || isHexDigit(k);
        FUZZ_CHECK(filterHexKey(k) == (pass ? k : 0), "key filter on U+%04X", unsigned(k));
    }
}

struct ModelRow {
    QString cells[4];
    qint64 tag = -1;
};

struct Model {
    std::vector<ModelRow> rows{1};
    uint32_t textEnd = 0;
    std::vector<char> memory;
    enum { None, Overflow, Outside } failure = None;
    qsizetype failedLine = 0;   // 1-based
    std::vector<qsizetype> odd; // lines of the rows read in a surprising way
};

bool allHex(const QString &text) {
    for (QChar c : text)
        if (!isHexDigit(c.unicode())) return false;
    return !text.isEmpty();
}

QString collapse(const QString &line) {
    qsizetype begin = 0, end = line.size();
    while (begin < end && line[begin].unicode() <= 32)
        ++begin;
    while (end > begin && line[end - 1].unicode() <= 32)
        --end;
    QString spaced = line.mid(begin, end - begin);
    spaced.replace(QLatin1Char('\t'), QLatin1Char(' '));
    QString out;
    for (QChar c : spaced)
        if (c != QLatin1Char(' ') || (!out.isEmpty() && !out.endsWith(QLatin1Char(' ')))) out += c;
    return out;
}

Model model(const QStringList &lines, uint32_t memorySize) {
    Model m;
    m.memory.assign(memorySize, 0);
    bool inside = false, first = true;
    qsizetype number = 0;
    for (const QString &line : lines) {
        ++number;
        if (line == heading) {
            inside = true;
            continue;
        }
        if (!inside) continue;
        if (line.startsWith(QLatin1String("Disassembly of section "))) break;
        if (!first) m.rows.emplace_back();
        first = false;

        const QString norm = collapse(line);
        const QStringList fields = norm.isEmpty() ? QStringList() : norm.split(QLatin1Char(' '));
        if (fields.size() < 3 || fields[1].size() != 8) {
            m.rows.back().cells[3] = line;
            continue;
        }
        const std::optional<uint32_t> address = modelHex(fields[0].chopped(1));
        m.failedLine = number;
        if (!address) {
            m.failure = Model::Overflow;
            return m;
        }
        const uint32_t word = *modelHex(fields[1]);
        if (uint64_t(*address) + 4 > memorySize) {
            m.failure = Model::Outside;
            return m;
        }
        if (!fields[0].endsWith(QLatin1Char(':')) || !allHex(fields[0].chopped(1)) ||
            !allHex(fields[1]))
            m.odd.push_back(number);
        for (int i = 0; i < 4; ++i)
            m.memory[*address + i] = char(word >> (8 * i));
        ModelRow &row = m.rows.back();
        row.tag = *address;
        for (int i = 0; i < 3; ++i)
            row.cells[i] = fields[i];
        for (qsizetype i = 3; i < fields.size(); ++i)
            row.cells[3] += QLatin1Char(' ') + fields[i];
        m.textEnd = *address + 4;
    }
    return m;
}

struct Parsed {
    Listing listing;
    std::unique_ptr<char[]> memory;
    std::string error;
    qsizetype failedLine = 0;
};

template <typename Parse> Parsed parsed(uint32_t memorySize, Parse parse) {
    Parsed p;
    // Exactly memorySize bytes: one past the end is already ASan's.
    p.memory.reset(new char[memorySize]());
    try {
        parse(p.memory.get(), p.listing);
    } catch (const ListingError &e) {
        p.error = e.Message();
        p.failedLine = e.line;
    }
    return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3) return 0;
    const uint8_t flags = data[0];
    const uint32_t memorySize = uint32_t(data[1] | data[2] << 8) + (flags >> 1 & 1);
    const auto *text = reinterpret_cast<const char *>(data + 3);
    const auto textSize = qsizetype(size - 3);
    const QString once =
        flags & 4 ? QString::fromLatin1(text, textSize) : QString::fromUtf8(text, textSize);
    // A time budget: at most 256 Ki characters from repeating.
    const qsizetype budget = qsizetype(1) << 18;
    const qsizetype times =
        std::min(flags & 0x80 ? 1 + (qsizetype(1) << (flags >> 3 & 15)) : 1,
                 std::max<qsizetype>(1, budget / std::max<qsizetype>(1, once.size())));
    QString all;
    all.reserve(once.size() * times);
    for (qsizetype i = 0; i < times; ++i)
        all += once;
    QStringList lines = splitListingText(all);
    QByteArray utf8 = all.toUtf8();
    if (flags & 1) {
        lines.prepend(heading);
        utf8.prepend(heading.toUtf8() + '\n');
    }

    const Parsed got = parsed(memorySize, [&](char *memory, Listing &listing) {
        parseListing(lines, memory, memorySize, listing);
    });
    const Listing &listing = got.listing;
    const std::string &error = got.error;

    const Model want = model(lines, memorySize);
    switch (want.failure) {
    case Model::None: FUZZ_CHECK(error.empty(), "unexpected error '%s'", error.c_str()); break;
    case Model::Overflow: FUZZ_CHECK(error == "Value overflow", "error '%s'", error.c_str()); break;
    case Model::Outside:
        FUZZ_CHECK(error.rfind("Instruction at ", 0) == 0, "error '%s'", error.c_str());
        break;
    }
    if (want.failure != Model::None)
        FUZZ_CHECK(got.failedLine == want.failedLine, "failed at line %lld, want %lld",
                   static_cast<long long>(got.failedLine), static_cast<long long>(want.failedLine));
    FUZZ_CHECK(listing.rows.size() == want.rows.size(), "%zu rows, want %zu", listing.rows.size(),
               want.rows.size());
    for (size_t r = 0; r < want.rows.size(); ++r) {
        const ListingRow &row = listing.rows[r];
        FUZZ_CHECK(row.tag == want.rows[r].tag, "row %zu tag %lld", r, row.tag);
        for (int c = 0; c < 4; ++c)
            FUZZ_CHECK(row.cell(c) == want.rows[r].cells[c], "row %zu cell %d '%s', want '%s'", r,
                       c, qPrintable(row.cell(c)), qPrintable(want.rows[r].cells[c]));
    }
    // After a failure the caller throws the text end away; only check it on success.
    if (want.failure == Model::None) {
        FUZZ_CHECK(listing.textEnd == want.textEnd, "text end %08X, want %08X", listing.textEnd,
                   want.textEnd);
        FUZZ_CHECK(listing.oddRowCount == want.odd.size(), "%llu odd rows, want %zu",
                   static_cast<unsigned long long>(listing.oddRowCount), want.odd.size());
        for (size_t i = 0; i < listing.oddRows.size(); ++i)
            FUZZ_CHECK(i < want.odd.size() && listing.oddRows[i].line == want.odd[i],
                       "odd row %zu at line %lld", i,
                       static_cast<long long>(listing.oddRows[i].line));
    }
    FUZZ_CHECK(memorySize == 0 ||
                   std::memcmp(got.memory.get(), want.memory.data(), memorySize) == 0,
               "memory image differs");

    // The text's own parse: the same load, row for row, or symbol lines only.
    for (const KeepRows keep : {KeepRows::All, KeepRows::SymbolLines}) {
        const Parsed fromText = parsed(memorySize, [&](char *memory, Listing &l) {
            parseListingText(utf8, memory, memorySize, l, keep);
        });
        const Listing &t = fromText.listing;
        FUZZ_CHECK(fromText.error == error && fromText.failedLine == got.failedLine,
                   "text parse: error '%s' at %lld", fromText.error.c_str(),
                   static_cast<long long>(fromText.failedLine));
        FUZZ_CHECK(memorySize == 0 ||
                       std::memcmp(fromText.memory.get(), got.memory.get(), memorySize) == 0,
                   "text parse: memory image differs");
        FUZZ_CHECK(t.textEnd == listing.textEnd && t.compressedRows == listing.compressedRows &&
                       t.unloadedDataRows == listing.unloadedDataRows &&
                       t.unloadedSections == listing.unloadedSections &&
                       t.oddRowCount == listing.oddRowCount &&
                       t.textHeadingFound == listing.textHeadingFound,
                   "text parse: the listing's record differs");
        std::vector<const ListingRow *> expected;
        for (const ListingRow &row : listing.rows)
            if (keep == KeepRows::All || (!row.isInstruction() && row.line.contains(u'<')))
                expected.push_back(&row);
        const size_t skip = keep == KeepRows::All ? 0 : 1; // the blank row every listing has
        FUZZ_CHECK(t.rows.size() == expected.size() + skip, "text parse: %zu rows, want %zu",
                   t.rows.size(), expected.size() + skip);
        for (size_t r = 0; r < expected.size(); ++r)
            FUZZ_CHECK(t.rows[r + skip].line == expected[r]->line &&
                           t.rows[r + skip].tag == expected[r]->tag,
                       "text parse: row %zu differs", r);
    }

    // The conversions, on the start of every line and on 9- and 10-character texts.
    int checked = 0;
    for (const QString &line : lines) {
        if (++checked > 32) break;
        for (qsizetype n = 0; n <= 10 && n <= line.size(); ++n)
            checkHexText(line.left(n));
    }
    return 0;
}
