// tarnwick-run end to end: its options, inputs, output, stop reasons and exit
// codes, through the built binary.
#include "Version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Failures show texts as texts.
void PrintTo(const QString &text, std::ostream *os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

struct Result {
    int code = -1;
    QString out, err;
};

const QString elfDir = QStringLiteral(TARNWICK_TEST_DATA "/elf");
// Built by tests/data/elf/build.sh: see there and in the sources what each holds.
const QString traceElf = elfDir + QStringLiteral("/trace.elf");

Result run(const QStringList &given, const QByteArray &input = {}, const QString &workDir = {},
           const QString &program = QStringLiteral(TARNWICK_RUN)) {
    // trace.elf's ECALL (a7 = 1849) is a no-op in its tests: they run it
    // under the convention that serves no call, unless they name one.
    QStringList args = given;
    if (args.contains(traceElf) && !args.contains(QStringLiteral("--ecalls")))
        args.prepend(QStringLiteral("--ecalls=none"));
    QProcess p;
    if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
    p.start(program, args);
    if (!input.isNull()) p.write(input);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

const QString dataDir = QStringLiteral(TARNWICK_TEST_DATA);
const QString videoListing = dataDir + QStringLiteral("/video.lst");
const QString dataElf = elfDir + QStringLiteral("/data.elf");
// data.elf's highest section end: the memory it needs.
const QString dataElfMemory = QStringLiteral("11680");

QByteArray readAll(const QString &path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// li ra,12; add sp,ra,ra; fence; then an illegal zero word.
const QByteArray smallListing = "x.elf:     file format elf32-littleriscv\n\n\n"
                                "Disassembly of section .text:\n\n"
                                "00000000 <_start>:\n"
                                "   0:\t00c00093          \tli\tra,12\n"
                                "   4:\t00108133          \tadd\tsp,ra,ra\n"
                                "   8:\t0ff0000f          \tfence\n"
                                "   c:\t00000000          \t.word\t0x00000000\n";

struct Row {
    uint32_t word;
    const char *text;
};

// A listing of the words from address 0, as objdump -d prints them.
QByteArray listingOf(const std::vector<Row> &rows) {
    QByteArray text = "Disassembly of section .text:\n\n00000000 <_start>:\n";
    uint32_t at = 0;
    for (const Row &r : rows) {
        char line[96];
        std::snprintf(line, sizeof line, "%4x:\t%08x          \t%s\n", at, r.word, r.text);
        text += line;
        at += 4;
    }
    return text;
}

QString usage(const QString &message) {
    return QStringLiteral("tarnwick-run: %1\nTry 'tarnwick-run --help'.\n").arg(message);
}

QStringList lines(const QString &text) {
    return text.split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

TEST(Runner, RunsUntilAnErrorAndPrintsRegisters) {
    const Result r = run({QStringLiteral("--regs"), QStringLiteral("-")}, smallListing);
    EXPECT_EQ(r.code, 1);
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3 + 33);
    EXPECT_EQ(lines[0], QStringLiteral("stop: error: Illegal instruction at PC 12 (00000000)"));
    EXPECT_EQ(lines[1],
              QStringLiteral("detail: word 00000000 at 0000000C is no RV32IM instruction"));
    EXPECT_EQ(lines[2], QStringLiteral("executed: 3"));
    EXPECT_EQ(lines[3], QStringLiteral("zero 00000000"));
    EXPECT_EQ(lines[4], QStringLiteral("ra 0000000C"));
    EXPECT_EQ(lines[5], QStringLiteral("sp 00000018"));
    EXPECT_EQ(lines[11], QStringLiteral("s0 00000000"));
    EXPECT_EQ(lines[34], QStringLiteral("t6 00000000"));
    EXPECT_EQ(lines[35], QStringLiteral("pc 0000000C"));
}

TEST(Runner, CrLfFromStandardInput) {
    QByteArray crlf = smallListing;
    crlf.replace("\n", "\r\n");
    const Result r = run({QStringLiteral("-")}, crlf);
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("stop: error: Illegal instruction at PC 12")));
}

TEST(Runner, StopsOnStepsAndRunTo) {
    Result r = run({QStringLiteral("--steps"), QStringLiteral("2"), QStringLiteral("--regs"),
                    QStringLiteral("-")},
                   smallListing);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("stop: steps\nexecuted: 2\n")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("pc 00000008\n")));

    r = run({QStringLiteral("--run-to"), QStringLiteral("8"), QStringLiteral("-")}, smallListing);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, QStringLiteral("stop: run-to 00000008\nexecuted: 2\n"));

    // The run-to address is checked before anything else: nothing runs.
    r = run({QStringLiteral("--run-to"), QStringLiteral("0"), QStringLiteral("-")}, smallListing);
    EXPECT_EQ(r.out, QStringLiteral("stop: run-to 00000000\nexecuted: 0\n"));

    // The steps bound is checked first, as the window's block loop does.
    r = run({QStringLiteral("--steps"), QStringLiteral("0"), QStringLiteral("--run-to"),
             QStringLiteral("0"), QStringLiteral("-")},
            smallListing);
    EXPECT_EQ(r.out, QStringLiteral("stop: steps\nexecuted: 0\n"));
}

// Several --run-to: the first address reached ends the run, whatever the
// order of the options, and an address never reached changes nothing.
TEST(Runner, SeveralRunToStopAtTheFirstReached) {
    const struct {
        QStringList addresses;
        const char *out;
    } cases[] = {
        {{QStringLiteral("8"), QStringLiteral("4")}, "stop: run-to 00000004\nexecuted: 1\n"},
        {{QStringLiteral("4"), QStringLiteral("8")}, "stop: run-to 00000004\nexecuted: 1\n"},
        {{QStringLiteral("1000"), QStringLiteral("8")}, "stop: run-to 00000008\nexecuted: 2\n"},
        {{QStringLiteral("8"), QStringLiteral("8")}, "stop: run-to 00000008\nexecuted: 2\n"},
        {{QStringLiteral("1000"), QStringLiteral("2000"), QStringLiteral("0x8"),
          QStringLiteral("c")},
         "stop: run-to 00000008\nexecuted: 2\n"},
        {{QStringLiteral("1000"), QStringLiteral("2000")},
         "stop: error: Illegal instruction at PC 12 (00000000)\n"
         "detail: word 00000000 at 0000000C is no RV32IM instruction\nexecuted: 3\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.addresses.join(u' ').toStdString());
        QStringList args;
        for (const QString &a : c.addresses)
            args << QStringLiteral("--run-to") << a;
        const Result r = run(args << QStringLiteral("-"), smallListing);
        EXPECT_EQ(r.out, QString::fromLatin1(c.out));
        EXPECT_EQ(r.code, r.out.contains(QStringLiteral("error")) ? 1 : 0);
        EXPECT_EQ(r.err, QString());
    }
}

TEST(Runner, StepActionChecks) {
    // Running off the end: the window's own text-end check.
    Result r =
        run({QStringLiteral("--pc"), QStringLiteral("10"), QStringLiteral("-")}, smallListing);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, QStringLiteral("stop: error: Segmentation fault\n"
                                    "detail: pc 00000010 is outside the text segment "
                                    "00000000-00000010\nexecuted: 0\n"));
    // A small memory: the stack store faults in the core.
    const QByteArray push = "Disassembly of section .text:\n   0:\tfe112e23\tsw\tra,-4(sp)\n";
    r = run({QStringLiteral("--mem-size"), QStringLiteral("100"), QStringLiteral("-")}, push);
    EXPECT_EQ(r.out, QStringLiteral("stop: error: Segmentation fault\n"
                                    "detail: sw ra,-4(sp) at 00000000: 4 bytes at 00001A3C, "
                                    "outside memory of size 00000100\nexecuted: 0\n"));
}

TEST(Runner, VideoUpdates) {
    Result r = run({QStringLiteral("--steps"), QStringLiteral("20"), videoListing});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, QStringLiteral("video -10 56\nvideo -10 56\nstop: steps\nexecuted: 20\n"));

    r = run(
        {QStringLiteral("--steps"), QStringLiteral("20"), QStringLiteral("--quiet"), videoListing});
    EXPECT_EQ(r.out, QStringLiteral("stop: steps\nexecuted: 20\n"));

    // Without all six port bytes in memory the port is absent: the store faults
    // and nothing is polled.
    r = run({QStringLiteral("--mem-size"), QStringLiteral("1B05"), videoListing});
    EXPECT_EQ(r.out, QStringLiteral("stop: error: Segmentation fault\n"
                                    "detail: sh a1,4(a0) at 00000014: 2 bytes at 00001B04, "
                                    "outside memory of size 00001B05\nexecuted: 5\n"));
}

TEST(Options, HelpOffersEveryOptionUnderTheProgramsName) {
    // A copy under another name: the texts still name tarnwick-run.
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("renamed-runner"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TARNWICK_RUN), copy));
    for (const QString &program : {QStringLiteral(TARNWICK_RUN), copy})
        for (const QString &option : {QStringLiteral("--help"), QStringLiteral("-h")}) {
            SCOPED_TRACE((program + u' ' + option).toStdString());
            const Result r = run({option}, {}, {}, program);
            EXPECT_EQ(r.code, 0);
            EXPECT_EQ(r.err, QString());
            EXPECT_TRUE(
                r.out.startsWith(QStringLiteral("Usage: tarnwick-run [options] [FILE|-]\n")))
                << r.out.toStdString();
            for (const char *name :
                 {"-h, --help", "--version", "--mem-size <HEX>", "--pc <HEX>", "--sp <HEX>",
                  "--steps <N>", "--run-to <ADDR>", "--ecall-exit", "--trace <FILE>",
                  "--dump <ADDR:LEN>", "--regs", "--quiet", "--asm", "--disassemble", "--sample"})
                EXPECT_TRUE(r.out.contains(QString::fromLatin1(name))) << name;
            EXPECT_FALSE(r.out.contains(QStringLiteral("help-all")));
            EXPECT_FALSE(r.out.contains(QStringLiteral("renamed")));
        }
    const Result r = run({QStringLiteral("--bogus")}, {}, {}, copy);
    EXPECT_EQ(r.err, usage(QStringLiteral("unknown option '--bogus'")));
}

TEST(Options, Version) {
    const QString version =
        QStringLiteral("tarnwick-run (" TARNWICK_NAME ") " TARNWICK_VERSION "\n");
    for (const QStringList &args :
         {QStringList{QStringLiteral("--version")},
          QStringList{QStringLiteral("--version"), QStringLiteral("no-such-file")}}) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const Result r = run(args);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, version);
        EXPECT_EQ(r.err, QString());
    }
}

