// tarnwick-run: loads a program (an objdump listing, a RISC-V ELF executable
// or assembly source) and runs it without a window, with the semantics of
// the window's step action and "Run at".
#include "ClassRun.h"
#include "Console.h"
#include "HexText.h"
#include "Input.h"
#include "Machine.h"
#include "Options.h"
#include "ProgramFile.h"
#include "Registers.h"
#include "Run.h"
#include "Server.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

struct Dump {
    uint32_t address, length;
};

// After the colon: a symbol of the program is the end (START:END), else
// the length in hex (ADDR:LEN); a text that is both is the symbol.
std::vector<Dump> resolveDumps(const Machine &machine, const Options &o) {
    std::vector<Dump> dumps;
    for (const DumpRange &d : o.dumps) {
        const uint32_t address = resolveAddress(machine, d.address, "dump");
        const auto end = machine.symbols.find(d.end.toStdString());
        uint32_t length = 0;
        if (end != machine.symbols.end()) {
            if (end->second < address)
                usageError(QStringLiteral("--dump %1:%2: the end %3 lies before the start %4")
                               .arg(d.address, d.end, ConvertToString(int32_t(end->second)),
                                    ConvertToString(int32_t(address))));
            length = end->second - address;
        } else if (const std::optional<uint32_t> n = parseHex(d.end)) {
            length = *n;
        } else {
            dumpError(d.address + u':' + d.end);
        }
        if (uint64_t(address) + length > uint32_t(machine.memorySize))
            usageError(QStringLiteral("--dump %1:%2 reaches beyond memory (size %3)")
                           .arg(d.address,
                                end != machine.symbols.end()
                                    ? d.end
                                    : QString::number(length, 16).toUpper(),
                                ConvertToString(machine.memorySize)));
        if (o.dumpWords && length % 4 != 0)
            usageError(QStringLiteral("--dump %1:%2: --dump-format words needs a length that is a "
                                      "multiple of 4, not %3")
                           .arg(d.address, d.end, QString::number(length, 16).toUpper()));
        dumps.push_back({address, length});
    }
    return dumps;
}

// --watch's ranges, each inside memory.
std::vector<Dump> resolveWatches(const Machine &machine, const std::vector<WatchRange> &ranges) {
    std::vector<Dump> resolved;
    for (const WatchRange &w : ranges) {
        const uint32_t address = resolveAddress(machine, w.address, "watch");
        if (uint64_t(address) + w.length > uint32_t(machine.memorySize))
            usageError(QStringLiteral("--watch %1:%2 reaches beyond memory (size %3)")
                           .arg(w.address, QString::number(w.length, 16).toUpper(),
                                ConvertToString(machine.memorySize)));
        resolved.push_back({address, w.length});
    }
    return resolved;
}

std::string hex8(uint32_t value) {
    return ConvertToString(int32_t(value)).toStdString();
}

std::string stopLine(const Outcome &out) {
    switch (out.stop) {
    case Stop::RunTo: return "stop: run-to " + hex8(out.address);
    case Stop::Steps: return "stop: steps";
    case Stop::Error: return "stop: error: " + out.error;
    case Stop::Exit: return "stop: exit " + std::to_string(out.exitCode);
    case Stop::Ebreak: return "stop: ebreak at " + hex8(out.address);
    case Stop::Watch:
        return "stop: watch " + hex8(out.watch.range.address) + " written by " +
               hex8(out.watch.pc) + ": " + watchValue(out.watch.before) + " -> " +
               watchValue(out.watch.after);
    case Stop::Interrupted: break;
    }
    return "stop: interrupted";
}

void report(Output &to, const Machine &machine, const Options &o, const Outcome &out) {
    to.line(stopLine(out) + "\n");
    if (out.stop == Stop::Error && !out.detail.empty()) to.line("detail: " + out.detail + "\n");
    to.line("executed: " + std::to_string(out.executed) + "\n");
    if (!o.regs) return;
    for (int i = 0; i < 32; ++i)
        to.line(std::string(registers::abiName[i]) + ' ' + hex8(machine.cpu.getRegister(i)) + '\n');
    to.line("pc " + hex8(machine.cpu.pc) + '\n');
}

