#include "Options.h"

#include "HexDigit.h"
#include "ProgramFile.h"
#include "SampleListing.h"
#include "Version.h"

#include <QCommandLineParser>

#include <cstdio>
#include <cstdlib>

namespace {

const char *const programName = "tarnwick-run";

QCommandLineOption option(const char *name, const char *help, const char *value = nullptr) {
    return value ? QCommandLineOption(QString::fromLatin1(name), QString::fromLatin1(help),
                                      QString::fromLatin1(value))
                 : QCommandLineOption(QString::fromLatin1(name), QString::fromLatin1(help));
}

// An option we do not have, named as it was written, as the window names
// one (Qt would spell "-regs" as the four short options r, e, g and s).
void refuseUnknownOptions(const QList<QCommandLineOption> &options, const QStringList &arguments) {
    QStringList known, withValue;
    for (const QCommandLineOption &o : options)
        for (const QString &name : o.names()) {
            const QString written =
                (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
            known << written;
            if (!o.valueName().isEmpty()) withValue << written;
        }
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        if (arg == QLatin1String("--")) return; // the options end there
        if (!arg.startsWith(u'-') || arg == QLatin1String("-")) continue;
        const QString name = arg.section(u'=', 0, 0);
        if (!known.contains(name)) usageError(QStringLiteral("unknown option '%1'").arg(arg));
        if (withValue.contains(name) && !arg.contains(u'=')) ++i; // its value
    }
}

// Decimal only: digits, no sign, no trailing text, within 64 bits.
std::optional<uint64_t> parseCount(const QString &text) {
    if (text.isEmpty()) return std::nullopt;
    for (QChar c : text)
        if (c < u'0' || c > u'9') return std::nullopt;
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok, 10);
    return ok ? std::optional<uint64_t>(value) : std::nullopt;
}

uint32_t hexOption(const QCommandLineParser &args, const char *name, uint32_t fallback) {
    const QString key = QString::fromLatin1(name);
    if (!args.isSet(key)) return fallback;
    const QString text = args.values(key).constLast();
    const std::optional<uint32_t> value = parseHex(text);
    if (!value)
        usageError(QStringLiteral("--%1 takes hex (an optional 0x and 1 to 8 hex digits), not '%2'")
                       .arg(key, text));
    return *value;
}

uint64_t seedOption(const QCommandLineParser &args) {
    if (!args.isSet(QStringLiteral("seed"))) return 0;
    const QString text = args.values(QStringLiteral("seed")).constLast();
    const std::optional<uint64_t> seed = parseCount(text);
    if (!seed) usageError(QStringLiteral("--seed takes a decimal number, not '%1'").arg(text));
    return *seed;
}

// --test's options: the test file sets the run (memory, steps, calls), so
// the options that would set it too are refused.
Options testOptions(const QCommandLineParser &args, const QStringList &positional) {
    for (const char *name :
         {"mem-size", "pc", "sp", "steps", "run-to", "ecalls", "dialect", "ecall-exit", "report",
          "trace", "dump", "dump-format", "regs", "disassemble", "watch", "gdb"})
        if (args.isSet(QString::fromLatin1(name)))
            usageError(QStringLiteral("--%1 does not go with --test: the test file sets the run "
                                      "(ecalls, steps, mem-size, initial-registers)")
                           .arg(QLatin1String(name)));
    if (positional.isEmpty()) usageError(QStringLiteral("--test needs a program to test"));
    Options o;
    o.tests = args.values(QStringLiteral("test")).constLast();
    o.testsPath = argumentBytes(*o.tests);
    o.programs = positional;
    for (const QString &p : positional)
        o.programPaths.push_back(argumentBytes(p));
    o.assembly = args.isSet(QStringLiteral("asm"));
    o.verbose = args.isSet(QStringLiteral("verbose"));
    if (args.isSet(QStringLiteral("jobs"))) {
        const QString text = args.values(QStringLiteral("jobs")).constLast();
        const std::optional<uint64_t> jobs = parseCount(text);
        if (!jobs || *jobs == 0 || *jobs > 1024)
            usageError(QStringLiteral("--jobs takes a count from 1 to 1024, not '%1'").arg(text));
        o.jobs = unsigned(*jobs);
    }
    o.seed = seedOption(args);
    if (args.isSet(QStringLiteral("results"))) {
        o.results = args.values(QStringLiteral("results")).constLast();
        o.resultsPath = argumentBytes(*o.results);
    }
    return o;
}

} // namespace