// Every usage error: its exact text, then the hint, status 2 and nothing on
// standard output. Address options are checked once the program is loaded
// (they may name its symbols), the others before.
TEST(Options, UsageErrors) {
    const QString hex =
        QStringLiteral("takes hex (an optional 0x and 1 to 8 hex digits), not '%1'");
    const QString address = QStringLiteral(
        "takes a symbol of the program or hex (an optional 0x and 1 to 8 hex digits), not '%1'");
    const QString count = QStringLiteral("--steps takes a decimal count, not '%1'");
    const QString dump = QStringLiteral(
        "--dump takes ADDR:LEN (LEN hex) or START:END (END a symbol of the program), not '%1'");
    const auto opt = [](const char *name, const char *value) {
        return QStringList{QString::fromLatin1(name), QString::fromLatin1(value),
                           QStringLiteral("-")};
    };
    const struct {
        QStringList args;
        QString message;
    } cases[] = {
        // Named as written, as the window names them.
        {{QStringLiteral("--bogus")}, QStringLiteral("unknown option '--bogus'")},
        {{QStringLiteral("--help-all")}, QStringLiteral("unknown option '--help-all'")},
        {{QStringLiteral("-regs")}, QStringLiteral("unknown option '-regs'")},
        {{QStringLiteral("--bogus=1")}, QStringLiteral("unknown option '--bogus=1'")},
        {{QStringLiteral("--regs=1")}, QStringLiteral("Unexpected value after '--regs'.")},
        {{QStringLiteral("--steps")}, QStringLiteral("Missing value after '--steps'.")},
        {{QStringLiteral("--pc")}, QStringLiteral("Missing value after '--pc'.")},
        {{QStringLiteral("a.lst"), QStringLiteral("b.lst")},
         QStringLiteral("at most one input file may be given")},
        {opt("--steps", "ten"), count.arg(QStringLiteral("ten"))},
        {opt("--steps", "-1"), count.arg(QStringLiteral("-1"))},
        {opt("--steps", "+5"), count.arg(QStringLiteral("+5"))},
        {opt("--steps", " 5"), count.arg(QStringLiteral(" 5"))},
        {opt("--steps", "5x"), count.arg(QStringLiteral("5x"))},
        {opt("--steps", "1e3"), count.arg(QStringLiteral("1e3"))},
        {opt("--steps", "0x10"), count.arg(QStringLiteral("0x10"))},
        {opt("--steps", ""), count.arg(QString())},
        {opt("--steps", "18446744073709551616"), count.arg(QStringLiteral("18446744073709551616"))},
        {opt("--pc", "0x"), QStringLiteral("--pc ") + hex.arg(QStringLiteral("0x"))},
        {opt("--pc", "0x0x1"), QStringLiteral("--pc ") + hex.arg(QStringLiteral("0x0x1"))},
        {opt("--pc", "123456789"), QStringLiteral("--pc ") + hex.arg(QStringLiteral("123456789"))},
        {opt("--pc", "0x123456789"),
         QStringLiteral("--pc ") + hex.arg(QStringLiteral("0x123456789"))},
        {opt("--pc", "x10"), QStringLiteral("--pc ") + hex.arg(QStringLiteral("x10"))},
        {opt("--pc", "-1"), QStringLiteral("--pc ") + hex.arg(QStringLiteral("-1"))},
        {opt("--pc", "+1"), QStringLiteral("--pc ") + hex.arg(QStringLiteral("+1"))},
        {opt("--pc", "1g"), QStringLiteral("--pc ") + hex.arg(QStringLiteral("1g"))},
        {opt("--pc", " 1"), QStringLiteral("--pc ") + hex.arg(QStringLiteral(" 1"))},
        {opt("--pc", "1 "), QStringLiteral("--pc ") + hex.arg(QStringLiteral("1 "))},
        {opt("--pc", ""), QStringLiteral("--pc ") + hex.arg(QString())},
        {opt("--sp", "zz"), QStringLiteral("--sp ") + hex.arg(QStringLiteral("zz"))},
        {opt("--mem-size", "2-00"),
         QStringLiteral("--mem-size ") + hex.arg(QStringLiteral("2-00"))},
        {opt("--mem-size", "100000000"),
         QStringLiteral("--mem-size ") + hex.arg(QStringLiteral("100000000"))},
        {opt("--run-to", "000000000"),
         QStringLiteral("--run-to ") + address.arg(QStringLiteral("000000000"))},
        {opt("--run-to", "nosuch"),
         QStringLiteral("--run-to ") + address.arg(QStringLiteral("nosuch"))},
        {opt("--run-to", "0x"), QStringLiteral("--run-to ") + address.arg(QStringLiteral("0x"))},
        {opt("--dump", "10"), dump.arg(QStringLiteral("10"))},
        {opt("--dump", ":10"), dump.arg(QStringLiteral(":10"))},
        {opt("--dump", "10:"), dump.arg(QStringLiteral("10:"))},
        {opt("--dump", "10:xyz"), dump.arg(QStringLiteral("10:xyz"))},
        {opt("--dump", "10:123456789"), dump.arg(QStringLiteral("10:123456789"))},
        {opt("--dump", "nosuch:4"),
         QStringLiteral("--dump ") + address.arg(QStringLiteral("nosuch"))},
        {opt("--dump", "1FF0:11"),
         QStringLiteral("--dump 1FF0:11 reaches beyond memory (size 00002000)")},
        {opt("--dump", "FFFFFFFF:1"),
         QStringLiteral("--dump FFFFFFFF:1 reaches beyond memory (size 00002000)")},
        {opt("--dump", "0x2000:0x10"),
         QStringLiteral("--dump 0x2000:10 reaches beyond memory (size 00002000)")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const Result r = run(c.args, smallListing);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, usage(c.message));
        EXPECT_EQ(r.out, QString());
    }
}

// The strict forms that are taken: an optional 0x or 0X, up to eight digits
// of either case; counts up to 2^64 - 1.
TEST(Options, NumbersThatAreAccepted) {
    const struct {
        QStringList args;
        const char *line; // expected among the output lines
    } cases[] = {
        {{QStringLiteral("--pc"), QStringLiteral("0x8")}, "pc 00000008"},
        {{QStringLiteral("--pc"), QStringLiteral("0X8")}, "pc 00000008"},
        {{QStringLiteral("--pc"), QStringLiteral("00000008")}, "pc 00000008"},
        {{QStringLiteral("--pc"), QStringLiteral("0x00000008")}, "pc 00000008"},
        {{QStringLiteral("--pc"), QStringLiteral("fffffffc")}, "pc FFFFFFFC"},
        {{QStringLiteral("--pc"), QStringLiteral("4"), QStringLiteral("--pc"), QStringLiteral("8")},
         "pc 00000008"},
        {{QStringLiteral("--sp"), QStringLiteral("0xaBc")}, "sp 00000ABC"},
        {{QStringLiteral("--sp=10")}, "sp 00000010"},
        {{QStringLiteral("--mem-size"), QStringLiteral("0x10")}, "executed: 0"},
        {{QStringLiteral("--steps"), QStringLiteral("00")}, "stop: steps"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const Result r = run(
            QStringList{QStringLiteral("--steps"), QStringLiteral("0"), QStringLiteral("--regs")} +
                c.args + QStringList{QStringLiteral("-")},
            smallListing);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_TRUE(lines(r.out).contains(QString::fromLatin1(c.line))) << r.out.toStdString();
    }
    const Result r = run(
        {QStringLiteral("--steps"), QStringLiteral("18446744073709551615"), QStringLiteral("-")},
        smallListing);
    EXPECT_EQ(r.out, QStringLiteral("stop: error: Illegal instruction at PC 12 (00000000)\n"
                                    "detail: word 00000000 at 0000000C is no RV32IM instruction\n"
                                    "executed: 3\n"));
}

// Every input that cannot run, with its exact message: status 2, nothing on
// standard output, no usage hint.
TEST(Input, BadFiles) {
    QTemporaryDir dir;
    const QByteArray elf = readAll(traceElf);
    ASSERT_GT(elf.size(), 0x40);
    const auto patched = [&](qsizetype at, QByteArray bytes) {
        QByteArray copy = elf;
        copy.replace(at, bytes.size(), bytes);
        return copy;
    };
    QByteArray binary(4096, 0);
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char((i * 7919 + 13) % 256);

    const QString expected = QStringLiteral(
        "expected an objdump -d listing, a RISC-V ELF executable or assembly source");
    const QString damaged = QStringLiteral(": the file is truncated or damaged");
    const struct {
        const char *name;
        QByteArray bytes; // written to a file of that name; null: the file as it is
        QString message;  // after "tarnwick-run: " and the path
        QStringList options = {};
    } cases[] = {
        {"empty.lst", "", QStringLiteral(" is empty: ") + expected},
        {"binary.bin", binary, QStringLiteral(" holds binary data: ") + expected},
        {"nul.lst", QByteArray("Disassembly of section .text:\n") + '\0' + '\n',
         QStringLiteral(" holds binary data: ") + expected},
        {"latin1.lst", "Disassembly of section .text:\n\xe9t\xe9\n",
         QStringLiteral(" holds binary data: ") + expected},
        {"rv64.elf", readAll(elfDir + QStringLiteral("/rv64.elf")),
         QStringLiteral(
             ": 64-bit ELF (ELFCLASS64): rebuild for RV32 with -march=rv32im -mabi=ilp32")},
        {"big-endian.elf", patched(5, QByteArray(1, 2)),
         QStringLiteral(": big-endian ELF (ELFDATA2MSB): rebuild it little-endian for RISC-V")},
        {"x86.elf", patched(18, QByteArray("\x03\x00", 2)),
         QStringLiteral(": ELF for another machine (x86): build it for RISC-V with "
                        "riscv64-unknown-elf-gcc -march=rv32im -mabi=ilp32")},
        {"machine999.elf", patched(18, QByteArray("\xe7\x03", 2)),
         QStringLiteral(": ELF for another machine (e_machine 999): build it for RISC-V with "
                        "riscv64-unknown-elf-gcc -march=rv32im -mabi=ilp32")},
        {"data.o", readAll(elfDir + QStringLiteral("/data.o")),
         QStringLiteral(": relocatable object (ET_REL), not an executable: link it (without -c, "
                        "or with riscv64-unknown-elf-ld)")},
        {"shared.elf", patched(16, QByteArray("\x03\x00", 2)),
         QStringLiteral(": shared object or position-independent executable (ET_DYN), not an "
                        "executable: link it with -static -no-pie")},
        {"rvc.elf", readAll(elfDir + QStringLiteral("/rvc.elf")),
         QStringLiteral(
             ": a compressed (16-bit) instruction at 00010094, which this machine cannot "
             "run: build for rv32im and leave out .option rvc")},
        {"ident.elf", elf.left(10), QStringLiteral(": ELF identification truncated") + damaged},
        {"header.elf", elf.left(40),
         QStringLiteral(": ELF header truncated (40 bytes, the header needs 52)") + damaged},
        {"half.elf", elf.left(2400),
         QStringLiteral(": section header table (offset 00001254, 7 entries of 40 bytes) lies "
                        "outside the file (2400 bytes)") +
             damaged},
        {"last-byte.elf", elf.left(elf.size() - 1),
         QStringLiteral(": section header table (offset 00001254, 7 entries of 40 bytes) lies "
                        "outside the file (4971 bytes)") +
             damaged},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeFile(dir, QString::fromLatin1(c.name), c.bytes);
        const Result r = run(c.options + QStringList{path});
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, QStringLiteral("tarnwick-run: ") + path + c.message + u'\n');
        EXPECT_EQ(r.out, QString());
        // --disassemble reads the file the same way.
        const Result d = run({QStringLiteral("--disassemble"), path});
        EXPECT_EQ(d.err, r.err);
        EXPECT_EQ(d.code, 2);
    }
}

