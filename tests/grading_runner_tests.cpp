// tarnwick-run --test end to end: its options, lines, exit statuses and
// results files; and --dump's START:END and words.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

// Lets gtest print a QString in failure messages as quoted UTF-8 text instead of as raw bytes.
void PrintTo(const QString &text, std::ostream *os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// The runner's exit status and both of its outputs; code stays -1 until a run fills it in.
struct Result {
    int code = -1;
    QString out, err;
};

// Runs the runner in workDir so relative paths in args resolve there. Standard input is closed at
// once, so a run never waits on it. A run that outlives 60 seconds is reported but still returns
// what it has.
Result run(const QStringList &args, const QString &workDir) {
    QProcess p;
    p.setWorkingDirectory(workDir);
    p.start(QStringLiteral(TARNWICK_RUN), args);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// mkpath creates missing parent folders, so nested paths such as class/ann/main.s can be written.
// A failed open ends only this helper, not the test.
void write(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened fails the check with its path and yields an empty array.
QByteArray read(const QString &path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// Exits with the word at `value`; `sum` and `after` bracket two words.
QByteArray program(int value) {
    // The data section starts at 00001000: sum holds value and the word 0x0A0B0C0D follows, so
    // after is 00001008. The text runs la (two instructions), lw, li and ecall, which is 5
    // executed instructions, and exits with a0 = value through call 93.
    return QByteArrayLiteral("        .data\nsum:    .word ") + QByteArray::number(value) +
           "\n        .word 0x0A0B0C0D\nafter:\n        .text\n_start: la t0, sum\n"
           "        lw a0, 0(t0)\n        li a7, 93\n        ecall\n";
}

// Two tests worth 3 points: exit counts 1 and word counts 2. A program exiting with 42 and holding
// 42 at sum scores 3/3.
const QByteArray tests = "[[test]]\nname = \"exit\"\nexit = 42\n"
                         "[[test]]\nname = \"word\"\nmemory = { sum = 42 }\npoints = 2\n";

// Each test gets a fresh temporary folder holding the test file and two programs that differ only
// in the value at sum.
class Class : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        write(path("t.toml"), tests);
        write(path("right.s"), program(42));
        write(path("wrong.s"), program(41));
    }
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    // The folder is the working directory, so the names in args stay relative to it.
    Result runHere(const QStringList &args) const { return run(args, dir.path()); }
    QTemporaryDir dir;
};

// Splits on spaces and drops empty parts, so no argument built here can contain a space.
QStringList words(const char *text) {
    return QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts);
}

} // namespace

// Every misuse ends with status 2, one message plus the hint on standard error, and nothing on
// standard output.
TEST_F(Class, UsageErrors) {
    const struct {
        const char *args, *message;
    } cases[] = {
        {"--jobs 2 right.s", "--jobs goes with --test"},
        {"--verbose right.s", "--verbose goes with --test"},
        {"--results r.json right.s", "--results goes with --test"},
        {"--test t.toml", "--test needs a program to test"},
        {"--test t.toml --steps 5 right.s",
         "--steps does not go with --test: the test file sets the run (ecalls, steps, mem-size, "
         "initial-registers)"},
        {"--test t.toml --dump sum:4 right.s",
         "--dump does not go with --test: the test file sets the run (ecalls, steps, mem-size, "
         "initial-registers)"},
        {"--test t.toml --jobs 0 right.s", "--jobs takes a count from 1 to 1024, not '0'"},
        {"--test t.toml --jobs x right.s", "--jobs takes a count from 1 to 1024, not 'x'"},
        {"--dump-format hex right.s", "--dump-format takes bytes or words, not 'hex'"},
        {"--dump sum:after --dump-format words --dump sum:5 right.s",
         "--dump sum:5: --dump-format words needs a length that is a multiple of 4, not 5"},
        {"--dump after:sum right.s", "--dump after:sum: the end 00001000 lies before the start "
                                     "00001008"},
        {"--dump sum:zz right.s",
         "--dump takes ADDR:LEN (LEN hex) or START:END (END a symbol of the program), not "
         "'sum:zz'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = runHere(words(c.args));
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, QStringLiteral("tarnwick-run: %1\nTry 'tarnwick-run --help'.\n")
                             .arg(QString::fromLatin1(c.message)));
        EXPECT_EQ(r.out, QString());
    }
}

