// tarnwick-run: loads an objdump listing and runs it without a window, with
// the semantics of the window's step action and "Run at".
#include "Disassemble.h"
#include "Exception.h"
#include "HexText.h"
#include "Listing.h"
#include "Registers.h"
#include "RiscV_RV32I.h"
#include "SampleListing.h"
#include "VideoPort.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

constexpr int exitRunOk = 0, exitProgramError = 1, exitUsage = 2;

[[noreturn]] void fail(const QString &message) {
    std::fprintf(stderr, "tarnwick-run: %s\n", qPrintable(message));
    std::exit(exitUsage);
}

uint32_t hexOption(const QCommandLineParser &args, const QString &name, const char *fallback) {
    const QString text = args.isSet(name) ? args.value(name) : QString::fromLatin1(fallback);
    try {
        return ConvertToInt(text);
    } catch (const Exception &e) {
        fail(QStringLiteral("--%1 %2: %3").arg(name, text, QString::fromStdString(e.Message())));
    }
}

QString readListing(const QString &path) {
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

enum class Stop { RunTo, Steps, Error };

struct Outcome {
    Stop stop = Stop::Steps;
    std::string error;
    uint64_t executed = 0;
};

// The window's block loop with an unbounded block: run-to is checked before
// every instruction, then the step action's own checks, the core's Step and
// the video port poll.
// Without a step bound the loop has no count to test, so it comes in two
// versions.
template <bool bounded>
Outcome runLoop(RiscV_RV32I &cpu, uint64_t limit, uint32_t runTo, bool quiet) {
    Outcome out;
    const bool loaded = cpu.memory != nullptr && cpu.memorySize != 0;
    const bool port = videoport::present(cpu.memorySize);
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
            if (!loaded) throw Exception("Program not loaded");
            // The step action also refuses a pc at or beyond the text end. The
            // core holds the same bound and raises the same "Segmentation
            // fault" for it, so that test is left to the core's.
            cpu.Step();
            // The flag can only become nonzero through a store (or the load).
            if (cpu.memoryWritten && port) {
                cpu.memoryWritten = false;
                if (videoport::pending(cpu.memory)) {
                    const int left = videoport::left(cpu.memory);
                    const int top = videoport::top(cpu.memory);
                    videoport::clearUpdate(cpu.memory);
                    if (!quiet) std::printf("video %d %d\n", left, top);
                }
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

Outcome run(RiscV_RV32I &cpu, std::optional<uint64_t> steps, uint32_t runTo, bool quiet) {
    return steps ? runLoop<true>(cpu, *steps, runTo, quiet) : runLoop<false>(cpu, 0, runTo, quiet);
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarnwick-run"));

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
        return exitRunOk;
    }
    if (args.isSet(QStringLiteral("disassemble")))
        return disassembleFile(args.value(QStringLiteral("disassemble")));
    if (args.isSet(QStringLiteral("sample"))) {
        const QByteArray text = sampleListingText().toUtf8();
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        return exitRunOk;
    }
    const QStringList positional = args.positionalArguments();
    if (positional.size() > 1) fail(QStringLiteral("at most one listing may be given"));

    std::optional<uint64_t> steps;
    if (args.isSet(QStringLiteral("steps"))) {
        bool ok = false;
        const QString text = args.value(QStringLiteral("steps"));
        steps = text.toULongLong(&ok, 10);
        if (!ok || text.startsWith(QLatin1Char('+')))
            fail(QStringLiteral("--steps takes a decimal count, not '%1'").arg(text));
    }
    const uint32_t runTo = args.isSet(QStringLiteral("run-to"))
                               ? hexOption(args, QStringLiteral("run-to"), "")
                               : 0xFFFFFFFFu; // what a plain "Run" sets
    const uint32_t memSize = hexOption(args, QStringLiteral("mem-size"), "2000");
    const uint32_t initialPc = hexOption(args, QStringLiteral("pc"), "0");
    const uint32_t initialSp = hexOption(args, QStringLiteral("sp"), "1A40");

    const QStringList lines =
        positional.isEmpty() ? sampleListingLines() : splitListingText(readListing(positional[0]));

    // The memory size is a signed byte count, as in the window. calloc: a
    // large memory costs nothing until the program touches it.
    const std::unique_ptr<char, decltype(&std::free)> memory(
        int32_t(memSize) < 0 ? nullptr : static_cast<char *>(std::calloc(memSize ? memSize : 1, 1)),
        &std::free);
    if (!memory)
        fail(QStringLiteral("cannot allocate memory of %1 bytes")
                 .arg(ConvertToString(int32_t(memSize))));

    Listing listing;
    try {
        parseListing(lines, memory.get(), memSize, listing);
    } catch (const Exception &e) {
        fail(QStringLiteral("load failed: %1").arg(QString::fromStdString(e.Message())));
    }
    // A memory size of 0 loads, but no program counts as loaded, so the
    // reset that ends a load refuses it.
    if (memSize == 0) fail(QStringLiteral("load failed: Program not loaded"));

    RiscV_RV32I cpu;
    cpu.Load(memory.get(), memSize, initialPc, initialSp, 0, listing.textEnd);
    cpu.Reset(initialPc, initialSp);

    const Outcome out = run(cpu, steps, runTo, args.isSet(QStringLiteral("quiet")));
    switch (out.stop) {
    case Stop::RunTo:
        std::printf("stop: run-to %s\n", qPrintable(ConvertToString(int32_t(runTo))));
        break;
    case Stop::Steps: std::printf("stop: steps\n"); break;
    case Stop::Error: std::printf("stop: error: %s\n", out.error.c_str()); break;
    }
    std::printf("executed: %llu\n", static_cast<unsigned long long>(out.executed));
    if (args.isSet(QStringLiteral("regs"))) {
        for (int i = 0; i < 32; ++i)
            std::printf("%s %s\n", registers::abiName[i],
                        qPrintable(ConvertToString(int32_t(cpu.getRegister(i)))));
        std::printf("pc %s\n", qPrintable(ConvertToString(int32_t(cpu.pc))));
    }
    return out.stop == Stop::Error ? exitProgramError : exitRunOk;
}