void dump(Output &to, const Machine &machine, const std::vector<Dump> &dumps, bool words) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(machine.memory.get());
    if (words) {
        // The architecture tests' signature form: lower-case hex, as the
        // reference simulators write it.
        for (const Dump &d : dumps)
            for (uint64_t at = d.address; at < uint64_t(d.address) + d.length; at += 4) {
                char text[10];
                std::snprintf(text, sizeof text, "%02x%02x%02x%02x\n", bytes[at + 3], bytes[at + 2],
                              bytes[at + 1], bytes[at]);
                to.line(text);
            }
        return;
    }
    for (const Dump &d : dumps)
        for (uint64_t at = d.address; at < uint64_t(d.address) + d.length; at += 16) {
            const int count = int(std::min<uint64_t>(16, uint64_t(d.address) + d.length - at));
            to.line(memoryRowText(uint32_t(at), bytes + at, count).toStdString() + '\n');
        }
}

QString cause(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void traceError(const QString &path, int error) {
    inputError(QStringLiteral("cannot write the trace to %1: %2").arg(path, cause(error)));
}

[[noreturn]] void reportError(const QString &path, int error) {
    inputError(QStringLiteral("cannot write the report to %1: %2").arg(path, cause(error)));
}

// What went through stdio (--help, --sample, --disassemble, messages before
// the run) is checked on the way out as well: a reader that has gone is a
// write error there too.
extern "C" void checkStandardOutput() {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return;
    const int error = errno != 0 ? errno : EIO;
    std::fprintf(stderr, "tarnwick-run: cannot write to standard output: %s\n",
                 std::strerror(error));
    ::_exit(exitUsage);
}

// A standard stream that is closed: its number would go to the next file
// opened, and output meant for it into that file. /dev/null keeps the place.
bool keepPlace(int fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) return false;
    const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
        ::dup2(null, fd);
        ::close(null);
    }
    return true;
}

int exitStatus(const Outcome &out) {
    switch (out.stop) {
    case Stop::Error: return exitProgramError;
    case Stop::Exit: return out.exitCode & 0xFF; // as a process's exit status is taken
    case Stop::Interrupted: return exitInterrupted;
    default: return exitRunOk;
    }
}

int gradeClass(const Options &o) {
    grading::ClassSettings s;
    s.tests = {o.testsPath, argumentBytes(*o.tests)};
    for (qsizetype i = 0; i < o.programs.size(); ++i)
        s.programs.push_back({o.programPaths[size_t(i)], argumentBytes(o.programs[i])});
    s.assembly = o.assembly;
    s.verbose = o.verbose;
    s.jobs = o.jobs;
    s.seed = o.seed;
    if (o.results) s.results = grading::ClassSettings::File{o.resultsPath, o.resultsPath};
    return grading::gradeClass(s);
}

// --gdb: the program served to gdb, its console on the runner's standard
// streams; the runner's own lines say where it listens, what stopped the
// program and how the session ended.
int serveGdb(Machine &machine, uint16_t port, Output &report) {
    machine.setRecording(true);
    gdb::Session session;
    session.listening = [](uint16_t listening) {
        std::fprintf(stderr, "tarnwick-run: gdb: listening on 127.0.0.1:%u\n", unsigned(listening));
        std::fflush(stderr);
    };
    session.programStopped = [&](const std::string &why) {
        report.line("gdb: the program stopped: " + why + "\n");
        report.flush();
    };
    try {
        const std::string end = gdb::serve(machine, port, session);
        report.line("gdb: " + end + "\n");
        report.flush();
    } catch (const Exception &e) {
        inputError(QStringLiteral("gdb: %1").arg(QString::fromStdString(e.Message())));
    }
    return exitRunOk;
}

} // namespace

