// The runner's command line: strict parsing into Options, --help and --version.
#pragma once

#include "Assembler.h"
#include "Environment.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr int exitRunOk = 0, exitProgramError = 1, exitUsage = 2, exitInterrupted = 130;

// A usage error: the message, then "Try 'tarnwick-run --help'.", exit 2.
[[noreturn]] void usageError(const QString &message);
// A failure of the input (unreadable, not a program, failed load): exit 2.
[[noreturn]] void inputError(const QString &message);
void warning(const QString &message);
// --dump's usage error for a value that is neither form.
[[noreturn]] void dumpError(const QString &text);

// ADDR:LEN, or START:END when the part after the colon is a symbol of the
// program; both resolved once the program is loaded.
struct DumpRange {
    QString address; // hex or a symbol
    QString end;     // a symbol (the end), else the length in hex
};

struct WatchRange {
    QString address; // hex or a symbol
    uint32_t length = 4;
};

struct Options {
    std::optional<QString> input; // a path or "-"; none: the built-in sample, as shown
    std::string inputPath;        // the input's path, byte for byte as given
    std::string tracePath;        // --trace's path, byte for byte as given
    bool assembly = false;        // --asm
    bool disassemble = false;
    int32_t memorySize = 0x2000;
    uint32_t initialPc = 0, stackPointer = 0x1A40;
    bool pcGiven = false, memorySizeGiven = false, stackPointerGiven = false;
    std::optional<uint64_t> steps;
    QStringList runTo; // hex or symbols, resolved once the program is loaded
    bool regs = false, quiet = false, ecallExit = false;
    std::optional<QString> trace;  // a path, or "-" for standard output
    std::optional<QString> report; // the runner's own lines go there instead of standard output
    std::string reportPath;        // --report's path, byte for byte as given
    env::Convention ecalls = env::Convention::Standard;
    // --dialect, else the one of --ecalls (venus: Venus'; rars: RARS'), else GNU as's.
    assembler::Dialect dialect = assembler::Dialect::Gnu;
    uint64_t seed = 0;
    std::vector<DumpRange> dumps;
    bool dumpWords = false; // --dump-format words

    // --test: a test file over one program or several.
    std::optional<QString> tests;
    std::string testsPath;
    QStringList programs;                  // as given
    std::vector<std::string> programPaths; // byte for byte as given
    unsigned jobs = 0;                     // 0: every core
    bool verbose = false;
    std::optional<QString> results;
    std::string resultsPath;
    std::vector<WatchRange> watches; // --watch ADDR[:LEN], LEN 4 when not given
    std::optional<uint16_t> gdbPort; // --gdb: serve gdb instead of running
};

// The largest memory: the size is a signed 32-bit count.
constexpr uint32_t largestMemory = 0x7FFFFFFF;

// Parses the command line; answers --help, --version and --sample itself.
Options parseOptions(int argc, char *argv[]);

// Hex as the options take it: an optional 0x, then one to eight hex digits.
std::optional<uint32_t> parseHex(const QString &text);