// Standard input that is no stream of bytes, and names that are devices or
// FIFOs (which could give bytes forever): refused with the real cause, at
// once.
TEST(Input, SpecialFilesAndStandardInput) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString notRegular =
        QStringLiteral(": not a regular file (a device, FIFO or socket may never end): expected an "
                       "objdump -d listing, a RISC-V ELF executable or assembly source\n");
    const struct {
        QString command;
        QString err;
    } cases[] = {
        {QStringLiteral("\"$0\" - < \"$1\""),
         QStringLiteral("tarnwick-run: cannot read -: Is a directory\n")},
        {QStringLiteral("\"$0\" /dev/zero"),
         QStringLiteral("tarnwick-run: cannot read /dev/zero") + notRegular},
        {QStringLiteral("\"$0\" \"$2\""),
         QStringLiteral("tarnwick-run: cannot read ") + fifo + notRegular},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command.toStdString());
        const Result r =
            run({QStringLiteral("-c"), c.command, QStringLiteral(TARNWICK_RUN), dir.path(), fifo},
                {}, {}, QStringLiteral("/bin/sh"));
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, QString());
    }
}

TEST(Input, FilesAndLoadsThatFail) {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.lst"));
    const QString overflow =
        writeFile(dir, QStringLiteral("overflow.lst"),
                  "Disassembly of section .text:\n100000000:\t00000013\tnop\n");
    const QString headingOnly =
        writeFile(dir, QStringLiteral("heading.lst"), "Disassembly of section .text:\n");
    const QString mem = QStringLiteral("--mem-size");
    const struct {
        QStringList args;
        QString err;
    } cases[] = {
        {{missing},
         QStringLiteral("cannot read ") + missing + QStringLiteral(": No such file or directory")},
        {{dir.path()},
         QStringLiteral("cannot read ") + dir.path() + QStringLiteral(": Is a directory")},
        // A listing's failure names its line, as read (tabs as spaces).
        {{overflow},
         QStringLiteral("load failed: Value overflow at line 2: 100000000: 00000013 nop")},
        {{mem, QStringLiteral("10"), videoListing},
         QStringLiteral("load failed: Instruction at 00000010 lies outside memory (size 00000010) "
                        "at line 12: 10: 03800593 li a1,56")},
        {{mem, QStringLiteral("0"), headingOnly},
         QStringLiteral("load failed: Program not loaded")},
        // An ELF's sections must fit a size given: one byte short, and none at all.
        {{mem, QStringLiteral("1167F"), dataElf},
         QStringLiteral("load failed: needs at least 00011680 bytes of memory: raise --mem-size")},
        {{mem, QStringLiteral("0"), dataElf},
         QStringLiteral("load failed: needs at least 00011680 bytes of memory: raise --mem-size")},
        {{QStringLiteral("--trace"), dir.path(), traceElf},
         QStringLiteral("cannot write the trace to ") + dir.path() +
             QStringLiteral(": Is a directory")},
        {{QStringLiteral("--trace"), missing + QStringLiteral("/trace.txt"), traceElf},
         QStringLiteral("cannot write the trace to ") + missing +
             QStringLiteral("/trace.txt: No such file or directory")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const Result r = run(c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, QStringLiteral("tarnwick-run: ") + c.err + u'\n');
        EXPECT_EQ(r.out, QString());
    }
}

// An ELF file runs from its entry with its data in memory: data.c reads
// initialised globals, a string literal and a jump table in .rodata, and ends
// with Linux's exit call.
TEST(Elf, RunsFromItsEntryWithItsData) {
    const QString mem = QStringLiteral("--mem-size");
    Result r = run({mem, dataElfMemory, QStringLiteral("--ecall-exit"), QStringLiteral("--dump"),
                    QStringLiteral("zeroed:4"), dataElf});
    EXPECT_EQ(r.out,
              QStringLiteral("stop: exit 98\nexecuted: 145\n"
                             "00011660: 62 00 00 00                                     ; b...\n"));
    EXPECT_EQ(r.code, 98);
    EXPECT_EQ(r.err, QString());

    // Before the first step: pc at the entry, sp as given.
    r = run({mem, dataElfMemory, QStringLiteral("--steps"), QStringLiteral("0"),
             QStringLiteral("--regs"), dataElf});
    EXPECT_TRUE(lines(r.out).contains(QStringLiteral("pc 00010154")));
    EXPECT_TRUE(lines(r.out).contains(QStringLiteral("sp 00001A40")));

    // --pc wins over the entry: pick(0, 0) through its jump table, then a
    // return to address 0, below the text segment.
    r = run({mem, dataElfMemory, QStringLiteral("--pc"), QStringLiteral("1016c"),
             QStringLiteral("--regs"), dataElf});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.startsWith(QStringLiteral(
        "stop: error: Segmentation fault\n"
        "detail: pc 00000000 is outside the text segment 00010094-00010200\nexecuted: 10\n")))
        << r.out.toStdString();
    EXPECT_TRUE(lines(r.out).contains(QStringLiteral("a0 00000001")));
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("pc 00000000\n")));

    // A pc below the text segment never runs.
    r = run({mem, dataElfMemory, QStringLiteral("--pc"), QStringLiteral("0"), dataElf});
    EXPECT_EQ(r.out, QStringLiteral("stop: error: Segmentation fault\n"
                                    "detail: pc 00000000 is outside the text segment "
                                    "00010094-00010200\nexecuted: 0\n"));
    // Nor does one in .rodata, which is readable but not text.
    r = run({mem, dataElfMemory, QStringLiteral("--pc"), QStringLiteral("10200"), dataElf});
    EXPECT_EQ(r.out, QStringLiteral("stop: error: Segmentation fault\n"
                                    "detail: pc 00010200 is outside the text segment "
                                    "00010094-00010200\nexecuted: 0\n"));
}

// Open fault, disabled until the machine decides it: the video port stays in
// place under an ELF's writable data, so a program linked at 0 whose .bss
// covers 0x1B00 sees a nonzero halfword it stored there cleared (and a
// "video" line printed): port.elf exits with 87 where qemu-riscv32 gives 0.
// A writable section over the port could make it absent, as text does.
TEST(Elf, DataOverTheVideoPortIsPlainMemory) {
    const Result r = run({QStringLiteral("--mem-size"), QStringLiteral("2460"),
                          QStringLiteral("--ecall-exit"), elfDir + QStringLiteral("/port.elf")});
    EXPECT_EQ(r.out, QStringLiteral("stop: exit 0\nexecuted: 8208\n"));
    EXPECT_EQ(r.code, 0);
}

