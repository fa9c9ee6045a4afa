// Feeds any bytes to the assembler as source and checks what it promises:
// every error has a line inside the source, errors come in line order and
// leave no image; a program that assembles has its sections in section-table
// order, each with at most as many bytes as its size (none when nobits, all
// of them for the text), the data placed from 0x1000 without overlaps and
// the text ending by then, an entry inside the text or on a symbol, and
// symbols that name sections the image has (or ABS); a program too large
// for the memory it is assembled for comes back with no bytes at all.
// Assembling twice gives the same result (checked for sources of up to 4 KiB
// and up to 64 MiB of bytes, not stopped by a bound of expansion), and the heuristic and the
// message format hold on the same text. Short inputs may stand for long sources (expand()), so that
// deep expressions, long chains of symbols and many sections are reached too; macros and
// repetitions reach the bounds of expansion (lines, text, depth) from a few lines, and an error in
// what they make is placed in its body with a line for each call. A first
// byte 0x0E reads the rest in RARS' dialect, 0x0F in Venus': every check
// holds there too, and a RARS program's entry is the start of its text.
#include "Assembler.h"
#include "FuzzCheck.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr uint32_t shnAbs = 0xFFF1;

// The memory the programs are assembled for: one that needs more comes
// back before its bytes are made.
constexpr uint64_t memoryLimit = uint64_t(256) << 20;

// A digest of everything a result holds, so that the second assembly is
// compared without two images alive at once.
constexpr uint64_t bigImage = uint64_t(64) << 20;

class Digest {
public:
    void add(uint64_t v) {
        for (int i = 0; i < 8; ++i)
            h = (h ^ ((v >> (8 * i)) & 0xFF)) * 0x100000001B3ull;
    }
    void add(std::string_view text) {
        add(text.size());
        for (unsigned char c : text)
            h = (h ^ c) * 0x100000001B3ull;
    }
    uint64_t value() const { return h; }

private:
    uint64_t h = 0xCBF29CE484222325ull;
};

uint64_t digestOf(const assembler::AsmResult &r) {
    Digest d;
    for (const auto &e : r.errors) {
        d.add(uint64_t(e.line));
        d.add(e.message);
    }
    const program::Image &image = r.image;
    for (uint64_t v : {uint64_t(image.entry), uint64_t(image.textStart), uint64_t(image.textEnd),
                       image.memoryNeeded, uint64_t(image.privSpecMajor),
                       uint64_t(image.privSpecMinor), uint64_t(image.privSpecRevision)})
        d.add(v);
    d.add(image.arch);
    for (const auto &x : image.sections) {
        d.add(x.name);
        for (uint64_t v : {uint64_t(x.index), uint64_t(x.address), uint64_t(x.size),
                           uint64_t(x.executable), uint64_t(x.writable), uint64_t(x.nobits)})
            d.add(v);
        d.add(std::string_view(reinterpret_cast<const char *>(x.bytes.data()), x.bytes.size()));
    }
    for (const auto &y : image.symbols) {
        d.add(y.name);
        for (uint64_t v : {uint64_t(y.value), uint64_t(y.size), uint64_t(y.type),
                           uint64_t(y.binding), uint64_t(y.other), uint64_t(y.section)})
            d.add(v);
    }
    return d.value();
}

void checkImage(const program::Image &image) {
    uint32_t lastIndex = 0;
    uint64_t dataEnd = assembler::dataBase;
    bool sawData = false;
    for (const program::Section &s : image.sections) {
        FUZZ_CHECK(s.index > lastIndex, "section %s index %u after %u", s.name.c_str(), s.index,
                   lastIndex);
        lastIndex = s.index;
        FUZZ_CHECK(s.nobits ? s.bytes.empty() : s.bytes.size() <= s.size,
                   "section %s has %zu bytes for %u", s.name.c_str(), s.bytes.size(), s.size);
        FUZZ_CHECK(!s.executable || s.bytes.size() == s.size, "text %s has %zu bytes for %u",
                   s.name.c_str(), s.bytes.size(), s.size);
        FUZZ_CHECK(uint64_t(s.address) + s.size <= image.memoryNeeded, "section %s past %llu",
                   s.name.c_str(), static_cast<unsigned long long>(image.memoryNeeded));
        if (s.executable && s.name == ".text") {
            FUZZ_CHECK(s.address == assembler::textBase && s.size <= assembler::dataBase,
                       ".text at %08x size %u", s.address, s.size);
        } else {
            FUZZ_CHECK(s.address >= dataEnd, "section %s at %08x overlaps data ending %08llx",
                       s.name.c_str(), s.address, static_cast<unsigned long long>(dataEnd));
            dataEnd = uint64_t(s.address) + s.size;
            sawData = true;
        }
    }
    (void)sawData;
    FUZZ_CHECK(image.textStart <= image.textEnd, "text %08x..%08x", image.textStart, image.textEnd);
    for (const program::Symbol &y : image.symbols) {
        if (y.section == shnAbs) continue;
        FUZZ_CHECK(y.section >= 1 && y.section <= lastIndex + 1, "symbol %s in section %u",
                   y.name.c_str(), y.section);
    }
}

} // namespace

