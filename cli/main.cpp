// tarnwick-run: loads an objdump listing and runs it without a window, with
// the semantics of the window's step action and "Run at".
#include "Disassemble.h"
#include "Exception.h"
#include "HexText.h"
#include "Machine.h"
#include "Registers.h"
#include "SampleListing.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

constexpr int exitRunOk = 0, exitProgramError = 1, exitUsage = 2;

[[noreturn]] void fail(const QString &message) {
    std::fprintf(stderr, "tarnwick-run: %s\n", qPrintable(message));
    std::exit(exitUsage);
}

struct Options {
    std::optional<QString> input; // a path or "-"; none: the built-in sample
    int32_t memorySize = 0x2000;
    uint32_t initialPc = 0, stackPointer = 0x1A40;
    std::optional<uint64_t> steps;
    uint32_t runTo = 0xFFFFFFFF; // what a plain "Run" sets
    bool regs = false, quiet = false;
};

uint32_t hexOption(const QCommandLineParser &args, const QString &name, uint32_t fallback) {
    if (!args.isSet(name)) return fallback;
    const QString text = args.value(name);
    try {
        return ConvertToInt(text);
    } catch (const Exception &e) {
        fail(QStringLiteral("--%1 %2: %3").arg(name, text, QString::fromStdString(e.Message())));
    }
}

// Parses the command line; --help and --sample are answered here.
Options parseOptions(const QCoreApplication &app) {
    QCommandLineParser args;
    args.setApplicationDescription(
        QStringLiteral("Runs an objdump -d listing of an RV32IM program without the window."));
    args.addHelpOption();
    args.addOptions({
        {QStringLiteral("mem-size"), QStringLiteral("Memory size in bytes, hex (default 2000)."),
         QStringLiteral("HEX")},
        {QStringLiteral("pc"), QStringLiteral("Initial PC, hex (default 0)."),
         QStringLiteral("HEX")},
        {QStringLiteral("sp"), QStringLiteral("Initial stack pointer, hex (default 1A40)."),
         QStringLiteral("HEX")},
        {QStringLiteral("steps"), QStringLiteral("Execute at most N instructions."),
         QStringLiteral("N")},
        {QStringLiteral("run-to"),
         QStringLiteral("Stop before executing the instruction at this address, hex."),
         QStringLiteral("HEX")},
        {QStringLiteral("regs"), QStringLiteral("Print the registers and pc at the end.")},
        {QStringLiteral("quiet"), QStringLiteral("Do not print video updates.")},
        {QStringLiteral("sample"), QStringLiteral("Print the built-in listing and exit.")},
        {QStringLiteral("disassemble"),
         QStringLiteral("Print the objdump -d listing of an ELF file and exit."),
         QStringLiteral("FILE")},
    });
    args.addPositionalArgument(QStringLiteral("listing"),
                               QStringLiteral("objdump -d text, or - for standard input "
                                              "(default: the built-in sample)."),
                               QStringLiteral("[LISTING|-]"));
    if (!args.parse(app.arguments())) fail(args.errorText());
    if (args.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(args.helpText()), stdout);
        std::exit(exitRunOk);
    }
    if (args.isSet(QStringLiteral("disassemble")))
        std::exit(disassembleFile(args.value(QStringLiteral("disassemble"))));
    if (args.isSet(QStringLiteral("sample"))) {
        const QByteArray text = sampleListingText().toUtf8();
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        std::exit(exitRunOk);
    }

    Options o;
    const QStringList positional = args.positionalArguments();
    if (positional.size() > 1) fail(QStringLiteral("at most one listing may be given"));
    if (!positional.isEmpty()) o.input = positional[0];
    if (args.isSet(QStringLiteral("steps"))) {
        bool ok = false;
        const QString text = args.value(QStringLiteral("steps"));
        o.steps = text.toULongLong(&ok, 10);
        if (!ok || text.startsWith(QLatin1Char('+')))
            fail(QStringLiteral("--steps takes a decimal count, not '%1'").arg(text));
    }
    o.runTo = hexOption(args, QStringLiteral("run-to"), o.runTo);
    o.memorySize = int32_t(hexOption(args, QStringLiteral("mem-size"), uint32_t(o.memorySize)));
    o.initialPc = hexOption(args, QStringLiteral("pc"), o.initialPc);
    o.stackPointer = hexOption(args, QStringLiteral("sp"), o.stackPointer);
    o.regs = args.isSet(QStringLiteral("regs"));
    o.quiet = args.isSet(QStringLiteral("quiet"));
    return o;
}