// Addresses by name: the ELF's symbol table or a listing's "<name>:" lines.
// A name that is valid hex as well means the symbol; 0x or another case
// means the hex.
TEST(Symbols, RunToAndDumpTakeSymbolsBeforeHex) {
    const QByteArray listing = "Disassembly of section .text:\n\n"
                               "00000000 <_start>:\n"
                               "   0:\t00c00093          \tli\tra,12\n"
                               "   4:\t00108133          \tadd\tsp,ra,ra\n\n"
                               "00000008 <add>:\n"
                               "   8:\t0ff0000f          \tfence\n"
                               "   c:\t00000000          \t.word\t0x00000000\n";
    const QString tarnwickRow =
        QStringLiteral("00001068: 54 61 72 6E 77 69 63 6B-                        ; Tarnwick\n");
    const QString faultEnd =
        QStringLiteral("stop: error: Segmentation fault\n"
                       "detail: lw t3,0(t2) at 0000005C: 4 bytes at 00002000, outside "
                       "memory of size 00002000\nexecuted: 24\n");
    const struct {
        QStringList args;
        QByteArray input; // for "-"
        QString out;
    } cases[] = {
        {{QStringLiteral("--run-to"), QStringLiteral("c0de"), traceElf},
         {},
         QStringLiteral("stop: run-to 00000060\nexecuted: 16\n")},
        {{QStringLiteral("--run-to"), QStringLiteral("0x60"), traceElf},
         {},
         QStringLiteral("stop: run-to 00000060\nexecuted: 16\n")},
        {{QStringLiteral("--run-to"), QStringLiteral("C0DE"), traceElf}, {}, faultEnd},
        {{QStringLiteral("--run-to"), QStringLiteral("0xc0de"), traceElf}, {}, faultEnd},
        {{QStringLiteral("--run-to"), QStringLiteral("_start"), traceElf},
         {},
         QStringLiteral("stop: run-to 00000000\nexecuted: 0\n")},
        {{QStringLiteral("--run-to"), QStringLiteral("1000"), QStringLiteral("--run-to"),
          QStringLiteral("c0de"), traceElf},
         {},
         QStringLiteral("stop: run-to 00000060\nexecuted: 16\n")},
        {{QStringLiteral("--dump"), QStringLiteral("beef:8"), traceElf},
         {},
         faultEnd + tarnwickRow},
        {{QStringLiteral("--dump"), QStringLiteral("0x1068:8"), traceElf},
         {},
         faultEnd + tarnwickRow},
        {{QStringLiteral("--mem-size"), dataElfMemory, QStringLiteral("--run-to"),
          QStringLiteral("main"), dataElf},
         {},
         QStringLiteral("stop: run-to 00010094\nexecuted: 4\n")},
        {{QStringLiteral("--mem-size"), dataElfMemory, QStringLiteral("--run-to"),
          QStringLiteral("pick"), dataElf},
         {},
         QStringLiteral("stop: run-to 0001016C\nexecuted: 46\n")},
        {{QStringLiteral("--run-to"), QStringLiteral("add"), QStringLiteral("-")},
         listing,
         QStringLiteral("stop: run-to 00000008\nexecuted: 2\n")},
        {{QStringLiteral("--run-to"), QStringLiteral("0xadd"), QStringLiteral("-")},
         listing,
         QStringLiteral(
             "stop: error: Illegal instruction at PC 12 (00000000)\n"
             "detail: word 00000000 at 0000000C is no RV32IM instruction\nexecuted: 3\n")},
        {{QStringLiteral("--dump"), QStringLiteral("add:4"), QStringLiteral("-")},
         listing,
         QStringLiteral("stop: error: Illegal instruction at PC 12 (00000000)\n"
                        "detail: word 00000000 at 0000000C is no RV32IM instruction\nexecuted: 3\n"
                        "00000008: 0F 00 F0 0F                                     ; ....\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const Result r = run(c.args, c.input);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, QString());
    }
}

// The trace of trace.S: a line per executed instruction, with the register
// written or the bytes stored; nothing for an instruction that writes neither,
// and no line for the faulting load at the end.
TEST(Trace, OneLinePerExecutedInstruction) {
    const QString expected =
        QStringLiteral("00000000\t02A00513\tli a0,42\ta0=0000002A\n"
                       "00000004\t000012B7\tlui t0,0x1\tt0=00001000\n"
                       "00000008\t00A28023\tsb a0,0(t0)\tmem[00001000]=2A\n"
                       "0000000C\t00A29123\tsh a0,2(t0)\tmem[00001002]=002A\n"
                       "00000010\t00A2A223\tsw a0,4(t0)\tmem[00001004]=0000002A\n"
                       "00000014\tFFE00593\tli a1,-2\ta1=FFFFFFFE\n"
                       "00000018\t00B29423\tsh a1,8(t0)\tmem[00001008]=FFFE\n"
                       "0000001C\t0042A603\tlw a2,4(t0)\ta2=0000002A\n"
                       "00000020\t00828683\tlb a3,8(t0)\ta3=FFFFFFFE\n"
                       "00000024\t0082C703\tlbu a4,8(t0)\ta4=000000FE\n"
                       "00000028\t00829783\tlh a5,8(t0)\ta5=FFFFFFFE\n"
                       "0000002C\t0082D803\tlhu a6,8(t0)\ta6=0000FFFE\n"
                       "00000030\t0002A003\tlw zero,0(t0)\n"       // x0 is never written
                       "00000034\t00C50463\tbeq a0,a2,3c\n"        // taken: the ebreak is skipped
                       "0000003C\tFCC512E3\tbne a0,a2,0\n"         // not taken
                       "00000040\t020000EF\tjal 60\tra=00000044\n" // into c0de
                       "00000060\t00150513\tadd a0,a0,1\ta0=0000002B\n"
                       "00000064\t00008067\tret\n"
                       "00000044\t00000317\tauipc t1,0x0\tt1=00000044\n"
                       "00000048\t00830367\tjalr t1,8(t1)\tt1=0000004C\n"
                       "0000004C\t02A508B3\tmul a7,a0,a0\ta7=00000739\n"
                       "00000050\t00000013\tnop\n"
                       "00000054\t00000073\tecall\n" // a no-op without --ecall-exit
                       "00000058\t000023B7\tlui t2,0x2\tt2=00002000\n");
    const QString end =
        QStringLiteral("stop: error: Segmentation fault\n"
                       "detail: lw t3,0(t2) at 0000005C: 4 bytes at 00002000, outside "
                       "memory of size 00002000\nexecuted: 24\n");

    Result r = run({QStringLiteral("--trace"), QStringLiteral("-"), traceElf});
    EXPECT_EQ(r.code, 1);
    const QStringList want = lines(expected + end), got = lines(r.out);
    for (qsizetype i = 0; i < std::min(want.size(), got.size()); ++i)
        EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
    EXPECT_EQ(got.size(), want.size());

    // To a file: the same lines, and standard output as without a trace.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("trace.txt"));
    r = run({QStringLiteral("--trace"), file, traceElf});
    EXPECT_EQ(r.out, end);
    EXPECT_EQ(QString::fromUtf8(readAll(file)), expected);
}

// Stores into the video port: the trace line shows what was stored, and the
// update follows it.
TEST(Trace, VideoUpdatesFollowTheirStore) {
    const Result r = run({QStringLiteral("--trace"), QStringLiteral("-"), QStringLiteral("--steps"),
                          QStringLiteral("9"), videoListing});
    const QStringList got = lines(r.out);
    ASSERT_EQ(got.size(), 9 + 1 + 2);
    EXPECT_EQ(got[7], QStringLiteral("0000001C\t00B51023\tsh a1,0(a0)\tmem[00001B00]=0001"));
    EXPECT_EQ(got[8], QStringLiteral("video -10 56"));
    EXPECT_EQ(got[9], QStringLiteral("00000020\t00160613\tadd a2,a2,1\ta2=00000001"));
}

// A trace has exactly as many lines as the run executed instructions, however
// the run ends.
TEST(Trace, CountsMatchExecuted) {
    const QByteArray exitProgram = listingOf({{0x00300513, "li\ta0,3"},
                                              {0x05d00893, "li\ta7,93"},
                                              {0x00000073, "ecall"},
                                              {0x00000000, ".word\t0x00000000"}});
    const struct {
        const char *name;
        QStringList args;
        QByteArray input;
    } cases[] = {
        {"steps", {QStringLiteral("--steps"), QStringLiteral("7"), videoListing}, {}},
        {"run-to", {QStringLiteral("--run-to"), QStringLiteral("c0de"), traceElf}, {}},
        {"error", {traceElf}, {}},
        {"exit", {QStringLiteral("--ecall-exit"), QStringLiteral("-")}, exitProgram},
        {"exit call ignored",
         {QStringLiteral("--ecalls"), QStringLiteral("none"), QStringLiteral("-")},
         exitProgram},
        {"data.elf",
         {QStringLiteral("--mem-size"), dataElfMemory, QStringLiteral("--ecall-exit"), dataElf},
         {}},
    };
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("trace.txt"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = run(QStringList{QStringLiteral("--trace"), file} + c.args, c.input);
        const QStringList out = lines(r.out);
        ASSERT_GE(out.size(), 2);
        // An error's detail line comes between the stop and the count.
        const qsizetype at = out[1].startsWith(QStringLiteral("detail: ")) ? 2 : 1;
        ASSERT_TRUE(out[at].startsWith(QStringLiteral("executed: ")));
        const QString executed = out[at].mid(10);
        const QString trace = QString::fromUtf8(readAll(file));
        EXPECT_EQ(QString::number(trace.count(u'\n')), executed);
        EXPECT_TRUE(trace.isEmpty() || trace.endsWith(u'\n'));
    }
}

// The run loop for a plain run and the one for traces, exits and several
// run-to addresses must stop alike: same output, same status.
TEST(Trace, ChecksDoNotChangeTheRun) {
    const struct {
        const char *name;
        QStringList args;
    } cases[] = {
        {"sample", {QStringLiteral("--steps"), QStringLiteral("30000"), QStringLiteral("--regs")}},
        {"video", {QStringLiteral("--steps"), QStringLiteral("25"), videoListing}},
        {"trace.elf",
         {QStringLiteral("--regs"), QStringLiteral("--dump"), QStringLiteral("1000:10"), traceElf}},
        {"trace.elf run-to",
         {QStringLiteral("--run-to"), QStringLiteral("44"), QStringLiteral("--regs"), traceElf}},
        {"data.elf past its exit call",
         {QStringLiteral("--mem-size"), dataElfMemory, QStringLiteral("--steps"),
          QStringLiteral("1000"), QStringLiteral("--regs"), dataElf}},
        {"pc beyond the text", {QStringLiteral("--pc"), QStringLiteral("68"), traceElf}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Result plain = run(c.args);
        EXPECT_FALSE(plain.out.isEmpty());
        // Addresses never reached: with the case's own, more than one.
        for (const QStringList &extra :
             {QStringList{QStringLiteral("--trace"), QStringLiteral("/dev/null")},
              QStringList{QStringLiteral("--run-to"), QStringLiteral("FFFFFFF0"),
                          QStringLiteral("--run-to"), QStringLiteral("FFFFFFF4")}}) {
            SCOPED_TRACE(extra.join(u' ').toStdString());
            const Result checked = run(extra + c.args);
            EXPECT_EQ(checked.out, plain.out);
            EXPECT_EQ(checked.code, plain.code);
        }
    }
}

// Write errors are not lost: a trace or an output that cannot be written
// ends in status 2 with a message.
TEST(Trace, WriteErrorsAreReported) {
    if (!QFile::exists(QStringLiteral("/dev/full"))) GTEST_SKIP() << "no /dev/full";
    Result r =
        run({QStringLiteral("--trace"), QStringLiteral("/dev/full"), QStringLiteral("--steps"),
             QStringLiteral("100000"), QStringLiteral("--quiet"), videoListing});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, QStringLiteral("tarnwick-run: cannot write the trace to /dev/full: No space "
                                    "left on device\n"));
    EXPECT_EQ(r.out, QStringLiteral("stop: steps\nexecuted: 100000\n"));

    QProcess p;
    p.setStandardOutputFile(QStringLiteral("/dev/full"));
    p.start(QStringLiteral(TARNWICK_RUN),
            {QStringLiteral("--trace"), QStringLiteral("-"), QStringLiteral("--steps"),
             QStringLiteral("100000"), QStringLiteral("--quiet"), videoListing});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_EQ(
        QString::fromUtf8(p.readAllStandardError()),
        QStringLiteral("tarnwick-run: cannot write to standard output: No space left on device\n"));
}

// --dump: memory watch rows from ADDR, 16 bytes a row, the last one short;
// several dumps in the order given, after the stop lines.
TEST(Dump, MemoryWatchRows) {
    const QString end =
        QStringLiteral("stop: error: Segmentation fault\n"
                       "detail: lw t3,0(t2) at 0000005C: 4 bytes at 00002000, outside "
                       "memory of size 00002000\nexecuted: 24\n");
    const struct {
        QStringList dumps;
        QString rows;
    } cases[] = {
        {{QStringLiteral("1000:10")},
         QStringLiteral(
             "00001000: 2A 00 2A 00 2A 00 00 00-FE FF 00 00 00 00 00 00 ; *.*.*...........\n")},
        {{QStringLiteral("0x1002:0x13")},
         QStringLiteral(
             "00001002: 2A 00 2A 00 00 00 FE FF-00 00 00 00 00 00 00 00 ; *.*.............\n"
             "00001012: 00 00 00                                        ; ...\n")},
        {{QStringLiteral("1068:8"), QStringLiteral("1000:1")},
         QStringLiteral("00001068: 54 61 72 6E 77 69 63 6B-                        ; Tarnwick\n"
                        "00001000: 2A                                              ; *\n")},
        {{QStringLiteral("1FF8:8")},
         QStringLiteral("00001FF8: 00 00 00 00 00 00 00 00-                        ; ........\n")},
        {{QStringLiteral("0:4"), QStringLiteral("0:0")},
         QStringLiteral("00000000: 13 05 A0 02                                     ; ....\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dumps.join(u' ').toStdString());
        QStringList args;
        for (const QString &d : c.dumps)
            args << QStringLiteral("--dump") << d;
        const Result r = run(args << traceElf);
        EXPECT_EQ(r.out, end + c.rows);
        EXPECT_EQ(r.code, 1);
    }
}

// --ecall-exit: ECALL with a7 = 93 ends the run with a0 as the status, taken
// modulo 256; any other ECALL, or any ECALL without the option, does nothing.
TEST(EcallExit, StatusesAndStops) {
    const Row a7is93{0x05d00893, "li\ta7,93"}, ecall{0x00000073, "ecall"},
        illegal{0x00000000, ".word\t0x00000000"};
    const QString illegalAt =
        QStringLiteral("stop: error: Illegal instruction at PC %1 (00000000)\n"
                       "detail: word 00000000 at %3 is no RV32IM instruction\n"
                       "executed: %2\n");
    // The option's own exit, under the convention that serves no call.
    const QStringList none{QStringLiteral("--ecalls"), QStringLiteral("none")};
    const QString exitOption = QStringLiteral("--ecall-exit");
    const struct {
        const char *name;
        std::vector<Row> program;
        QStringList options;
        QString out;
        int code;
    } cases[] = {
        {"0",
         {{0x00000513, "li\ta0,0"}, a7is93, ecall, illegal},
         {exitOption},
         QStringLiteral("stop: exit 0\nexecuted: 3\n"),
         0},
        {"3",
         {{0x00300513, "li\ta0,3"}, a7is93, ecall, illegal},
         {exitOption},
         QStringLiteral("stop: exit 3\nexecuted: 3\n"),
         3},
        {"-1",
         {{0xfff00513, "li\ta0,-1"}, a7is93, ecall, illegal},
         {exitOption},
         QStringLiteral("stop: exit -1\nexecuted: 3\n"),
         255},
        {"256",
         {{0x10000513, "li\ta0,256"}, a7is93, ecall, illegal},
         {exitOption},
         QStringLiteral("stop: exit 256\nexecuted: 3\n"),
         0},
        {"INT32_MIN",
         {{0x80000537, "lui\ta0,0x80000"}, a7is93, ecall, illegal},
         {exitOption},
         QStringLiteral("stop: exit -2147483648\nexecuted: 3\n"),
         0},
        {"INT32_MAX",
         {{0x80000537, "lui\ta0,0x80000"}, {0xfff50513, "add\ta0,a0,-1"}, a7is93, ecall, illegal},
         {exitOption},
         QStringLiteral("stop: exit 2147483647\nexecuted: 4\n"),
         255},
        {"without the option",
         {{0x00300513, "li\ta0,3"}, a7is93, ecall, illegal},
         {},
         illegalAt.arg(12).arg(3).arg(QStringLiteral("0000000C")),
         1},
        {"another call",
         {{0x00300513, "li\ta0,3"}, {0x04000893, "li\ta7,64"}, ecall, illegal},
         {exitOption},
         illegalAt.arg(12).arg(3).arg(QStringLiteral("0000000C")),
         1},
        {"ebreak",
         {{0x00300513, "li\ta0,3"}, a7is93, {0x00100073, "ebreak"}, illegal},
         {exitOption},
         illegalAt.arg(12).arg(3).arg(QStringLiteral("0000000C")),
         1},
        {"run-to first",
         {{0x00300513, "li\ta0,3"}, a7is93, ecall, illegal},
         {exitOption, QStringLiteral("--run-to"), QStringLiteral("8")},
         QStringLiteral("stop: run-to 00000008\nexecuted: 2\n"),
         0},
        {"steps first",
         {{0x00300513, "li\ta0,3"}, a7is93, ecall, illegal},
         {exitOption, QStringLiteral("--steps"), QStringLiteral("2")},
         QStringLiteral("stop: steps\nexecuted: 2\n"),
         0},
        {"after three steps",
         {{0x00300513, "li\ta0,3"}, a7is93, ecall, illegal},
         {exitOption, QStringLiteral("--steps"), QStringLiteral("3")},
         QStringLiteral("stop: exit 3\nexecuted: 3\n"),
         3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Result r =
            run(none + c.options + QStringList{QStringLiteral("-")}, listingOf(c.program));
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.err, QString());
    }

    // The exit call executes: it has its trace line, and pc stays on it.
    const Result r =
        run(none + QStringList{exitOption, QStringLiteral("--trace"), QStringLiteral("-"),
                               QStringLiteral("--regs"), QStringLiteral("-")},
            listingOf({{0x00300513, "li\ta0,3"}, a7is93, ecall, illegal}));
    const QStringList out = lines(r.out);
    ASSERT_GE(out.size(), 5);
    EXPECT_EQ(out[2], QStringLiteral("00000008\t00000073\tecall"));
    EXPECT_EQ(out[3], QStringLiteral("stop: exit 3"));
    EXPECT_EQ(out.last(), QStringLiteral("pc 00000008"));
}

namespace {

// Whether the signal is set in one of the process's signal masks ("SigCgt:"
// the signals it handles, "ShdPnd:" those sent and not yet delivered).
bool inMask(qint64 pid, const char *mask, int signal) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(mask))
            return line.mid(qsizetype(std::strlen(mask))).trimmed().toULongLong(nullptr, 16) >>
                       (signal - 1) &
                   1;
    return false;
}

bool catches(qint64 pid, int signal) {
    return inMask(pid, "SigCgt:", signal);
}

// The process's state letter: R running, S sleeping (blocked), ...
char state(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return '?';
    const QByteArray text = stat.readAll();
    const qsizetype paren = text.lastIndexOf(')');
    return paren > 0 && paren + 2 < text.size() ? text[paren + 2] : '?';
}

template <typename Ready> bool waitFor(Ready ready) {
    for (int i = 0; i < 3000; ++i) {
        if (ready()) return true;
        QThread::msleep(10);
    }
    return false;
}

// A FIFO at `path` and its read end, which does not wait for a writer; -1
// when it cannot be made.
int fifoReader(const QString &path) {
    if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0) return -1;
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

// Reads what is in a FIFO until its writer has gone, and closes it.
QByteArray drain(int reader) {
    ::fcntl(reader, F_SETFL, 0);
    QByteArray bytes;
    char buffer[65536];
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, n);
    ::close(reader);
    return bytes;
}

// The trace lines of "j 0" at 0, every one of them.
void expectLoopLines(const QStringList &out, qsizetype count) {
    for (qsizetype i = 0; i < count; ++i)
        if (out[i] != QStringLiteral("00000000\t0000006F\tj 0")) {
            ADD_FAILURE() << "line " << i + 1 << ": " << out[i].toStdString();
            break;
        }
}

} // namespace

// SIGINT, SIGTERM and SIGHUP end an endless run between two instructions,
// with the summary and the registers, status 130.
TEST(Interrupt, EndsAnEndlessRunWithItsSummary) {
    if (!QFile::exists(QStringLiteral("/proc/self/status"))) GTEST_SKIP() << "no /proc";
    QTemporaryDir dir;
    const QString endless =
        writeFile(dir, QStringLiteral("endless.lst"),
                  listingOf({{0x00150513, "add\ta0,a0,1"}, {0xffdff06f, "j\t0"}}));
    const QString traceFile = dir.filePath(QStringLiteral("trace.txt"));
    const struct {
        int signal;
        bool traced; // the loop with the checks, or the plain one
    } cases[] = {{SIGINT, false}, {SIGINT, true},  {SIGTERM, false},
                 {SIGTERM, true}, {SIGHUP, false}, {SIGHUP, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "signal " << c.signal << (c.traced ? ", traced" : ""));
        QFile::remove(traceFile);
        QStringList args{QStringLiteral("--regs"), endless};
        if (c.traced) args << QStringLiteral("--trace") << traceFile;
        QProcess p;
        p.start(QStringLiteral(TARNWICK_RUN), args);
        ASSERT_TRUE(p.waitForStarted());
        const qint64 pid = p.processId();
        // Running: the handler of the output's deadline is in place, and a
        // traced run has written.
        ASSERT_TRUE(waitFor([&] { return catches(pid, SIGALRM); }));
        if (c.traced) {
            ASSERT_TRUE(waitFor([&] { return QFileInfo(traceFile).size() > 0; }));
        }
        ::kill(pid_t(pid), c.signal);
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 130);
        const QStringList out = lines(QString::fromUtf8(p.readAllStandardOutput()));
        ASSERT_EQ(out.size(), 2 + 33);
        EXPECT_EQ(out[0], QStringLiteral("stop: interrupted"));
        ASSERT_TRUE(out[1].startsWith(QStringLiteral("executed: ")));
        bool ok = false;
        const qulonglong executed = out[1].mid(10).toULongLong(&ok);
        EXPECT_TRUE(ok);
        // a0 counts the passes through the loop: one per two instructions.
        EXPECT_EQ(out[12],
                  QStringLiteral("a0 ") + QStringLiteral("%1")
                                              .arg(uint32_t((executed + 1) / 2), 8, 16, QChar(u'0'))
                                              .toUpper());
        EXPECT_EQ(out.last(),
                  QStringLiteral("pc %1").arg(executed % 2 ? 4 : 0, 8, 10, QChar(u'0')));
        if (c.traced) {
            EXPECT_GT(executed, 0u);
            EXPECT_EQ(qulonglong(readAll(traceFile).count('\n')), executed);
        }
    }
}