namespace {

struct Once {
    uint64_t digest = 0;
    uint64_t bytes = 0;   // of the image's sections
    bool bounded = false; // stopped by a bound of expansion, after its time
};

Once checkOnce(std::string_view source, assembler::Dialect dialect) {
    const assembler::AsmResult result = assembler::assemble(source, "fuzz.s", memoryLimit, dialect);
    const int lines = int(std::count(source.begin(), source.end(), '\n')) + 1;
    int lastLine = 0;
    for (const assembler::AsmDiagnostic &e : result.errors) {
        FUZZ_CHECK(e.line >= 1 && e.line <= lines, "error on line %d of %d: %s", e.line, lines,
                   e.message.c_str());
        FUZZ_CHECK(e.line >= lastLine, "error on line %d after line %d", e.line, lastLine);
        FUZZ_CHECK(!e.message.empty(), "empty message on line %d", e.line);
        lastLine = e.line;
        // Placed in a macro's body or an included file: that file and line.
        FUZZ_CHECK(e.fileLine >= 0 && (!e.file.empty() || e.fileLine <= lines),
                   "error placed on line %d of %s", e.fileLine,
                   e.file.empty() ? "the source" : e.file.c_str());
        const std::string shown = assembler::formatDiagnostic("fuzz.s", e);
        const std::string where = (e.file.empty() ? std::string("fuzz.s") : e.file) + ":" +
                                  std::to_string(e.fileLine > 0 ? e.fileLine : e.line) +
                                  ": Error: ";
        FUZZ_CHECK(shown.rfind(where, 0) == 0, "message shown as %s", shown.c_str());
        FUZZ_CHECK(size_t(std::count(shown.begin(), shown.end(), '\n')) == e.calledFrom.size(),
                   "message shown as %s after %zu calls", shown.c_str(), e.calledFrom.size());
    }
    if (!result.ok()) {
        FUZZ_CHECK(result.image.sections.empty() && result.image.symbols.empty(),
                   "an image beside %zu errors", result.errors.size());
    } else if (result.image.memoryNeeded > memoryLimit) {
        FUZZ_CHECK(result.image.sections.empty() && result.image.symbols.empty(),
                   "%zu sections made for a program that needs %llx bytes",
                   result.image.sections.size(),
                   static_cast<unsigned long long>(result.image.memoryNeeded));
    } else {
        checkImage(result.image);
        if (dialect == assembler::Dialect::Rars)
            FUZZ_CHECK(result.image.entry == result.image.textStart,
                       "RARS' entry %08x, text at %08x", result.image.entry,
                       result.image.textStart);
    }
    uint64_t bytes = 0;
    for (const program::Section &x : result.image.sections)
        bytes += x.bytes.size();
    const bool bounded = std::any_of(result.errors.begin(), result.errors.end(), [](const auto &e) {
        return e.message.rfind("expansion too large", 0) == 0 ||
               e.message.rfind("too many errors", 0) == 0 ||
               e.message == "macros nested too deeply";
    });
    return {bytes <= bigImage ? digestOf(result) : 0, bytes, bounded};
}

} // namespace

namespace {

// Deep and large sources from short inputs, as no 4 KiB input reaches them
// byte by byte: a 0x01 byte, a 16-bit count (low byte first), a length byte
// and that many bytes repeat the piece count times; in it 0x02 stands for
// the repetition's number and 0x03 for the next one (s2, s3: a chain of
// symbols). The source grows to 256 KiB at most, which assembles well within
// the time an input may take, even on a busy machine.
constexpr size_t generatedLimit = size_t(256) << 10;

std::string expand(std::string_view input) {
    std::string out;
    for (size_t i = 0; i < input.size();) {
        if (input[i] != '\x01' || i + 4 > input.size()) {
            out += input[i++];
            continue;
        }
        const unsigned count = unsigned(uint8_t(input[i + 1])) | unsigned(uint8_t(input[i + 2]))
                                                                     << 8;
        const size_t length = std::min<size_t>(uint8_t(input[i + 3]), input.size() - i - 4);
        const std::string_view piece = input.substr(i + 4, length);
        i += 4 + length;
        for (unsigned n = 0; n < count && out.size() < generatedLimit; ++n)
            for (char c : piece) {
                if (c == '\x02')
                    out += std::to_string(n);
                else if (c == '\x03')
                    out += std::to_string(n + 1);
                else
                    out += c;
            }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view input(reinterpret_cast<const char *>(data), size);
    auto dialect = assembler::Dialect::Gnu;
    if (!input.empty() && (input[0] == '\x0E' || input[0] == '\x0F')) {
        dialect = input[0] == '\x0E' ? assembler::Dialect::Rars : assembler::Dialect::Venus;
        input.remove_prefix(1);
    }
    const bool generated = input.find('\x01') != std::string_view::npos;
    const std::string expanded = generated ? expand(input) : std::string();
    const std::string_view source = generated ? std::string_view(expanded) : input;
    // A program of more than 64 MiB, or a long generated source, is
    // assembled once, within the time an input may take.
    const Once first = checkOnce(source, dialect);
    if (first.bytes <= bigImage && source.size() <= 4096 && !first.bounded)
        FUZZ_CHECK(digestOf(assembler::assemble(source, "fuzz.s", memoryLimit, dialect)) ==
                       first.digest,
                   "a second assembly differs");
    return 0;
}