QString readText(const QString &path) {
    QFile file;
    bool ok;
    if (path == QLatin1String("-"))
        ok = file.open(stdin, QIODevice::ReadOnly);
    else {
        file.setFileName(path);
        ok = file.open(QIODevice::ReadOnly);
    }
    if (!ok) fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    return QString::fromUtf8(file.readAll());
}

void loadProgram(Machine &machine, const Options &o) {
    const QStringList lines = o.input ? splitListingText(readText(*o.input)) : sampleListingLines();
    try {
        machine.loadListing(lines, o.memorySize, o.initialPc, o.stackPointer);
    } catch (const Exception &e) {
        fail(QStringLiteral("load failed: %1").arg(QString::fromStdString(e.Message())));
    }
}

enum class Stop { RunTo, Steps, Error };

struct Outcome {
    Stop stop = Stop::Steps;
    std::string error;
    uint64_t executed = 0;
};

// The window's block loop with an unbounded block: run-to is checked before
// every instruction, then the step and the video port. The step action also
// refuses a pc at or beyond the text end; the core holds the same bound and
// raises the same "Segmentation fault" for it, so that test is the core's.
// Without a step bound there is no count to test, hence two versions.
template <bool bounded>
Outcome runLoop(Machine &machine, uint64_t limit, uint32_t runTo, bool quiet) {
    Outcome out;
    RiscV_RV32I &cpu = machine.cpu;
    uint64_t executed = 0; // a local, so that it stays in a register
    try {
        for (;;) {
            if (bounded && executed >= limit) {
                out.stop = Stop::Steps;
                break;
            }
            if (cpu.pc == runTo) {
                out.stop = Stop::RunTo;
                break;
            }
            if (machine.stepAndPoll()) {
                const videoport::Position at = videoport::take(machine.videoPort());
                if (!quiet) std::printf("video %d %d\n", at.left, at.top);
            }
            ++executed;
        }
    } catch (const Exception &e) {
        out.stop = Stop::Error;
        out.error = e.Message();
    }
    out.executed = executed;
    return out;
}

Outcome run(Machine &machine, const Options &o) {
    return o.steps ? runLoop<true>(machine, *o.steps, o.runTo, o.quiet)
                   : runLoop<false>(machine, 0, o.runTo, o.quiet);
}

void report(const Machine &machine, const Options &o, const Outcome &out) {
    switch (out.stop) {
    case Stop::RunTo:
        std::printf("stop: run-to %s\n", qPrintable(ConvertToString(int32_t(o.runTo))));
        break;
    case Stop::Steps: std::printf("stop: steps\n"); break;
    case Stop::Error: std::printf("stop: error: %s\n", out.error.c_str()); break;
    }
    std::printf("executed: %llu\n", static_cast<unsigned long long>(out.executed));
    if (!o.regs) return;
    for (int i = 0; i < 32; ++i)
        std::printf("%s %s\n", registers::abiName[i],
                    qPrintable(ConvertToString(int32_t(machine.cpu.getRegister(i)))));
    std::printf("pc %s\n", qPrintable(ConvertToString(int32_t(machine.cpu.pc))));
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarnwick-run"));
    const Options options = parseOptions(app);

    Machine machine;
    loadProgram(machine, options);
    const Outcome out = run(machine, options);
    report(machine, options, out);
    return out.stop == Stop::Error ? exitProgramError : exitRunOk;
}
