// The built-in assembler: RV32IM source in GNU as syntax in, a program image
// out, with the bytes that riscv64-unknown-elf-as -march=rv32im -mabi=ilp32
// -mno-relax and riscv64-unknown-elf-ld with the machine's memory map
// (difftest/asm/link.ld) produce. Standard C++ only.
#pragma once

#include "ProgramImage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace assembler {

// The machine's memory map: text from textBase, the data sections from
// dataBase upward in the order .rodata, .data, .sdata, .sbss, .bss.
inline constexpr uint32_t textBase = 0;
inline constexpr uint32_t dataBase = 0x1000;
// The machine's memory size is a signed 32-bit count.
inline constexpr uint64_t largestMemory = 0x7FFFFFFF;

// The source's dialect. Every dialect reads what GNU as reads, to the same
// bytes. RARS adds its macros (`.macro name(%a)` ... `.end_macro`), `.eqv
// NAME value`, operands separated by blanks and its pseudo-instruction `b`;
// its programs start at the first instruction of the text
// (the image's entry). Venus adds operands separated by blanks.
enum class Dialect : uint8_t { Gnu, Rars, Venus };
std::optional<Dialect> dialectNamed(std::string_view name); // "gnu", "rars", "venus"
const char *dialectName(Dialect dialect);

struct AsmDiagnostic {
    // 1-based line of the source: the statement that led to the error (the
    // macro call, .rept or .include when it lies in what they read).
    int line = 0;
    std::string message;
    // Where GNU as places it when that is elsewhere: in an included file
    // (`file`, named as opened) or on a line of a macro's or repetition's
    // body (`fileLine`, of `file` or else of the source).
    std::string file;
    int fileLine = 0;
    // The macro calls that led there, innermost first, each as a file ("" for
    // the source) and a line: GNU as's "Info: macro invoked from here".
    std::vector<std::pair<std::string, int>> calledFrom;
};

// Where a statement's bytes begin in the text: its instructions (all of a
// pseudo-instruction's expansion) lie from `address` up to the next entry.
struct AsmLine {
    uint32_t address = 0;
    int line = 0; // 1-based line of the source
};

struct AsmResult {
    program::Image image;              // meaningful only when ok()
    std::vector<AsmDiagnostic> errors; // every error, in line order
    std::vector<AsmLine> lines;        // by address; empty unless ok()
    bool ok() const { return errors.empty(); }
};

// Assembles `source`. `fileName` names the source the way the command line of
// the reference toolchain would: the symbol table's FILE entry is its base
// name with the extension replaced by ".o" (what ld writes for prog.o made
// from prog.s), unless the source has a `.file` directive; `.include` and
// `.incbin` look in its folder (the current one when it names none), then in
// the current folder. A program that
// needs more than `memoryLimit` bytes of memory (the memory it will load
// into) comes back without sections or symbols, its memoryNeeded at least
// that size, before any byte of it is made: the loader refuses it then.
AsmResult assemble(std::string_view source, std::string_view fileName = "a.s",
                   uint64_t memoryLimit = largestMemory, Dialect dialect = Dialect::Gnu);

// The source line of the instruction at `address` (an address inside the
// text), or 0 before its first statement.
int lineOf(const std::vector<AsmLine> &lines, uint32_t address);

// "FILE:LINE: Error: message", as GNU as prints it, followed by a line
// "FILE:LINE:  Info: macro invoked from here" for each macro call.
std::string formatDiagnostic(std::string_view fileName, const AsmDiagnostic &diagnostic);

} // namespace assembler