// An interrupt while the trace waits on a full pipe loses no line.
TEST(Interrupt, WhileBlockedOnOutput) {
    if (!QFile::exists(QStringLiteral("/proc/self/stat"))) GTEST_SKIP() << "no /proc";
    QTemporaryDir dir;
    const QString loop =
        writeFile(dir, QStringLiteral("loop.lst"), listingOf({{0x0000006f, "j\t0"}}));
    // Its output goes into a FIFO that nobody reads until the runner has
    // filled it and waits in a write.
    const QString fifo = dir.filePath(QStringLiteral("out"));
    const int reader = fifoReader(fifo);
    ASSERT_GE(reader, 0);
    QProcess p;
    p.setStandardOutputFile(fifo);
    p.start(QStringLiteral(TARNWICK_RUN), {QStringLiteral("--trace"), QStringLiteral("-"), loop});
    ASSERT_TRUE(p.waitForStarted());
    const qint64 pid = p.processId();
    ASSERT_TRUE(waitFor([&] { return catches(pid, SIGALRM) && state(pid) == 'S'; }));
    ::kill(pid_t(pid), SIGINT);
    // Read only once the signal has reached the waiting write.
    ASSERT_TRUE(waitFor([&] { return !inMask(pid, "ShdPnd:", SIGINT); }));
    const QByteArray bytes = drain(reader);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 130);
    const QStringList out = lines(QString::fromUtf8(bytes));
    ASSERT_GE(out.size(), 2);
    EXPECT_EQ(out[out.size() - 2], QStringLiteral("stop: interrupted"));
    EXPECT_EQ(out.last(), QStringLiteral("executed: %1").arg(out.size() - 2));
    expectLoopLines(out, out.size() - 2);
}