void dumpError(const QString &text) {
    usageError(QStringLiteral("--dump takes ADDR:LEN (LEN hex) or START:END (END a symbol of the "
                              "program), not '%1'")
                   .arg(text));
}

// Messages name files byte for byte, as they were given.
void usageError(const QString &message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", programName, argumentBytes(message).c_str(),
                 programName);
    std::exit(exitUsage);
}

void inputError(const QString &message) {
    std::fprintf(stderr, "%s: %s\n", programName, argumentBytes(message).c_str());
    std::exit(exitUsage);
}

void warning(const QString &message) {
    std::fprintf(stderr, "%s: warning: %s\n", programName, argumentBytes(message).c_str());
}

std::optional<uint32_t> parseHex(const QString &text) {
    QStringView digits(text);
    if (digits.startsWith(u"0x") || digits.startsWith(u"0X")) digits = digits.mid(2);
    if (digits.isEmpty() || digits.size() > 8) return std::nullopt;
    uint32_t value = 0;
    for (QChar c : digits) {
        const int d = hexDigitValue(c.unicode());
        if (d < 0) return std::nullopt;
        value = value << 4 | uint32_t(d);
    }
    return value;
}

Options parseOptions(int argc, char *argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << argumentText(argv[i]);
    QCommandLineParser args;
    args.setApplicationDescription(QStringLiteral(
        "Runs an RV32IM program without the window: an objdump -d listing, a RISC-V ELF "
        "executable or assembly source."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QList<QCommandLineOption> options{
        help,
        option("version", "Show the name and version and exit."),
        option("mem-size", "Memory size in bytes, hex (default 2000, at most 7FFFFFFF).", "HEX"),
        option("pc", "Initial PC, hex (default 0; an ELF file's or assembly's entry).", "HEX"),
        option("sp", "Initial stack pointer, hex (default 1A40).", "HEX"),
        option("steps", "Execute at most N instructions (decimal).", "N"),
        option("run-to",
               "Stop before executing the instruction at ADDR (hex or a symbol); may be given "
               "more than once.",
               "ADDR"),
        option("ecalls",
               "The environment calls' convention: standard (number in a7: RARS's and Linux's "
               "calls; the default), rars (the standard calls and --dialect rars), venus (number "
               "in a0, argument in a1; and --dialect venus) or none (ECALL and EBREAK do "
               "nothing).",
               "standard|rars|venus|none"),
        option("dialect",
               "The assembly source's dialect: gnu (GNU as; the default), rars (RARS' macros, "
               ".eqv NAME value, operands separated by blanks, b; the program starts "
               "at its first instruction and ends with status 0 past its last) or venus (operands "
               "separated by blanks). Default: the one of --ecalls rars or venus, else gnu.",
               "gnu|rars|venus"),
        option("ecall-exit",
               "Under --ecalls none: end the run at an ECALL with a7 = 93 (exit), with status "
               "a0. The other conventions exit through their own calls."),
        option("seed", "The seed of the random-number calls, decimal (default 0).", "N"),
        option("report",
               "Write the runner's own lines (video, stop, detail, executed, registers, dumps) "
               "to FILE instead of standard output, which then holds the program's output alone.",
               "FILE"),
        option("trace", "Write one line per executed instruction to FILE (- for standard output).",
               "FILE"),
        option("dump",
               "At the end, print LEN bytes of memory from ADDR (ADDR hex or a symbol, LEN hex) "
               "as memory watch rows; START:END when END is a symbol of the program (as "
               "begin_signature:end_signature); may be given more than once.",
               "ADDR:LEN"),
        option("dump-format",
               "How --dump prints: bytes (memory watch rows, the default) or words (one 32-bit "
               "little-endian word a line, 8 hex digits).",
               "bytes|words"),
        option("test",
               "Run the tests of the TOML test file TESTS over each program given: a line per "
               "test and the score, or with several programs a line per program.",
               "TESTS"),
        option("jobs", "With --test: grade N programs at a time (default: every core).", "N"),
        option("results",
               "With --test: write the results as Gradescope's JSON to FILE; with several "
               "programs FILE is a folder, with a JSON file per program and summary.csv.",
               "FILE"),
        option("verbose", "With --test and several programs: each test's line as well."),
        option("watch",
               "Stop after an instruction (or call) that writes into LEN bytes at ADDR (ADDR hex "
               "or a symbol, LEN hex, default 4); may be given more than once.",
               "ADDR[:LEN]"),
        option("gdb",
               "Serve the program to one gdb client (GDB's remote protocol) on 127.0.0.1:PORT "
               "instead of running it, recording its history for reverse execution; 0 lets the "
               "system choose the port.",
               "PORT"),
        option("regs", "Print the registers and pc at the end."),
        option("quiet", "Do not print video updates."),
        option("asm", "Read the input as assembly source, whatever its name."),
        option("disassemble", "Print the input's objdump -d listing and exit."),
        option("sample", "Print the built-in listing and exit."),
    };
    args.addOptions(options);
    args.addPositionalArgument(
        QStringLiteral("file"),
        QStringLiteral("An objdump -d listing, a RISC-V ELF executable, or assembly source "
                       "(.s, .asm or --asm); - for standard input; none: the built-in sample. "
                       "With --test, one program or more."),
        QStringLiteral("[FILE|-]"));
    refuseUnknownOptions(options, arguments);
    if (!args.parse(arguments)) usageError(args.errorText());
    if (args.isSet(help)) {
        // Qt names the program by the path it was started from.
        QString text = args.helpText();
        const qsizetype lineEnd = text.indexOf(u'\n');
        text.replace(
            0, lineEnd,
            QStringLiteral("Usage: %1 [options] [FILE|-]").arg(QLatin1String(programName)));
        std::fputs(qPrintable(text), stdout);
        std::exit(exitRunOk);
    }
    if (args.isSet(QStringLiteral("version"))) {
        std::printf("%s (%s) %s\n", programName, TARNWICK_NAME, TARNWICK_VERSION);
        std::exit(exitRunOk);
    }
    if (args.isSet(QStringLiteral("sample"))) {
        const QByteArray text = sampleListingText().toUtf8();
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        std::exit(exitRunOk);
    }

    Options o;
    const QStringList positional = args.positionalArguments();
    if (args.isSet(QStringLiteral("test"))) return testOptions(args, positional);
    for (const char *name : {"jobs", "results", "verbose"})
        if (args.isSet(QString::fromLatin1(name)))
            usageError(QStringLiteral("--%1 goes with --test").arg(QLatin1String(name)));
    if (positional.size() > 1) usageError(QStringLiteral("at most one input file may be given"));
    if (!positional.isEmpty()) {
        o.input = positional[0];
        o.inputPath = argumentBytes(positional[0]);
    }
    if (args.isSet(QStringLiteral("steps"))) {
        const QString text = args.values(QStringLiteral("steps")).constLast();
        o.steps = parseCount(text);
        if (!o.steps)
            usageError(QStringLiteral("--steps takes a decimal count, not '%1'").arg(text));
    }
    o.runTo = args.values(QStringLiteral("run-to"));
    for (const QString &d : args.values(QStringLiteral("dump"))) {
        const qsizetype colon = d.lastIndexOf(u':');
        if (colon <= 0 || colon == d.size() - 1) dumpError(d);
        o.dumps.push_back({d.left(colon), d.mid(colon + 1)});
    }
    if (args.isSet(QStringLiteral("dump-format"))) {
        const QString format = args.values(QStringLiteral("dump-format")).constLast();
        if (format != QLatin1String("bytes") && format != QLatin1String("words"))
            usageError(QStringLiteral("--dump-format takes bytes or words, not '%1'").arg(format));
        o.dumpWords = format == QLatin1String("words");
    }
    for (const QString &w : args.values(QStringLiteral("watch"))) {
        const qsizetype colon = w.lastIndexOf(u':');
        const std::optional<uint32_t> length =
            colon < 0 ? std::optional<uint32_t>(4) : parseHex(w.mid(colon + 1));
        if (colon == 0 || w.isEmpty() || !length || *length == 0)
            usageError(
                QStringLiteral("--watch takes ADDR or ADDR:LEN (LEN hex, not 0), not '%1'").arg(w));
        o.watches.push_back({colon < 0 ? w : w.left(colon), *length});
    }
    if (args.isSet(QStringLiteral("gdb"))) {
        const QString text = args.values(QStringLiteral("gdb")).constLast();
        const std::optional<uint64_t> port = parseCount(text);
        if (!port || *port > 65535)
            usageError(QStringLiteral("--gdb takes a port number, 0 to 65535, not '%1'").arg(text));
        o.gdbPort = uint16_t(*port);
    }
    const uint32_t memorySize = hexOption(args, "mem-size", uint32_t(o.memorySize));
    if (memorySize > largestMemory)
        usageError(QStringLiteral("--mem-size %1 is more than the largest memory, 7FFFFFFF bytes "
                                  "(the size is a signed 32-bit count)")
                       .arg(args.values(QStringLiteral("mem-size")).constLast()));
    o.memorySize = int32_t(memorySize);
    o.pcGiven = args.isSet(QStringLiteral("pc"));
    o.initialPc = hexOption(args, "pc", o.initialPc);
    o.stackPointer = hexOption(args, "sp", o.stackPointer);
    o.regs = args.isSet(QStringLiteral("regs"));
    o.quiet = args.isSet(QStringLiteral("quiet"));
    o.ecallExit = args.isSet(QStringLiteral("ecall-exit"));
    o.memorySizeGiven = args.isSet(QStringLiteral("mem-size"));
    o.stackPointerGiven = args.isSet(QStringLiteral("sp"));
    if (args.isSet(QStringLiteral("ecalls"))) {
        const QString text = args.values(QStringLiteral("ecalls")).constLast();
        // rars: RARS' calls, which are the standard ones, and its dialect.
        const bool rars = text == QLatin1String("rars");
        const std::optional<env::Convention> c =
            rars ? env::Convention::Standard : env::conventionNamed(text.toStdString());
        if (!c)
            usageError(
                QStringLiteral("--ecalls takes standard, rars, venus or none, not '%1'").arg(text));
        o.ecalls = *c;
        if (rars) o.dialect = assembler::Dialect::Rars;
        if (*c == env::Convention::Venus) o.dialect = assembler::Dialect::Venus;
    }
    if (args.isSet(QStringLiteral("dialect"))) {
        const QString text = args.values(QStringLiteral("dialect")).constLast();
        const std::optional<assembler::Dialect> d = assembler::dialectNamed(text.toStdString());
        if (!d)
            usageError(QStringLiteral("--dialect takes gnu, rars or venus, not '%1'").arg(text));
        o.dialect = *d;
    }
    o.seed = seedOption(args);
    if (args.isSet(QStringLiteral("report"))) {
        o.report = args.values(QStringLiteral("report")).constLast();
        o.reportPath = argumentBytes(*o.report);
    }
    o.assembly = args.isSet(QStringLiteral("asm"));
    o.disassemble = args.isSet(QStringLiteral("disassemble"));
    if (args.isSet(QStringLiteral("trace"))) {
        o.trace = args.values(QStringLiteral("trace")).constLast();
        o.tracePath = argumentBytes(*o.trace);
    }
    return o;
}
