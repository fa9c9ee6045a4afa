// tarnwick-run end to end: its output, its stop reasons and its exit codes.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Result {
    int code = -1;
    QString out, err;
};

Result run(const QStringList &args, const QByteArray &input = {}) {
    QProcess p;
    p.start(QStringLiteral(TARNWICK_RUN), args);
    if (!input.isNull()) p.write(input);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

const QString videoListing = QStringLiteral(TARNWICK_TEST_DATA "/video.lst");

// li ra,12; add sp,ra,ra; ebreak; then an illegal zero word.
const QByteArray smallListing = "x.elf:     file format elf32-littleriscv\n\n\n"
                                "Disassembly of section .text:\n\n"
                                "00000000 <_start>:\n"
                                "   0:\t00c00093          \tli\tra,12\n"
                                "   4:\t00108133          \tadd\tsp,ra,ra\n"
                                "   8:\t00100073          \tebreak\n"
                                "   c:\t00000000          \t.word\t0x00000000\n";

} // namespace

TEST(Runner, RunsUntilAnErrorAndPrintsRegisters) {
    const Result r = run({QStringLiteral("--regs"), QStringLiteral("-")}, smallListing);
    EXPECT_EQ(r.code, 1);
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2 + 33);
    EXPECT_EQ(lines[0], QStringLiteral("stop: error: Illegal instruction at PC 12 (00000000)"));
    EXPECT_EQ(lines[1], QStringLiteral("executed: 3"));
    EXPECT_EQ(lines[2], QStringLiteral("zero 00000000"));
    EXPECT_EQ(lines[3], QStringLiteral("ra 0000000C"));
    EXPECT_EQ(lines[4], QStringLiteral("sp 00000018"));
    EXPECT_EQ(lines[10], QStringLiteral("s0 00000000"));
    EXPECT_EQ(lines[33], QStringLiteral("t6 00000000"));
    EXPECT_EQ(lines[34], QStringLiteral("pc 0000000C"));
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

TEST(Runner, StepActionChecks) {
    // Running off the end: the window's own text-end check.
    Result r =
        run({QStringLiteral("--pc"), QStringLiteral("10"), QStringLiteral("-")}, smallListing);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, QStringLiteral("stop: error: Segmentation fault\nexecuted: 0\n"));
    // A small memory: the stack store faults in the core.
    const QByteArray push = "Disassembly of section .text:\n   0:\tfe112e23\tsw\tra,-4(sp)\n";
    r = run({QStringLiteral("--mem-size"), QStringLiteral("100"), QStringLiteral("-")}, push);
    EXPECT_EQ(r.out, QStringLiteral("stop: error: Segmentation fault\nexecuted: 0\n"));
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
    EXPECT_EQ(r.out, QStringLiteral("stop: error: Segmentation fault\nexecuted: 5\n"));
}

TEST(Runner, UsageAndLoadErrors) {
    QTemporaryDir dir;
    const QString overflow = dir.filePath(QStringLiteral("overflow.lst"));
    QFile f(overflow);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Disassembly of section .text:\n100000000:\t00000013\tnop\tx\n");
    f.close();
    const QString empty = dir.filePath(QStringLiteral("empty.lst"));
    QFile e(empty);
    ASSERT_TRUE(e.open(QIODevice::WriteOnly));
    e.close();
    const QString headingOnly = dir.filePath(QStringLiteral("heading.lst"));
    QFile h(headingOnly);
    ASSERT_TRUE(h.open(QIODevice::WriteOnly));
    h.write("Disassembly of section .text:\n");
    h.close();

    const struct {
        QStringList args;
        const char *err;
    } cases[] = {
        {{QStringLiteral("--bogus")}, "Unknown option 'bogus'"},
        {{QStringLiteral("--steps"), QStringLiteral("ten"), videoListing},
         "--steps takes a decimal count"},
        {{QStringLiteral("--steps"), QStringLiteral("-1"), videoListing},
         "--steps takes a decimal count"},
        {{QStringLiteral("--pc"), QStringLiteral("123456789"), videoListing},
         "--pc takes hex (an optional 0x and 1 to 8 hex digits), not '123456789'"},
        {{dir.filePath(QStringLiteral("missing.lst"))}, "cannot read"},
        {{overflow}, "load failed: Value overflow"},
        {{QStringLiteral("--mem-size"), QStringLiteral("80000000"), videoListing},
         "load failed: Cannot allocate memory of 80000000 bytes"},
        {{QStringLiteral("--mem-size"), QStringLiteral("10"), videoListing},
         "load failed: Instruction at 00000010 lies outside memory (size 00000010)"},
        {{QStringLiteral("--mem-size"), QStringLiteral("0"), headingOnly},
         "load failed: Program not loaded"},
        {{empty}, "is empty: expected an objdump -d listing, a RISC-V ELF executable or "
                  "assembly source"},
        {{videoListing, videoListing}, "at most one input file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const Result r = run(c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.err))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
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
        {"memory size 1",
         {QStringLiteral("--mem-size"), QStringLiteral("1")},
         head,
         1,
         "stop: error: Segmentation fault"},
        {"memory size 7FFFFFFF",
         {QStringLiteral("--mem-size"), QStringLiteral("7FFFFFFF"), QStringLiteral("--regs")},
         smallListing,
         1,
         "Illegal instruction at PC 12 (00000000)"},
        {"memory size 80000000",
         {QStringLiteral("--mem-size"), QStringLiteral("80000000")},
         smallListing,
         2,
         "load failed: Cannot allocate memory of 80000000 bytes"},
        {"memory size FFFFFFFF",
         {QStringLiteral("--mem-size"), QStringLiteral("FFFFFFFF")},
         smallListing,
         2,
         "load failed: Cannot allocate memory of FFFFFFFF bytes"},
        {"memory size with a pasted non-digit",
         {QStringLiteral("--mem-size"), QStringLiteral("2-00")},
         smallListing,
         2,
         "--mem-size takes hex"},
        {"binary junk", {}, binary, 2, "holds binary data: expected an objdump -d listing"},
        {"CRLF listing", {}, crlf, 1, "Illegal instruction at PC 12 (00000000)"},
        {"tab-mangled listing", {}, tabMangled, 1, "Illegal instruction at PC 12 (00000000)"},
        {"address of 9 digits", {}, head + "123456789:\t00000013\tnop\tx\n", 2, "Value overflow"},
        {"address of 10 digits", {}, head + "100000000:\t00000013\tnop\tx\n", 2, "Value overflow"},
        {"address of 17 digits",
         {},
         head + "00000000000000004:\t00000013\tnop\tx\n",
         2,
         "Value overflow"},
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
        {"non-hex pc", {QStringLiteral("--pc"), QStringLiteral("zz")}, smallListing, 2, "--pc takes hex"},
        {"run-to too long",
         {QStringLiteral("--run-to"), QStringLiteral("000000000")},
         smallListing,
         2,
         "--run-to takes a symbol of the program or hex"},
        {"empty steps",
         {QStringLiteral("--steps"), QString()},
         smallListing,
         2,
         "--steps takes a decimal count"},
        {"huge steps",
         {QStringLiteral("--steps"), QStringLiteral("99999999999999999999999")},
         smallListing,
         2,
         "--steps takes a decimal count"},
        {"negative steps",
         {QStringLiteral("--steps"), QStringLiteral("-5")},
         smallListing,
         2,
         "--steps takes a decimal count"},
        {"steps with junk",
         {QStringLiteral("--steps"), QStringLiteral("5x")},
         smallListing,
         2,
         "--steps takes a decimal count"},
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