// A reader that stalls cannot hold the runner: after a signal, output that
// nothing takes for a second is given up (at once after a second signal), at
// the end of a whole line, and the runner ends with status 130.
TEST(Interrupt, WhileTheReaderStalls) {
    if (!QFile::exists(QStringLiteral("/proc/self/stat"))) GTEST_SKIP() << "no /proc";
    QTemporaryDir dir;
    const QString loop =
        writeFile(dir, QStringLiteral("loop.lst"), listingOf({{0x0000006f, "j\t0"}}));
    const struct {
        int signal;
        int times;
    } cases[] = {{SIGINT, 1}, {SIGTERM, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "signal " << c.signal << " x" << c.times);
        const QString fifo = dir.filePath(QStringLiteral("out%1").arg(c.signal));
        const int reader = fifoReader(fifo);
        ASSERT_GE(reader, 0);
        QProcess p;
        p.setStandardOutputFile(fifo);
        p.start(QStringLiteral(TARNWICK_RUN),
                {QStringLiteral("--trace"), QStringLiteral("-"), loop});
        ASSERT_TRUE(p.waitForStarted());
        const qint64 pid = p.processId();
        ASSERT_TRUE(waitFor([&] { return catches(pid, SIGALRM) && state(pid) == 'S'; }));
        for (int i = 0; i < c.times; ++i) {
            ::kill(pid_t(pid), c.signal);
            if (i + 1 < c.times) QThread::msleep(50);
        }
        // Nobody reads until it has ended.
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 130);
        EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError())
                        .startsWith(QStringLiteral("tarnwick-run: standard output after the "
                                                   "interrupt took nothing for a second: it ends "
                                                   "early, on a whole line (stop: interrupted, "
                                                   "executed: ")));
        const QByteArray bytes = drain(reader);
        ASSERT_FALSE(bytes.isEmpty());
        EXPECT_TRUE(bytes.endsWith('\n'));
        const QStringList out = lines(QString::fromUtf8(bytes));
        expectLoopLines(out, out.size());
    }
}

// Ctrl+C ends the runner while it is still reading its input.
TEST(Interrupt, WhileReading) {
    if (!QFile::exists(QStringLiteral("/proc/self/stat"))) GTEST_SKIP() << "no /proc";
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(testing::Message() << "signal " << signal);
        QProcess p;
        p.start(QStringLiteral(TARNWICK_RUN), {QStringLiteral("-")});
        ASSERT_TRUE(p.waitForStarted());
        const qint64 pid = p.processId();
        p.write("Disassembly of section .text:\n"); // and nothing more: no end of file
        ASSERT_TRUE(waitFor([&] { return catches(pid, signal) && state(pid) == 'S'; }));
        ::kill(pid_t(pid), signal);
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 130);
        EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()),
                  QStringLiteral("tarnwick-run: interrupted\n"));
    }
}

// An output whose reader has gone is a write error, not a death by SIGPIPE:
// the run ends, the trace file ends on a whole line, status 2.
TEST(Trace, ReaderThatGoesAway) {
    QTemporaryDir dir;
    const QString loop =
        writeFile(dir, QStringLiteral("loop.lst"), listingOf({{0x0000006f, "j\t0"}}));
    const QString traceFile = dir.filePath(QStringLiteral("trace.txt"));
    const struct {
        QStringList args;
    } cases[] = {
        {{QStringLiteral("--trace"), QStringLiteral("-"), loop}},
        // The sample's video updates on standard output, the trace in a file.
        {{QStringLiteral("--trace"), traceFile}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const QString fifo = dir.filePath(QStringLiteral("out"));
        QFile::remove(fifo);
        const int reader = fifoReader(fifo);
        ASSERT_GE(reader, 0);
        QProcess p;
        p.setStandardOutputFile(fifo);
        p.start(QStringLiteral(TARNWICK_RUN), c.args);
        ASSERT_TRUE(p.waitForStarted());
        char buffer[100];
        ASSERT_TRUE(waitFor([&] { return ::read(reader, buffer, sizeof buffer) > 0; }));
        ::close(reader);
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 2);
        EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()),
                  QStringLiteral("tarnwick-run: cannot write to standard output: Broken pipe\n"));
    }
    const QByteArray trace = readAll(traceFile);
    EXPECT_FALSE(trace.isEmpty());
    EXPECT_TRUE(trace.endsWith('\n'));
}

// Every output through a pipe whose reader has already gone: a write error
// with its cause and status 2, whatever wrote it.
TEST(Runner, NoReaderForStandardOutput) {
    QTemporaryDir dir;
    const QString errFile = dir.filePath(QStringLiteral("err.txt"));
    const QString elf = traceElf;
    const std::vector<QStringList> cases = {
        {QStringLiteral("--sample")},
        {QStringLiteral("--help")},
        {QStringLiteral("--disassemble"), elf},
        {QStringLiteral("--steps"), QStringLiteral("5"), QStringLiteral("--trace"),
         QStringLiteral("-")},
    };
    for (const QStringList &args : cases) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        ::close(fds[0]);
        std::vector<std::string> words{TARNWICK_RUN};
        for (const QString &a : args)
            words.push_back(a.toStdString());
        std::vector<char *> argv;
        for (std::string &w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        const QByteArray errPath = QFile::encodeName(errFile);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.constData(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The child starts with SIGPIPE as it comes by default, deadly.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(fds[1]);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 2);
        EXPECT_EQ(QString::fromUtf8(readAll(errFile)),
                  QStringLiteral("tarnwick-run: cannot write to standard output: Broken pipe\n"));
    }
}

// A closed standard output is said to be closed, before anything runs.
TEST(Runner, ClosedStandardOutput) {
    const Result r = run({QStringLiteral("-c"), QStringLiteral("exec \"$0\" --steps 1 >&-"),
                          QStringLiteral(TARNWICK_RUN)},
                         {}, {}, QStringLiteral("/bin/sh"));
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err,
              QStringLiteral("tarnwick-run: cannot write to standard output: it is closed\n"));
}

// File names reach the file system byte for byte, UTF-8 or not.
TEST(Runner, FileNamesThatAreNotUtf8) {
    QTemporaryDir dir;
    const QByteArray base = QFile::encodeName(dir.path());
    const QByteArray input = base + "/in\xff.lst", trace = base + "/t\xff.txt";
    const int fd = ::open(input.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, smallListing.constData(), size_t(smallListing.size())),
              ssize_t(smallListing.size()));
    ::close(fd);
    // The shell hands the bytes on as they are.
    const Result r = run({QStringLiteral("-c"),
                          QStringLiteral("cd \"$1\" && exec \"$0\" --steps 2 --trace \"$(printf "
                                         "'t\\377.txt')\" \"$(printf 'in\\377.lst')\""),
                          QStringLiteral(TARNWICK_RUN), dir.path()},
                         {}, {}, QStringLiteral("/bin/sh"));
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("stop: steps\nexecuted: 2\n"));
    struct stat st {};
    ASSERT_EQ(::stat(trace.constData(), &st), 0) << "no trace under the name given";
    EXPECT_GT(st.st_size, 0);
    // Qt could not remove them.
    ::unlink(input.constData());
    ::unlink(trace.constData());

    // A message names the file as given, byte for byte.
    const Result missing = run({QStringLiteral("-c"),
                                QStringLiteral("cd \"$1\" && \"$0\" \"$(printf 'no\\376.lst')\" "
                                               "2>err.bin"),
                                QStringLiteral(TARNWICK_RUN), dir.path()},
                               {}, {}, QStringLiteral("/bin/sh"));
    EXPECT_EQ(missing.code, 2);
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("err.bin"))),
              QByteArray("tarnwick-run: cannot read no\xfe.lst: No such file or directory\n"));
}

// No address stands for "no run-to": a run from FFFFFFFF without --run-to
// faults there, with --run-to FFFFFFFF stops there.
TEST(Runner, EveryAddressIsAnAddress) {
    QTemporaryDir dir;
    QByteArray elf = readAll(traceElf);
    ASSERT_GE(elf.size(), 28);
    for (int i = 24; i < 28; ++i) // e_entry
        elf[i] = char(0xFF);
    const QString entryFFFFFFFF = writeFile(dir, QStringLiteral("entry.elf"), elf);
    const QString fault = QStringLiteral("stop: error: Segmentation fault\n"
                                         "detail: pc FFFFFFFF is outside memory of size "
                                         "00002000\nexecuted: 0\n");
    const QString reached = QStringLiteral("stop: run-to FFFFFFFF\nexecuted: 0\n");
    const QString pc = QStringLiteral("--pc"), top = QStringLiteral("FFFFFFFF"),
                  runTo = QStringLiteral("--run-to"), steps = QStringLiteral("--steps");
    const struct {
        QStringList args;
        int code;
        QString out;
    } cases[] = {
        {{pc, top, videoListing}, 1, fault},
        {{pc, top, steps, QStringLiteral("5"), videoListing}, 1, fault},
        {{entryFFFFFFFF}, 1, fault},
        {{pc, top, runTo, top, videoListing}, 0, reached},
        {{runTo, top, steps, QStringLiteral("5"), entryFFFFFFFF}, 0, reached},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const Result r = run(c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.out, c.out);
    }
}

// Rows that the listing rules read in a way their writer may not have meant
// load as the rules say, with a warning that names their lines.
TEST(Warnings, RowsReadInASurprisingWay) {
    const QByteArray head = "Disassembly of section .text:\n\n";
    const QString prefix = QStringLiteral("tarnwick-run: warning: line ");
    const QString notHex = QStringLiteral(
        "as the listing rules read a field that is not hex (a digit pair that is not hex counts "
        "as 00): ");
    const QString noColon = QStringLiteral(
        "as the listing rules read an address without its colon (its last character dropped): ");
    QByteArray many = head;
    for (int i = 0; i < 12; ++i)
        many += "q:\t00000013\tnop\n";
    const struct {
        const char *name;
        QByteArray listing;
        QString err;
    } cases[] = {
        {"q: at address 0", head + "q:\t00100073\tebreak\n",
         prefix + QStringLiteral("3 loads as an instruction at 00000000, ") + notHex +
             QStringLiteral("q: 00100073 ebreak\n")},
        {"no colon", head + "40 00100073 ebreak\n",
         prefix + QStringLiteral("3 loads as an instruction at 00000004, ") + noColon +
             QStringLiteral("40 00100073 ebreak\n")},
        {"word not hex", head + "0: 0010007g ebreak\n",
         prefix + QStringLiteral("3 loads as an instruction at 00000000, ") + notHex +
             QStringLiteral("0: 0010007g ebreak\n")},
        {"more than ten", many, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Result r =
            run({QStringLiteral("--steps"), QStringLiteral("0"), QStringLiteral("-")}, c.listing);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, QStringLiteral("stop: steps\nexecuted: 0\n"));
        if (!c.err.isEmpty()) {
            EXPECT_EQ(r.err, c.err);
            continue;
        }
        const QStringList err = lines(r.err);
        ASSERT_EQ(err.size(), 11);
        EXPECT_TRUE(err[9].startsWith(prefix + QStringLiteral("12 loads")));
        EXPECT_EQ(err[10], QStringLiteral("tarnwick-run: warning: 2 more such line(s)"));
    }
}