int main(int argc, char *argv[]) {
    catchSignals();
    keepPlace(STDERR_FILENO);
    if (keepPlace(STDOUT_FILENO))
        inputError(QStringLiteral("cannot write to standard output: it is closed"));
    std::atexit(checkStandardOutput);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarnwick-run"));
    const Options options = parseOptions(argc, argv);
    if (options.tests) return gradeClass(options);

    Machine machine;
    machine.setConvention(options.ecalls);
    machine.textEndExits = options.dialect == assembler::Dialect::Rars;
    machine.environment.seed = options.seed;
    loadInput(machine, options);

    RunSettings settings;
    settings.steps = options.steps;
    settings.quiet = options.quiet;
    settings.ecallExit = options.ecallExit;
    for (const QString &text : options.runTo)
        settings.runTo.push_back(resolveAddress(machine, text, "run-to"));
    const std::vector<Dump> dumps = resolveDumps(machine, options);
    for (const Dump &w : resolveWatches(machine, options.watches))
        settings.watches.push_back({w.address, w.length});
    std::fflush(stdout); // what went through stdio before
    Output standard(STDOUT_FILENO);
    Output errors(STDERR_FILENO);
    // Standard output that cannot be written ends the run: no one would
    // see its end.
    standard.onFailure = stopRun;
    // The runner's own lines: after the program's output, or in --report's file.
    std::optional<Output> reportFile;
    int reportFd = -1;
    if (options.report) {
        reportFd =
            ::open(options.reportPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (reportFd < 0) reportError(*options.report, errno);
        reportFile.emplace(reportFd);
    }
    Output &reportTo = reportFile ? *reportFile : standard;
    settings.standard = &reportTo;
    std::optional<Output> traceFile;
    int traceFd = -1;
    if (options.trace) {
        if (*options.trace == QLatin1String("-")) {
            settings.trace = &standard;
        } else {
            traceFd =
                ::open(options.tracePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            if (traceFd < 0) traceError(*options.trace, errno);
            settings.trace = &traceFile.emplace(traceFd);
        }
    }
    // A program read from standard input has used it up: its input is at its end.
    StreamConsole console(standard, errors, STDIN_FILENO, machine);
    machine.environment.console = &console;

    interruptRuns(machine);
    if (options.gdbPort) return serveGdb(machine, *options.gdbPort, reportTo);
    const Outcome out = run(machine, settings);
    // Output that could not be written is a failure of its own, after the
    // summary: a grader must not take a cut trace for a whole one.
    int traceFailure = 0;
    if (traceFile) {
        traceFile->flush();
        traceFailure = traceFile->error();
        if (::close(traceFd) != 0 && traceFailure == 0) traceFailure = errno;
    }
    errors.flush();
    // The report starts on a line of its own after the program's output.
    if (!reportFile && !console.atLineStart()) standard.append("\n");
    report(reportTo, machine, options, out);
    dump(reportTo, machine, dumps, options.dumpWords);
    standard.flush();
    int reportFailure = 0;
    if (reportFile) {
        reportFile->flush();
        reportFailure = reportFile->error();
        if (::close(reportFd) != 0 && reportFailure == 0) reportFailure = errno;
    }
    if (traceFailure != 0) traceError(*options.trace, traceFailure);
    if (reportFailure != 0) reportError(*options.report, reportFailure);
    if (standard.error() != 0)
        inputError(
            QStringLiteral("cannot write to standard output: %1").arg(cause(standard.error())));
    if (standard.abandoned() || (traceFile && traceFile->abandoned()))
        std::fprintf(stderr,
                     "tarnwick-run: %s after the interrupt took nothing for a second: it ends "
                     "early, on a whole line (%s, executed: %llu)\n",
                     standard.abandoned() ? "standard output" : "the trace", stopLine(out).c_str(),
                     static_cast<unsigned long long>(out.executed));
    return exitStatus(out);
}
