// Assembles one file with the built-in assembler and prints the program image
// in the fixed form that difftest/asm/asm_diff.py also makes from the
// reference ELF: entry and ranges, each allocated section with its bytes,
// then the symbol table. Errors go to standard error as GNU as prints them.
//
//   asm_dump FILE.s     exit 0 printed, 1 assembly errors, 2 unreadable file
//
// With ASM_DUMP_DIALECTS set, a source that assembles is assembled again in
// RARS' and Venus' dialects, which must make the same image (RARS' entry
// aside, the start of the text): exit 3 with the difference otherwise.
#include "Assembler.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

// What differs between two images, or nothing.
std::string difference(const program::Image &a, const program::Image &b, bool sameEntry) {
    if (sameEntry && a.entry != b.entry) return "entry";
    if (a.textStart != b.textStart || a.textEnd != b.textEnd) return "text range";
    if (a.memoryNeeded != b.memoryNeeded || a.arch != b.arch) return "memory or arch";
    if (a.sections.size() != b.sections.size()) return "section count";
    for (size_t i = 0; i < a.sections.size(); ++i) {
        const program::Section &x = a.sections[i], &y = b.sections[i];
        if (x.name != y.name || x.address != y.address || x.size != y.size || x.bytes != y.bytes)
            return "section " + x.name;
    }
    if (a.symbols.size() != b.symbols.size()) return "symbol count";
    for (size_t i = 0; i < a.symbols.size(); ++i) {
        const program::Symbol &x = a.symbols[i], &y = b.symbols[i];
        if (x.name != y.name || x.value != y.value || x.size != y.size || x.type != y.type ||
            x.binding != y.binding || x.section != y.section)
            return "symbol " + x.name;
    }
    return {};
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: asm_dump FILE.s\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "asm_dump: cannot read %s\n", argv[1]);
        return 2;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string source = buffer.str();
    const assembler::AsmResult result = assembler::assemble(source, argv[1]);
    if (!result.ok()) {
        for (const auto &e : result.errors)
            std::fprintf(stderr, "%s\n", assembler::formatDiagnostic(argv[1], e).c_str());
        return 1;
    }
    if (std::getenv("ASM_DUMP_DIALECTS"))
        for (const auto d : {assembler::Dialect::Rars, assembler::Dialect::Venus}) {
            const assembler::AsmResult other =
                assembler::assemble(source, argv[1], assembler::largestMemory, d);
            const std::string what =
                other.ok() ? difference(result.image, other.image, d != assembler::Dialect::Rars)
                           : assembler::formatDiagnostic(argv[1], other.errors.front());
            if (!what.empty()) {
                std::fprintf(stderr, "asm_dump: the %s dialect differs from GNU as's: %s\n",
                             assembler::dialectName(d), what.c_str());
                return 3;
            }
        }
    const program::Image &image = result.image;
    std::printf("entry %08x\ntext %08x %08x\nmemory %08llx\n", image.entry, image.textStart,
                image.textEnd, static_cast<unsigned long long>(image.memoryNeeded));
    std::printf("arch %s %u.%u.%u\n", image.arch.c_str(), image.privSpecMajor, image.privSpecMinor,
                image.privSpecRevision);
    for (const auto &s : image.sections) {
        std::printf("section %u %s %08x %08x%s%s%s\n", s.index, s.name.c_str(), s.address, s.size,
                    s.executable ? " x" : "", s.writable ? " w" : "", s.nobits ? " nobits" : "");
        // The bytes past the image's are the zeros of memory, as in the file.
        const size_t shown = s.nobits ? 0 : s.size;
        for (size_t i = 0; i < shown; i += 16) {
            std::printf("  %08zx", s.address + i);
            for (size_t j = i; j < i + 16 && j < shown; ++j)
                std::printf(" %02x", j < s.bytes.size() ? s.bytes[j] : 0);
            std::printf("\n");
        }
    }
    int n = 1;
    for (const auto &y : image.symbols)
        std::printf("symbol %d %08x %u %u %u %u %u %s\n", n++, y.value, y.size, y.type, y.binding,
                    y.other, y.section, y.name.c_str());
    return 0;
}