// Every mistake, before anything runs: status 2, nothing on standard output.
TEST_F(Class, TestFileMistakes) {
    write(path("bad.toml"), "stpes = 1\n[[test]]\nname = \"a\"\nexit = \"x\"\n");
    const Result r = runHere(words("--test bad.toml right.s"));
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, QString());
    EXPECT_EQ(r.err, QStringLiteral(
                         "tarnwick-run: bad.toml:1: unknown key 'stpes' (a test file has ecalls, "
                         "steps, mem-size and [[test]] tables)\n"
                         "tarnwick-run: bad.toml:4: exit is an integer, not the text \"x\"\n"));
    // A test file that cannot be read gives its name and the system's reason.
    const Result missing = runHere(words("--test none.toml right.s"));
    EXPECT_EQ(missing.code, 2);
    EXPECT_EQ(
        missing.err,
        QStringLiteral("tarnwick-run: none.toml: cannot read it: No such file or directory\n"));
}

TEST_F(Class, OneProgram) {
    // right.s passes both tests (1 + 2 = 3) with status 0; wrong.s exits with 41 and stores 41, so
    // it fails both with status 1.
    Result r = runHere(words("--test t.toml right.s"));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, QStringLiteral("pass exit\npass word\nscore: 3/3\n"));
    r = runHere(words("--test t.toml wrong.s"));
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, QStringLiteral("fail exit: exit: expected 42, actual 41\n"
                                    "fail word: memory sum (00001000): expected 0000002A (42), "
                                    "actual 00000029 (41)\n"
                                    "score: 0/3\n"));
    // A program that does not assemble scores 0 with its first error.
    write(path("broken.s"), "_start: addi a0, a0\n nop q\n");
    // Assembly stops at the first error, and the results file carries that same text in its output
    // field.
    r = runHere(words("--test t.toml --results broken.json broken.s"));
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, QStringLiteral("error: broken.s:1: Error: illegal operands `addi a0,a0'\n"
                                    "score: 0/3\n"));
    EXPECT_TRUE(read(path("broken.json")).contains("\"output\": \"error: broken.s:1: Error"));
    // A symbol the program lacks is the test file's mistake: status 2, and
    // the results still say why the program scores 0.
    write(path("nosum.s"), "_start: li a0, 42\n li a7, 93\n ecall\n");
    r = runHere(words("--test t.toml --results nosum.json nosum.s"));
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, QStringLiteral("error: t.toml:6: memory: 'sum' is neither a symbol of nosum.s "
                                    "nor a hex address\nscore: 0/3\n"));
    EXPECT_TRUE(read(path("nosum.json")).contains("\"score\": 0"));
    // Results that cannot be written: status 2, saying where and why.
    r = runHere(words("--test t.toml --results nowhere/r.json right.s"));
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, QStringLiteral("tarnwick-run: cannot write the results to nowhere/r.json: No "
                                    "such file or directory\n"));
}

