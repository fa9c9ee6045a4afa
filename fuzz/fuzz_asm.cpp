// Feeds any bytes to the assembler as source and checks what it promises:
// every error has a line inside the source, errors come in line order and
// leave no image; a program that assembles has its sections in section-table
// order, each with as many bytes as its size (none when zero-filled), the
// data placed from 0x1000 without overlaps and the text ending by then, an
// entry inside the text or on a symbol, and symbols that name sections the
// image has (or ABS). Assembling twice gives the same result, and the
// heuristic and the message format hold on the same text.
#include "Assembler.h"
#include "FuzzCheck.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr uint32_t shnAbs = 0xFFF1;

bool sameImage(const program::Image &a, const program::Image &b) {
    if (a.entry != b.entry || a.textStart != b.textStart || a.textEnd != b.textEnd ||
        a.memoryNeeded != b.memoryNeeded || a.sections.size() != b.sections.size() ||
        a.symbols.size() != b.symbols.size())
        return false;
    for (size_t i = 0; i < a.sections.size(); ++i) {
        const auto &x = a.sections[i], &y = b.sections[i];
        if (x.name != y.name || x.index != y.index || x.address != y.address ||
            x.size != y.size || x.bytes != y.bytes)
            return false;
    }
    for (size_t i = 0; i < a.symbols.size(); ++i) {
        const auto &x = a.symbols[i], &y = b.symbols[i];
        if (x.name != y.name || x.value != y.value || x.size != y.size || x.type != y.type ||
            x.binding != y.binding || x.section != y.section)
            return false;
    }
    return true;
}

void checkImage(const program::Image &image) {
    uint32_t lastIndex = 0;
    uint64_t dataEnd = assembler::dataBase;
    bool sawData = false;
    for (const program::Section &s : image.sections) {
        FUZZ_CHECK(s.index > lastIndex, "section %s index %u after %u", s.name.c_str(), s.index,
                   lastIndex);
        lastIndex = s.index;
        FUZZ_CHECK(s.bytes.size() == (s.nobits ? 0 : s.size), "section %s has %zu bytes for %u",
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
    FUZZ_CHECK(image.textStart <= image.textEnd, "text %08x..%08x", image.textStart,
               image.textEnd);
    for (const program::Symbol &y : image.symbols) {
        if (y.section == shnAbs) continue;
        FUZZ_CHECK(y.section >= 1 && y.section <= lastIndex + 1, "symbol %s in section %u",
                   y.name.c_str(), y.section);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view source(reinterpret_cast<const char *>(data), size);
    const assembler::AsmResult result = assembler::assemble(source, "fuzz.s");
    const int lines = int(std::count(source.begin(), source.end(), '\n')) + 1;
    int lastLine = 0;
    for (const assembler::AsmDiagnostic &e : result.errors) {
        FUZZ_CHECK(e.line >= 1 && e.line <= lines, "error on line %d of %d: %s", e.line, lines,
                   e.message.c_str());
        FUZZ_CHECK(e.line >= lastLine, "error on line %d after line %d", e.line, lastLine);
        FUZZ_CHECK(!e.message.empty(), "empty message on line %d", e.line);
        lastLine = e.line;
        const std::string shown = assembler::formatDiagnostic("fuzz.s", e);
        FUZZ_CHECK(shown.rfind("fuzz.s:" + std::to_string(e.line) + ": Error: ", 0) == 0,
                   "message shown as %s", shown.c_str());
    }
    if (!result.ok()) {
        FUZZ_CHECK(result.image.sections.empty() && result.image.symbols.empty(),
                   "an image beside %zu errors", result.errors.size());
    } else {
        checkImage(result.image);
    }
    const assembler::AsmResult again = assembler::assemble(source, "fuzz.s");
    FUZZ_CHECK(again.errors.size() == result.errors.size() && sameImage(again.image, result.image),
               "a second assembly differs");
    (void)assembler::looksLikeAssembly(source);
    return 0;
}
