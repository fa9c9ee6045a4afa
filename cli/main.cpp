// tarnwick-run: loads a program (an objdump listing, a RISC-V ELF executable
// or assembly source) and runs it without a window, with the semantics of
// the window's step action and "Run at".
#include "HexText.h"
#include "Input.h"
#include "Machine.h"
#include "Options.h"
#include "Registers.h"
#include "Run.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

struct Dump {
    uint32_t address, length;
};

std::vector<Dump> resolveDumps(const Machine &machine, const Options &o) {
    std::vector<Dump> dumps;
    for (const DumpRange &d : o.dumps) {
        const uint32_t address = resolveAddress(machine, d.address, "dump");
        if (uint64_t(address) + d.length > uint32_t(machine.memorySize))
            usageError(QStringLiteral("--dump %1:%2 reaches beyond memory (size %3)")
                           .arg(d.address, QString::number(d.length, 16).toUpper(),
                                ConvertToString(machine.memorySize)));
        dumps.push_back({address, d.length});
    }
    return dumps;
}

void report(const Machine &machine, const Options &o, const Outcome &out) {
    switch (out.stop) {
    case Stop::RunTo:
        std::printf("stop: run-to %s\n", qPrintable(ConvertToString(int32_t(out.address))));
        break;
    case Stop::Steps: std::printf("stop: steps\n"); break;
    case Stop::Error: std::printf("stop: error: %s\n", out.error.c_str()); break;
    case Stop::Exit: std::printf("stop: exit %d\n", out.exitCode); break;
    case Stop::Interrupted: std::printf("stop: interrupted\n"); break;
    }
    std::printf("executed: %llu\n", static_cast<unsigned long long>(out.executed));
    if (!o.regs) return;
    for (int i = 0; i < 32; ++i)
        std::printf("%s %s\n", registers::abiName[i],
                    qPrintable(ConvertToString(int32_t(machine.cpu.getRegister(i)))));
    std::printf("pc %s\n", qPrintable(ConvertToString(int32_t(machine.cpu.pc))));
}

void dump(const Machine &machine, const std::vector<Dump> &dumps) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(machine.memory.get());
    for (const Dump &d : dumps)
        for (uint64_t at = d.address; at < uint64_t(d.address) + d.length; at += 16) {
            const int count = int(std::min<uint64_t>(16, uint64_t(d.address) + d.length - at));
            std::printf("%s\n", qPrintable(memoryRowText(uint32_t(at), bytes + at, count)));
        }
}

[[noreturn]] void traceError(const QString &path) {
    inputError(QStringLiteral("cannot write the trace to %1: %2")
                   .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
}

int exitStatus(const Outcome &out) {
    switch (out.stop) {
    case Stop::Error: return exitProgramError;
    case Stop::Exit: return out.exitCode & 0xFF; // as a process's exit status is taken
    case Stop::Interrupted: return exitInterrupted;
    default: return exitRunOk;
    }
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarnwick-run"));
    const Options options = parseOptions(QCoreApplication::arguments());

    Machine machine;
    loadInput(machine, options);

    RunSettings settings;
    settings.steps = options.steps;
    settings.quiet = options.quiet;
    settings.ecallExit = options.ecallExit;
    for (const QString &text : options.runTo)
        settings.runTo.push_back(resolveAddress(machine, text, "run-to"));
    const std::vector<Dump> dumps = resolveDumps(machine, options);
    if (options.trace) {
        settings.trace = *options.trace == QLatin1String("-")
                             ? stdout
                             : std::fopen(QFile::encodeName(*options.trace).constData(), "w");
        if (!settings.trace) traceError(*options.trace);
    }

    catchInterrupts(machine);
    const Outcome out = run(machine, settings);
    // Output that could not be written is a failure of its own, after the
    // summary: a grader must not take a cut trace for a whole one.
    bool traceWritten = true;
    if (settings.trace && settings.trace != stdout) {
        const bool failed = std::ferror(settings.trace) != 0;
        traceWritten = std::fclose(settings.trace) == 0 && !failed;
    }
    const int traceErrno = errno;
    report(machine, options, out);
    dump(machine, dumps);
    if (!traceWritten) {
        errno = traceErrno;
        traceError(*options.trace);
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        inputError(QStringLiteral("cannot write to standard output: %1")
                       .arg(QString::fromLocal8Bit(std::strerror(errno))));
    return exitStatus(out);
}