// Several programs: a line each in the order given, whatever the jobs;
// a results folder with one file per program, named after its path below
// the folder they share, and the CSV.
TEST_F(Class, SeveralPrograms) {
    // The three programs share the folder class, so their results land as out/ann/main.s.json,
    // out/bo/main.s.json and out/cy.s.json. cy.s does not assemble.
    write(path("class/ann/main.s"), program(42));
    write(path("class/bo/main.s"), program(7));
    write(path("class/cy.s"), "nothing here");
    const QString lines = QStringLiteral("class/ann/main.s: 3/3\n"
                                         "class/bo/main.s: 0/3\n"
                                         "class/cy.s: 0/3 error: class/cy.s:1: Error: "
                                         "unrecognized opcode `nothing here'\n");
    // Seven jobs is more than the three programs; the lines and the CSV must come out the same for
    // every count.
    for (const char *jobs : {"1", "2", "7"}) {
        SCOPED_TRACE(jobs);
        const Result r = runHere(QStringList{
            QStringLiteral("--test"), QStringLiteral("t.toml"), QStringLiteral("--jobs"),
            QString::fromLatin1(jobs), QStringLiteral("--results"), QStringLiteral("out"),
            QStringLiteral("class/ann/main.s"), QStringLiteral("class/bo/main.s"),
            QStringLiteral("class/cy.s")});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, lines);
        EXPECT_TRUE(QFile::exists(path("out/ann/main.s.json")));
        EXPECT_TRUE(QFile::exists(path("out/bo/main.s.json")));
        EXPECT_TRUE(QFile::exists(path("out/cy.s.json")));
        // One column per test holds the points that test earned: ann gets 1 and 2, while bo,
        // exiting with 7, gets 0 and 0.
        const QByteArray csv = read(path("out/summary.csv"));
        EXPECT_EQ(csv, "program,score,max_score,exit,word,error\n"
                       "class/ann/main.s,3,3,1,2,\n"
                       "class/bo/main.s,0,3,0,0,\n"
                       "class/cy.s,0,3,0,0,class/cy.s:1: Error: unrecognized opcode `nothing "
                       "here'\n");
    }
    // Verbose gives each program its score line followed by its tests indented, with no overall
    // score line.
    const Result verbose = runHere(words("--test t.toml --verbose right.s wrong.s"));
    EXPECT_EQ(verbose.out, QStringLiteral("right.s: 3/3\n  pass exit\n  pass word\n"
                                          "wrong.s: 0/3\n"
                                          "  fail exit: exit: expected 42, actual 41\n"
                                          "  fail word: memory sum (00001000): expected 0000002A "
                                          "(42), actual 00000029 (41)\n"));
    // An existing file cannot serve as the results folder that several programs need.
    write(path("file.json"), "x");
    const Result intoFile = runHere(words("--test t.toml --results file.json right.s wrong.s"));
    EXPECT_EQ(intoFile.code, 2);
    EXPECT_EQ(intoFile.err, QStringLiteral("tarnwick-run: --results file.json: with several "
                                           "programs it names a folder, and this is a file\n"));
}

// START:END when the part after the colon is a symbol; ADDR:LEN as before;
// words as the architecture tests' signatures are written.
TEST_F(Class, DumpRanges) {
    // sum:8 reads 8 as a hex length, and 1000:after takes a hex start with a symbol end; all three
    // cover 00001000 up to 00001008. In words each 4 bytes are read little-endian, so 2A 00 00 00
    // prints as 0000002a, and after:after is an empty range that prints nothing.
    const struct {
        const char *args, *dump;
    } cases[] = {
        {"--dump sum:after", "00001000: 2A 00 00 00 0D 0C 0B 0A-                        ; "
                             "*.......\n"},
        {"--dump sum:8", "00001000: 2A 00 00 00 0D 0C 0B 0A-                        ; *.......\n"},
        {"--dump 1000:after", "00001000: 2A 00 00 00 0D 0C 0B 0A-                        ; "
                              "*.......\n"},
        {"--dump sum:after --dump-format words", "0000002a\n0a0b0c0d\n"},
        {"--dump sum:4 --dump-format words", "0000002a\n"},
        {"--dump after:after --dump-format words", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = runHere(words(c.args) << QStringLiteral("right.s"));
        // right.s exits with 42 after its 5 instructions, so the status is 42 and the stop lines
        // come before the dump.
        EXPECT_EQ(r.code, 42) << r.err.toStdString();
        EXPECT_EQ(r.out,
                  QStringLiteral("stop: exit 42\nexecuted: 5\n") + QString::fromLatin1(c.dump));
    }
}