// A listing load that leaves something out says so on standard error, once a
// load, and runs exactly as without the warning.
TEST(Warnings, ListingsThatLeaveThingsOut) {
    const QString prefix = QStringLiteral("tarnwick-run: warning: ");
    const QString noHeading =
        prefix +
        QStringLiteral(
            "No \"Disassembly of section .text:\" line: the program loaded is empty, without an "
            "instruction. Give the output of objdump -d, or the program's ELF file. For assembly "
            "source, name it .s or .asm, or pass --asm.\n");
    const QString compressed =
        prefix +
        QStringLiteral(
            "%1 compressed (16-bit) instruction(s) were not loaded: rebuild with -march=rv32im, "
            "without the C extension.\n");
    const QString data =
        prefix +
        QStringLiteral(
            "%1 line(s) of data in %2 were not loaded: a listing carries only .text. Load the "
            "program's ELF file to have its data.\n");
    const QByteArray head = "Disassembly of section .text:\n\n00000000 <_start>:\n";
    const QByteArray text = "   0:\t00c00093          \tli\tra,12\n";
    const QByteArray rvc = "   4:\t4501                \tli\ta0,0\n"
                           "   6:\t4581                \tli\ta1,0\n";
    const QByteArray dataSections = "\nDisassembly of section .rodata:\n\n00000040 <s>:\n"
                                    "  40:\t6c6c6568          \t.word\t0x6c6c6568\n"
                                    "\nDisassembly of section .data:\n\n00001000 <g>:\n"
                                    "    1000:\t00000003          \t.word\t0x00000003\n"
                                    "    1004:\t00000000          \t.word\t0x00000000\n"
                                    "    1008:\t00000007          \t.word\t0x00000007\n";
    // One instruction loads, and the run goes off the end of the text after it.
    const QString ranOff =
        QStringLiteral("stop: error: Segmentation fault\ndetail: pc 00000004 is outside the "
                       "text segment 00000000-00000004\nexecuted: 1\n");
    // Without the heading nothing loads, and nothing runs.
    const QString nothing =
        noHeading + prefix.chopped(9) + "- holds no instructions: nothing to run\n";
    const struct {
        const char *name;
        QByteArray listing;
        QString err;
        QString out;
    } cases[] = {
        {"clean", head + text, {}, ranOff},
        {"no heading", text, nothing, {}},
        {"empty heading", "Disassembly of section .text\n" + text, nothing, {}},
        {"compressed", head + text + rvc, compressed.arg(2), ranOff},
        {"data", head + text + dataSections, data.arg(3).arg(QStringLiteral(".rodata, .data")),
         ranOff},
        {"zero data only",
         head + text +
             "\nDisassembly of section .bss:\n\n00001000 <b>:\n"
             "    1000:\t00000000          \t.word\t0x00000000\n",
         {},
         ranOff},
        {"compressed and data", head + text + rvc + dataSections,
         compressed.arg(2) + data.arg(3).arg(QStringLiteral(".rodata, .data")), ranOff},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = run({QStringLiteral("-")}, c.listing);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.code, c.out.isEmpty() ? 2 : 1);
    }
}

// --disassemble: an ELF file's listing as objdump -d prints it (the committed
// .dis files are objdump's); a listing as it is; without input, the sample.
TEST(Disassemble, PrintsTheListingAndExits) {
    for (const char *name : {"trace", "data"}) {
        SCOPED_TRACE(name);
        const Result r = run(
            {QStringLiteral("--disassemble"), QString::fromLatin1(name) + QStringLiteral(".elf")},
            {}, elfDir);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.err, QString());
        EXPECT_EQ(r.out, QString::fromUtf8(readAll(elfDir + u'/' + QString::fromLatin1(name) +
                                                   QStringLiteral(".dis"))));
    }
    Result r = run({QStringLiteral("--disassemble"), QStringLiteral("-")}, smallListing);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, QString::fromUtf8(smallListing));
    // Nothing runs: a run option changes nothing.
    r = run({QStringLiteral("--disassemble"), QStringLiteral("--regs"), QStringLiteral("--trace"),
             QStringLiteral("-"), QStringLiteral("--mem-size"), dataElfMemory, dataElf});
    EXPECT_EQ(r.out, QString::fromUtf8(readAll(elfDir + QStringLiteral("/data.dis")))
                         .replace(QStringLiteral("data.elf:"), dataElf + u':'));
    const Result sample = run({QStringLiteral("--sample")});
    r = run({QStringLiteral("--disassemble")});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, sample.out);
}

// The committed ELF files are what build.sh makes of their sources.
TEST(Disassemble, CommittedElfFilesRebuild) {
    for (const char *tool : {"bash", "riscv64-unknown-elf-gcc", "riscv64-unknown-elf-objdump"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    QTemporaryDir dir;
    QProcess build;
    build.start(QStringLiteral("bash"), {elfDir + QStringLiteral("/build.sh"), dir.path()});
    ASSERT_TRUE(build.waitForFinished(120000));
    ASSERT_EQ(build.exitCode(), 0) << build.readAllStandardError().toStdString();
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    EXPECT_EQ(files.size(), 8);
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(readAll(dir.filePath(name)) == readAll(elfDir + u'/' + name));
    }
}

TEST(Runner, SampleIsPrintedAndRunByDefault) {
    const Result listing = run({QStringLiteral("--sample")});
    EXPECT_EQ(listing.code, 0);
    EXPECT_TRUE(listing.out.contains(QStringLiteral("Disassembly of section .text:")));
    const Result piped =
        run({QStringLiteral("--steps"), QStringLiteral("500"), QStringLiteral("-")},
            listing.out.toUtf8());
    const Result builtIn = run({QStringLiteral("--steps"), QStringLiteral("500")});
    EXPECT_EQ(piped.out, builtIn.out);
    EXPECT_EQ(builtIn.code, piped.code);
}

// What a user may type or paste, end to end: each case fails cleanly with a
// message, or runs, and never crashes.
TEST(Runner, BadInput) {
    QByteArray binary(4096, 0);
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char((i * 7919 + 13) % 256);
    QByteArray tabMangled = smallListing;
    tabMangled.replace("\t", "  \t \t");
    QByteArray crlf = smallListing;
    crlf.replace("\n", "\r\n");
    QByteArray huge = "Disassembly of section .text:\n";
    for (int i = 0; i < 1000000; ++i)
        huge += (i & 1) ? "  4:\t00000013          \tnop\n" : "\n";
    const QByteArray head = "Disassembly of section .text:\n";

    const struct {
        const char *name;
        QStringList args;
        QByteArray input;
        int code;
        const char *text; // expected in stdout (code 0 and 1) or stderr (code 2)
    } cases[] = {
        {"memory size 0",
         {QStringLiteral("--mem-size"), QStringLiteral("0")},
         head,
         2,
         "Program not loaded"},
        // Nothing to run is no run: it would end in a fault at once.
        {"heading only",
         {QStringLiteral("--mem-size"), QStringLiteral("1")},
         head,
         2,
         "- holds no instructions: nothing to run"},
        {"blank assembly",
         {QStringLiteral("--asm")},
         " \n\t\n",
         2,
         "- holds no instructions: nothing to run"},
        {"cut in the ELF magic",
         {},
         "\x7f"
         "EL",
         2,
         "-: ELF identification truncated"},
        // Bare CRs end lines in assembly as in a listing.
        {"bare-CR assembly",
         {QStringLiteral("--asm"), QStringLiteral("--steps"), QStringLiteral("2"),
          QStringLiteral("--regs")},
         "_start:\rli a0,7\rli a1,8\r",
         0,
         "a1 00000008"},
        {"memory size 7FFFFFFF",
         {QStringLiteral("--mem-size"), QStringLiteral("7FFFFFFF"), QStringLiteral("--regs")},
         smallListing,
         1,
         "Illegal instruction at PC 12 (00000000)"},
        // The size is a signed 32-bit count: more is none the host could lack.
        {"memory size 80000000",
         {QStringLiteral("--mem-size"), QStringLiteral("80000000")},
         smallListing,
         2,
         "tarnwick-run: --mem-size 80000000 is more than the largest memory, 7FFFFFFF bytes (the "
         "size is a signed 32-bit count)\nTry 'tarnwick-run --help'.\n"},
        {"memory size FFFFFFFF",
         {QStringLiteral("--mem-size"), QStringLiteral("0xFFFFFFFF")},
         smallListing,
         2,
         "--mem-size 0xFFFFFFFF is more than the largest memory, 7FFFFFFF bytes"},
        {"binary junk", {}, binary, 2, "holds binary data: expected an objdump -d listing"},
        {"CRLF listing", {}, crlf, 1, "Illegal instruction at PC 12 (00000000)"},
        {"tab-mangled listing", {}, tabMangled, 1, "Illegal instruction at PC 12 (00000000)"},
        {"address of 9 digits",
         {},
         head + "123456789:\t00000013\tnop\tx\n",
         2,
         "load failed: Value overflow at line 2: 123456789: 00000013 nop x\n"},
        {"address of 10 digits",
         {},
         head + "\n100000000:\t00000013\tnop\tx\n",
         2,
         "load failed: Value overflow at line 3: 100000000: 00000013 nop x\n"},
        {"address of 17 digits",
         {},
         head + "00000000000000004:\t00000013\tnop\tx\n",
         2,
         "load failed: Value overflow at line 2: 00000000000000004: 00000013 nop x\n"},
        {"8-digit address beyond memory",
         {},
         head + "fffffffc:\t00000013\tnop\tx\n",
         2,
         "Instruction at FFFFFFFC lies outside memory (size 00002000)"},
        {"one million lines",
         {QStringLiteral("--steps"), QStringLiteral("1")},
         huge,
         1,
         "stop: error: Illegal instruction at PC 0 (00000000)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = run(c.args + QStringList{QStringLiteral("-")}, c.input);
        EXPECT_EQ(r.code, c.code) << r.out.toStdString() << r.err.toStdString();
        const QString &where = c.code == 2 ? r.err : r.out;
        EXPECT_TRUE(where.contains(QString::fromLatin1(c.text))) << where.toStdString();
    }
}

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The program's console: its output on standard output and error, its input
// from standard input, the runner's own lines after it or in --report's file.
TEST(Calls, ConsoleReportAndConventions) {
    const QByteArray echo = "_start: li a7, 5\n ecall\n addi a0, a0, 1\n li a7, 1\n ecall\n"
                            " la a0, msg\n li a7, 4\n ecall\n"
                            " li a0, 2\n la a1, err\n li a2, 3\n li a7, 64\n ecall\n"
                            " li a0, 4\n li a7, 93\n ecall\n"
                            ".data\nmsg: .string \" done\"\nerr: .ascii \"oh\\n\"\n";
    QTemporaryDir dir;
    const QString program = writeFile(dir, QStringLiteral("echo.s"), echo);
    const QString report = dir.filePath(QStringLiteral("report.txt"));
    Result r = run({QStringLiteral("--report"), report, program}, "41\n");
    EXPECT_EQ(r.out, QStringLiteral("42 done"));
    EXPECT_EQ(r.err, QStringLiteral("oh\n"));
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(QString::fromUtf8(readAll(report)), QStringLiteral("stop: exit 4\nexecuted: 18\n"));
    // Without --report the runner's lines follow, on a line of their own.
    r = run({program}, "1\n");
    EXPECT_EQ(r.out, QStringLiteral("2 done\nstop: exit 4\nexecuted: 18\n"));
    // Input that ends early.
    r = run({program}, "");
    EXPECT_EQ(r.out, QStringLiteral("stop: error: Read integer: end of input\n"
                                    "detail: ecall at 00000004 (a7 = 5, read integer): no input "
                                    "was left to read\nexecuted: 1\n"));
    EXPECT_EQ(r.code, 1);
    // Under "none" the calls do nothing and the program runs off its end.
    r = run({QStringLiteral("--ecalls"), QStringLiteral("none"), program}, "1\n");
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("stop: error: Segmentation fault\n")));
    // A report that cannot be written, and a convention that does not exist.
    r = run({QStringLiteral("--report"), dir.path(), program}, "1\n");
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("tarnwick-run: cannot write the report to ")));
    r = run({QStringLiteral("--ecalls"), QStringLiteral("mips"), program});
    EXPECT_EQ(r.err,
              usage(QStringLiteral("--ecalls takes standard, rars, venus or none, not 'mips'")));
    r = run({QStringLiteral("--seed"), QStringLiteral("-1"), program});
    EXPECT_EQ(r.err, usage(QStringLiteral("--seed takes a decimal number, not '-1'")));
}

// The dialect by itself or with the convention; RARS' program ends past its
// last instruction with status 0, where GNU as's faults.
TEST(Calls, DialectsWithTheConvention) {
    QTemporaryDir dir;
    const QString rars = writeFile(dir, QStringLiteral("rars.s"),
                                   ".eqv PRINT_INT 1\n.macro print(%r)\n li a7 PRINT_INT\n"
                                   " mv a0 %r\n ecall\n.end_macro\n"
                                   "f: li t0 6\n print(t0)\nmain: li t0 7\n print(t0)\n");
    const QString venus =
        writeFile(dir, QStringLiteral("venus.s"), "addi a0 x0 1\naddi a1 x0 5\necall\n");
    const QString exit0 = QStringLiteral("stop: exit 0\nexecuted: 8\n");
    const QString d = QStringLiteral("--dialect"), e = QStringLiteral("--ecalls");
    for (const QStringList &args :
         {QStringList{d, QStringLiteral("rars"), rars},
          QStringList{e, QStringLiteral("rars"), rars},
          QStringList{e, QStringLiteral("standard"), d, QStringLiteral("rars"), rars}}) {
        const Result r = run(args);
        EXPECT_EQ(r.out, QStringLiteral("67\n") + exit0) << args.join(u' ').toStdString();
        EXPECT_EQ(r.code, 0);
    }
    // GNU as's dialect by default, and where --dialect says so over --ecalls.
    const QString refused = QStringLiteral(" Error: expected comma after \"PRINT_INT\"\n");
    for (const QStringList &args :
         {QStringList{rars}, QStringList{e, QStringLiteral("standard"), rars},
          QStringList{e, QStringLiteral("rars"), d, QStringLiteral("gnu"), rars}}) {
        const Result r = run(args);
        EXPECT_TRUE(r.err.startsWith(rars + QStringLiteral(":1:") + refused))
            << r.err.toStdString();
        EXPECT_EQ(r.code, 2);
    }
    // --ecalls venus reads Venus' operands; its program runs off its end.
    Result r = run({e, QStringLiteral("venus"), venus});
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("5\nstop: error: Segmentation fault\n")))
        << r.out.toStdString();
    // --dialect venus alone keeps the standard calls.
    r = run({d, QStringLiteral("venus"), venus});
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("stop: error: Unknown environment call 0 in a7")))
        << r.out.toStdString();
    r = run({e, QStringLiteral("venus"), d, QStringLiteral("gnu"), venus});
    EXPECT_EQ(r.code, 2);
    r = run({d, QStringLiteral("mips"), venus});
    EXPECT_EQ(r.err, usage(QStringLiteral("--dialect takes gnu, rars or venus, not 'mips'")));
    EXPECT_EQ(r.code, 2);
}

TEST(Calls, EbreakVenusAndSeed) {
    QTemporaryDir dir;
    Result r = run({QStringLiteral("--asm"), QStringLiteral("-")}, "_start: nop\n ebreak\n nop\n");
    EXPECT_EQ(r.out, QStringLiteral("stop: ebreak at 00000004\nexecuted: 2\n"));
    EXPECT_EQ(r.code, 0);
    const QByteArray venus =
        "_start: li a0, 1\n li a1, 17\n ecall\n li a0, 17\n li a1, 6\n ecall\n";
    r = run({QStringLiteral("--ecalls"), QStringLiteral("venus"), QStringLiteral("--asm"),
             QStringLiteral("-")},
            venus);
    EXPECT_EQ(r.out, QStringLiteral("17\nstop: exit 6\nexecuted: 6\n"));
    EXPECT_EQ(r.code, 6);
    // The standard convention reads a7 = 0: not a call, and a hint.
    r = run({QStringLiteral("--asm"), QStringLiteral("-")}, venus);
    EXPECT_TRUE(r.out.contains(QStringLiteral("try the Venus convention"))) << r.out.toStdString();
    // Random numbers repeat for a seed.
    const QString dice = writeFile(dir, QStringLiteral("dice.s"),
                                   "_start: li s0, 5\nloop: li a1, 6\n li a7, 42\n ecall\n"
                                   " li a7, 1\n ecall\n addi s0, s0, -1\n bnez s0, loop\n"
                                   " li a7, 10\n ecall\n");
    const Result one = run({QStringLiteral("--seed"), QStringLiteral("3"), dice});
    EXPECT_EQ(one.out, run({QStringLiteral("--seed"), QStringLiteral("3"), dice}).out);
    EXPECT_NE(one.out, run({QStringLiteral("--seed"), QStringLiteral("4"), dice}).out);
}

// Output to a reader that has gone: a clear message, no death by SIGPIPE.
TEST(Calls, OutputToAClosedPipe) {
    QTemporaryDir dir;
    const QString program =
        writeFile(dir, QStringLiteral("yes.s"),
                  "_start: la a1, line\nloop: li a0, 1\n li a2, 2\n"
                  " li a7, 64\n ecall\n j loop\n.data\nline: .ascii \"y\\n\"\n");
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("bash"),
            {QStringLiteral("-c"),
             QStringLiteral("'%1' '%2' | head -c 10 >/dev/null; echo \"${PIPESTATUS[0]}\" >&2")
                 .arg(QStringLiteral(TARNWICK_RUN), program)});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("tarnwick-run: cannot write to standard output: Broken "
                                            "pipe")))
        << err.toStdString();
    EXPECT_TRUE(err.endsWith(QStringLiteral("2\n"))) << err.toStdString();
}

// Standard output and error into one pipe keep the order of the writes.
TEST(Calls, OutputAndErrorInterleaveInOrder) {
    QTemporaryDir dir;
    const QString program =
        writeFile(dir, QStringLiteral("both.s"),
                  "_start: li s0, 3\nloop: li a0, 1\n la a1, out\n li a2, 2\n li a7, 64\n ecall\n"
                  " li a0, 2\n la a1, err\n li a2, 2\n ecall\n addi s0, s0, -1\n bnez s0, loop\n"
                  " li a7, 10\n ecall\n.data\nout: .ascii \"o\\n\"\nerr: .ascii \"e\\n\"\n");
    QProcess p;
    p.start(QStringLiteral("bash"),
            {QStringLiteral("-c"), QStringLiteral("'%1' --report /dev/null '%2' 2>&1 | cat")
                                       .arg(QStringLiteral(TARNWICK_RUN), program)});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), QStringLiteral("o\ne\no\ne\no\ne\n"));
}

// --watch: the run stops after the instruction (or call) that writes the
// range, even with the value it held, naming the writer and both values.
TEST(Watch, StopsAfterTheWritingInstruction) {
    const QString count = dataDir + QStringLiteral("/gdb/count.s");
    Result r =
        run({QStringLiteral("--watch"), QStringLiteral("1000"), QStringLiteral("--regs"), count});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.startsWith(
        QStringLiteral("stop: watch 00001000 written by 0000000C: 00000000 -> 00000001\n"
                       "executed: 4\n")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("\nt0 00000001\n")));
    // The upper half of the word: written, unchanged.
    r = run({QStringLiteral("--watch"), QStringLiteral("1002:2"), count});
    EXPECT_EQ(r.out, QStringLiteral("stop: watch 00001002 written by 0000000C: 0000 -> 0000\n"
                                    "executed: 4\n"));
    // Never written: the run ends as without it.
    r = run({QStringLiteral("--watch"), QStringLiteral("1010:10"), count});
    EXPECT_EQ(r.out, QStringLiteral("stop: exit 7\nexecuted: 25\n"));

    // A call's write into a watched symbol; a range longer than 8 bytes is
    // shown in memory order.
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("read.s"));
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("    .text\n_start:\n    li a0, 0\n    la a1, buf\n    li a2, 12\n"
               "    li a7, 63\n    ecall\n    li a7, 93\n    ecall\n"
               "    .data\nbuf: .space 12\n");
    file.close();
    r = run({QStringLiteral("--watch"), QStringLiteral("buf:C"), source}, QByteArray("ab\n"));
    EXPECT_TRUE(r.out.startsWith(
        QStringLiteral("stop: watch 00001000 written by 00000014: 000000000000000000000000 -> "
                       "61620A000000000000000000\nexecuted: 6\n")))
        << r.out.toStdString();

    const struct {
        const char *option, *value, *message;
    } bad[] = {
        {"--watch", "1000:0", "--watch takes ADDR or ADDR:LEN (LEN hex, not 0), not '1000:0'"},
        {"--watch", ":4", "--watch takes ADDR or ADDR:LEN (LEN hex, not 0), not ':4'"},
        {"--watch", "1000:zz", "--watch takes ADDR or ADDR:LEN (LEN hex, not 0), not '1000:zz'"},
        {"--watch", "1ffe:4", "--watch 1ffe:4 reaches beyond memory (size 00002000)"},
        {"--gdb", "65536", "--gdb takes a port number, 0 to 65535, not '65536'"},
        {"--gdb", "x", "--gdb takes a port number, 0 to 65535, not 'x'"},
    };
    for (const auto &b : bad) {
        SCOPED_TRACE(b.value);
        r = run({QString::fromLatin1(b.option), QString::fromLatin1(b.value), count});
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, usage(QString::fromLatin1(b.message)));
    }
}
