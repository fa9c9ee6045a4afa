// The grading library: the test file's format (every key, every mistake
// with its message), each kind of expectation passing and failing, and the
// results' texts.
#include "ClassRun.h"
#include "Grader.h"
#include "Report.h"
#include "TestFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace grading;

namespace {

std::vector<std::string> errorsOf(const std::string &toml) {
    std::vector<std::string> texts;
    for (const FileError &e : parseTestFile(toml, "t.toml").errors)
        texts.push_back(e.text());
    return texts;
}

const std::string oneTest = "\n[[test]]\nname = \"a\"\n";

} // namespace

TEST(TestFile, EveryKeyIsRead) {
    const ReadResult r = parseTestFile(R"(ecalls = "venus"
steps = 5000
mem-size = "0x10000"

[[test]]
name = "all"
points = 2.5
input = "1 2\n"
output = "3\n"
output-match = "trim"
exit = -1
registers = { a0 = 3, x5 = 0xFFFFFFFF, fp = "buf" }
memory = { result = 42, "1000" = "text", buf = -2147483648 }
initial-registers = { sp = 0x8000, a1 = "buf" }
steps = 10
hidden = true

[[test]]
name = "defaults"
)",
                                       "t.toml");
    ASSERT_TRUE(r.ok()) << r.errors.front().text();
    const TestFile &f = r.file;
    EXPECT_EQ(f.ecalls, env::Convention::Venus);
    EXPECT_EQ(f.steps, 5000u);
    EXPECT_EQ(f.memorySize, 0x10000);
    ASSERT_EQ(f.tests.size(), 2u);
    const grading::Test &t = f.tests[0];
    EXPECT_EQ(t.name, "all");
    EXPECT_EQ(t.line, 5);
    EXPECT_EQ(t.points, 2.5);
    EXPECT_EQ(t.input, "1 2\n");
    EXPECT_EQ(t.output, "3\n");
    EXPECT_EQ(t.outputMatch, OutputMatch::Trim);
    EXPECT_EQ(t.exit, -1);
    ASSERT_EQ(t.registers.size(), 3u);
    EXPECT_EQ(t.registers[0].reg, 10);
    EXPECT_EQ(t.registers[0].value.number, 3);
    EXPECT_EQ(t.registers[1].reg, 5);
    EXPECT_EQ(t.registers[1].value.number, 0xFFFFFFFF);
    EXPECT_EQ(t.registers[2].reg, 8);
    EXPECT_TRUE(t.registers[2].value.isText);
    EXPECT_EQ(t.registers[2].value.text, "buf");
    ASSERT_EQ(t.memory.size(), 3u);
    EXPECT_EQ(t.memory[0].where, "result");
    EXPECT_EQ(t.memory[0].value.number, 42);
    EXPECT_EQ(t.memory[1].where, "1000");
    EXPECT_EQ(t.memory[1].value.text, "text");
    EXPECT_EQ(t.memory[2].value.number, -2147483648);
    ASSERT_EQ(t.initialRegisters.size(), 2u);
    EXPECT_EQ(t.initialRegisters[0].reg, 2);
    EXPECT_EQ(t.initialRegisters[1].value.text, "buf");
    EXPECT_EQ(t.steps, 10u);
    EXPECT_TRUE(t.hidden);
    EXPECT_EQ(f.stepsOf(t), 10u);
    EXPECT_EQ(f.maxScore(), 3.5);

    const grading::Test &d = f.tests[1];
    EXPECT_EQ(d.points, 1);
    EXPECT_EQ(d.input, "");
    EXPECT_FALSE(d.output);
    EXPECT_FALSE(d.exit);
    EXPECT_FALSE(d.hidden);
    EXPECT_EQ(f.stepsOf(d), 5000u);
    EXPECT_EQ(parseTestFile(oneTest, "t.toml").file.stepsOf(d), defaultSteps);
    EXPECT_EQ(parseTestFile(oneTest, "t.toml").file.ecalls, env::Convention::Standard);
    EXPECT_FALSE(parseTestFile(oneTest, "t.toml").file.memorySize);
}

// Each mistake, with its file, line and message; every one is reported.
TEST(TestFile, EveryMistakeWithItsMessage) {
    const std::string regs = "(zero, ra, sp, gp, tp, t0-t6, s0-s11, a0-a7, fp, or x0 to x31)";
    const struct {
        std::string toml;
        std::vector<std::string> errors;
    } cases[] = {
        {"x = 1" + oneTest,
         {"t.toml:1: unknown key 'x' (a test file has ecalls, steps, mem-size and [[test]] "
          "tables)"}},
        {"ecalls = \"rars\"" + oneTest,
         {"t.toml:1: ecalls is \"standard\", \"venus\" or \"none\", not \"rars\""}},
        {"ecalls = 1" + oneTest,
         {"t.toml:1: ecalls is \"standard\", \"venus\" or \"none\", not the integer 1"}},
        {"steps = -1" + oneTest,
         {"t.toml:1: steps is a count of instructions, 0 or more, not the integer -1"}},
        {"steps = \"10\"" + oneTest,
         {"t.toml:1: steps is a count of instructions, 0 or more, not the text \"10\""}},
        {"steps = 1.5" + oneTest,
         {"t.toml:1: steps is a count of instructions, 0 or more, not a fractional number"}},
        {"mem-size = 2000" + oneTest,
         {"t.toml:1: mem-size is hex text, as the runner's --mem-size takes it (such as "
          "\"10000\"), not the integer 2000"}},
        {"mem-size = \"2k\"" + oneTest,
         {"t.toml:1: mem-size is hex text, as the runner's --mem-size takes it (such as "
          "\"10000\"), not the text \"2k\""}},
        {"mem-size = \"80000000\"" + oneTest,
         {"t.toml:1: mem-size \"80000000\" is more than the largest memory, 7FFFFFFF bytes (the "
          "size is a signed 32-bit count)"}},
        {"steps = 1", {"t.toml: the file has no [[test]] table: nothing to run"}},
        {"test = 5", {"t.toml:1: test is a list of tables: write each test as a [[test]] table"}},
        {"[[test]]\npoints = 1", {"t.toml:1: a test without a name"}},
        {"[[test]]\nname = \"\"", {"t.toml:2: a test's name is empty"}},
        {"[[test]]\nname = \"a\\nb\"",
         {"t.toml:2: a test's name is one line of text, without control characters"}},
        {"[[test]]\nname = 3", {"t.toml:2: name is a text, not the integer 3"}},
        {"[[test]]\nname = \"a\"\n[[test]]\nname = \"a\"",
         {"t.toml:3: a second test named 'a' (the first is at line 1)"}},
        {oneTest + "outptu = \"x\"",
         {"t.toml:4: unknown key 'outptu' in a test (a test has name, points, input, output, "
          "output-match, exit, registers, memory, initial-registers, steps, hidden)"}},
        {oneTest + "points = -1", {"t.toml:4: points is a number, 0 or more, not the integer -1"}},
        {oneTest + "points = \"2\"",
         {"t.toml:4: points is a number, 0 or more, not the text \"2\""}},
        {oneTest + "input = 5", {"t.toml:4: input is a text, not the integer 5"}},
        {oneTest + "output = [1]", {"t.toml:4: output is a text, not a list"}},
        {oneTest + "output = \"x\"\noutput-match = \"fuzzy\"",
         {"t.toml:5: output-match is \"exact\", \"trim\" or \"regex\", not the text \"fuzzy\""}},
        {oneTest + "output-match = \"trim\"", {"t.toml:4: output-match without output"}},
        {oneTest + "output = \"(a\"\noutput-match = \"regex\"",
         {"t.toml:4: output: bad regular expression at character 2: missing closing parenthesis"}},
        {oneTest + "exit = 4294967296",
         {"t.toml:4: exit 4294967296 is out of range: a 32-bit status"}},
        {oneTest + "exit = \"0\"", {"t.toml:4: exit is an integer, not the text \"0\""}},
        {oneTest + "registers = { t7 = 1 }",
         {"t.toml:4: registers: 't7' is not a register " + regs}},
        {oneTest + "registers = { x32 = 1, x05 = 2, X1 = 3 }",
         {"t.toml:4: registers: 'x32' is not a register " + regs,
          "t.toml:4: registers: 'x05' is not a register " + regs,
          "t.toml:4: registers: 'X1' is not a register " + regs}},
        {oneTest + "registers = { a0 = true }",
         {"t.toml:4: registers a0 is an integer or a symbol's name, not true"}},
        {oneTest + "registers = { a0 = 4294967296 }",
         {"t.toml:4: registers a0: 4294967296 is out of range: a 32-bit value, -2147483648 to "
          "4294967295"}},
        {oneTest + "registers = 5",
         {"t.toml:4: registers is a table of registers and values, not the integer 5"}},
        {oneTest + "initial-registers = { zero = 1 }",
         {"t.toml:4: initial-registers: zero is always 0 and cannot be set"}},
        {oneTest + "initial-registers = { a0 = -2147483649 }",
         {"t.toml:4: initial-registers a0: -2147483649 is out of range: a 32-bit value, "
          "-2147483648 to 4294967295"}},
        {oneTest + "memory = { x = true }",
         {"t.toml:4: memory x is an integer (a 32-bit word) or a text (a NUL-terminated string), "
          "not true"}},
        {oneTest + "memory = { x = \"a\\u0000b\" }",
         {"t.toml:4: memory x: a string in memory ends at its NUL; this text holds one"}},
        {oneTest + "memory = { x = 0x100000000 }",
         {"t.toml:4: memory x: 4294967296 is out of range: a 32-bit value, -2147483648 to "
          "4294967295"}},
        {oneTest + "memory = 5",
         {"t.toml:4: memory is a table of symbols or hex addresses and values, not the integer 5"}},
        {oneTest + "steps = -5",
         {"t.toml:4: steps is a count of instructions, 0 or more, not the integer -5"}},
        {oneTest + "hidden = \"yes\"", {"t.toml:4: hidden is true or false, not the text \"yes\""}},
        // Several at once, in the file's order.
        {"zz = 1\nsteps = -1\n[[test]]\nname = \"a\"\nexit = \"x\"\nhidden = 1\n",
         {"t.toml:1: unknown key 'zz' (a test file has ecalls, steps, mem-size and [[test]] "
          "tables)",
          "t.toml:2: steps is a count of instructions, 0 or more, not the integer -1",
          "t.toml:5: exit is an integer, not the text \"x\"",
          "t.toml:6: hidden is true or false, not the integer 1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.toml);
        EXPECT_EQ(errorsOf(c.toml), c.errors);
    }
}

TEST(TestFile, TheFileBesideAProgram) {
    EXPECT_EQ(testFileBeside("sum.s"), "sum.tests.toml");
    EXPECT_EQ(testFileBeside("/a/b.c/sum.elf"), "/a/b.c/sum.tests.toml");
    EXPECT_EQ(testFileBeside("/a/b.c/sum"), "/a/b.c/sum.tests.toml");
    EXPECT_EQ(testFileBeside("/a/.hidden"), "/a/.hidden.tests.toml");
}

TEST(TestFile, TextThatIsNotTomlSaysWhere) {
    const std::vector<std::string> e = errorsOf("[[test]]\nname = \"a\nexit = 1\n");
    ASSERT_EQ(e.size(), 1u);
    EXPECT_TRUE(e[0].starts_with("t.toml:2: not TOML: ")) << e[0];
    const ReadResult missing = readTestFile("/nonexistent/t.toml", "t.toml");
    ASSERT_EQ(missing.errors.size(), 1u);
    EXPECT_EQ(missing.errors[0].text(), "t.toml: cannot read it: No such file or directory");
    const ReadResult folder = readTestFile("/", "t.toml");
    ASSERT_EQ(folder.errors.size(), 1u);
    EXPECT_EQ(folder.errors[0].text(), "t.toml: not a regular file");
}

namespace {

// Echoes its input (read, then write), exits with s2 + 3 and leaves s1 = -7;
// with s5 set it writes forever, with s3 it jumps there, with s4 it ends
// on an EBREAK. word at 00001000, text at 00001004, buf at 0000100D.
const char *const echo = R"(        .data
word:   .word 0x11223344
text:   .string "hi there"
buf:    .space 64
        .text
_start:
        li s1, -7
        li a0, 0
        la a1, buf
        li a2, 64
        li a7, 63
        ecall
        mv a2, a0
        li a0, 1
        la a1, buf
        li a7, 64
        ecall
        bnez s5, flood
        bnez s3, jump
        bnez s4, stop
        addi a0, s2, 3
        li a7, 93
        ecall
jump:   jr s3
stop:   ebreak
flood:  li a0, 1
        la a1, buf
        li a2, 64
        li a7, 64
        ecall
        j flood
)";

TestResult runOne(const std::string &test, const std::string &fileWide = {}) {
    const ReadResult r = parseTestFile(fileWide + "[[test]]\nname = \"t\"\n" + test, "t.toml");
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.errors.front().text());
    if (!r.ok()) return {};
    const Program p = programFromBytes(echo, "echo.s", false, r.file);
    EXPECT_EQ(p.error, "");
    return runTest(r.file, r.file.tests.front(), p);
}

} // namespace

// Each kind of expectation, holding and not: the verdict and the first
// difference, as the runner's line shows it.
TEST(Expectations, PassAndFail) {
    const struct {
        std::string test;
        Verdict verdict;
        std::string difference;
        std::string fileWide = {};
    } cases[] = {
        // output, exact: byte for byte, line ends included
        {"input = \"abc\\n\"\noutput = \"abc\\n\"", Verdict::Pass, ""},
        {"input = \"abc\\n\"\noutput = \"abd\\n\"", Verdict::Fail,
         "output line 1: expected \"abd\\n\", actual \"abc\\n\""},
        {"input = \"abc\"\noutput = \"abc\\n\"", Verdict::Fail,
         "output line 1: expected \"abc\\n\", actual \"abc\""},
        {"input = \"a\\nb\\n\"\noutput = \"a\\n\"", Verdict::Fail,
         "output line 2: expected end of output, actual \"b\\n\""},
        {"output = \"a\\n\"", Verdict::Fail,
         "output line 1: expected \"a\\n\", actual end of output"},
        {"input = \"a\\tb \\n\"\noutput = \"a\\tb\\n\"", Verdict::Fail,
         "output line 1: expected \"a\\tb\\n\", actual \"a\\tb \\n\""},
        // output, trim: trailing blanks and empty lines do not count
        {"input = \"abc \\t\\r\\n\\n\\n\"\noutput = \"abc\"\noutput-match = \"trim\"",
         Verdict::Pass, ""},
        {"input = \"abc\"\noutput = \"abc  \\n\\n\"\noutput-match = \"trim\"", Verdict::Pass, ""},
        {"input = \" abc\"\noutput = \"abc\"\noutput-match = \"trim\"", Verdict::Fail,
         "output line 1: expected \"abc\", actual \" abc\""},
        {"input = \"a\\nb\\n\"\noutput = \"a\\nc\"\noutput-match = \"trim\"", Verdict::Fail,
         "output line 2: expected \"c\", actual \"b\""},
        // output, regex: the whole output must match
        {"input = \"sum 42\\n\"\noutput = 'sum \\d+\\n'\noutput-match = \"regex\"", Verdict::Pass,
         ""},
        {"input = \"sum 42\\n\"\noutput = 'sum'\noutput-match = \"regex\"", Verdict::Fail,
         "output: expected a match of \"sum\", actual \"sum 42\\n\""},
        {"input = \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab\"\noutput = '(a*)*c'\n"
         "output-match = \"regex\"",
         Verdict::Fail,
         "output: expected a match of \"(a*)*c\", actual "
         "\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab\""},
        // exit: the status, as a 32-bit value either way
        {"exit = 3", Verdict::Pass, ""},
        {"exit = 4", Verdict::Fail, "exit: expected 4, actual 3"},
        {"initial-registers = { s2 = 4 }\nexit = 7", Verdict::Pass, ""},
        {"initial-registers = { s2 = -4 }\nexit = 4294967295", Verdict::Pass, ""},
        {"initial-registers = { s2 = -4 }\nexit = -1", Verdict::Pass, ""},
        {"initial-registers = { s4 = 1 }\nexit = 3", Verdict::Fail,
         "exit: expected 3, actual stop: ebreak at 00000050"},
        // registers
        {"registers = { s1 = -7, x9 = 0xFFFFFFF9 }", Verdict::Pass, ""},
        {"registers = { s1 = 7 }", Verdict::Fail,
         "s1: expected 00000007 (7), actual FFFFFFF9 (-7)"},
        {"registers = { zero = 0, a1 = \"buf\" }", Verdict::Pass, ""},
        {"registers = { a1 = \"word\" }", Verdict::Fail,
         "a1: expected 00001000 (word), actual 0000100D (4109)"},
        {"initial-registers = { s6 = \"text\" }\nregisters = { s6 = 0x1004 }", Verdict::Pass, ""},
        {"registers = { s1 = -7, a0 = 1, a1 = 2 }", Verdict::Fail,
         "a0: expected 00000001 (1), actual 00000003 (3)"},
        // memory: a word, or a NUL-terminated string; by symbol or hex
        {"memory = { word = 0x11223344, \"1000\" = 287454020, \"0x1004\" = \"hi there\" }",
         Verdict::Pass, ""},
        {"memory = { word = 1 }", Verdict::Fail,
         "memory word (00001000): expected 00000001 (1), actual 11223344 (287454020)"},
        {"memory = { text = \"hi\" }", Verdict::Fail,
         "memory text (00001004): expected \"hi\", actual \"hi there\""},
        {"memory = { text = \"hi there!\" }", Verdict::Fail,
         "memory text (00001004): expected \"hi there!\", actual \"hi there\""},
        {"input = \"xy\\n\"\nmemory = { buf = \"xy\\n\" }", Verdict::Pass, ""},
        {"memory = { 00001000 = -1 }", Verdict::Fail,
         "memory 00001000: expected FFFFFFFF (-1), actual 11223344 (287454020)"},
        // the first difference: output, then exit, registers, memory
        {"input = \"q\"\noutput = \"r\"\nexit = 9\nregisters = { s1 = 1 }", Verdict::Fail,
         "output line 1: expected \"r\", actual \"q\""},
        {"exit = 9\nregisters = { s1 = 1 }", Verdict::Fail, "exit: expected 9, actual 3"},
        // stops that are errors, whatever is expected
        {"steps = 3", Verdict::Error, "stop: steps"},
        {"exit = 3", Verdict::Error, "stop: steps", "steps = 3\n"},
        {"steps = 1000\nexit = 3", Verdict::Pass, "", "steps = 3\n"},
        {"initial-registers = { s3 = 0x7FFFFFF0 }", Verdict::Error,
         "stop: error: Segmentation fault"},
        {"initial-registers = { s5 = 1 }", Verdict::Error,
         "stop: output limit: more than 4 MiB written"},
        // an EBREAK ends a test that expects no exit
        {"initial-registers = { s4 = 1 }\ninput = \"z\"\noutput = \"z\"", Verdict::Pass, ""},
        // the file's convention is the one the calls are read in
        {"exit = 3", Verdict::Error,
         "stop: error: Unknown environment call 0 in a0 at PC 00000018: the Venus convention "
         "serves 1, 4, 9, 10, 11, 17 and 34; the standard convention reads the number from a7",
         "ecalls = \"venus\"\n"},
        // under "none" the calls do nothing, and a7 = 93 still exits
        {"output = \"\"\nexit = 3", Verdict::Pass, "", "ecalls = \"none\"\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fileWide + c.test);
        const TestResult r = runOne(c.test, c.fileWide);
        EXPECT_EQ(r.verdict, c.verdict);
        EXPECT_EQ(r.difference, c.difference);
        EXPECT_EQ(r.score, c.verdict == Verdict::Pass ? 1 : 0);
    }
}

TEST(Expectations, OutputAndDetailAreKeptBounded) {
    const TestResult flood = runOne("initial-registers = { s5 = 1 }");
    EXPECT_EQ(flood.output.size(), outputLimit);
    const TestResult fault = runOne("initial-registers = { s3 = 0x7FFFFFF0 }");
    EXPECT_NE(fault.detail, "");
    EXPECT_EQ(fault.stop, "stop: error: Segmentation fault");
}

// What a program lacks, or cannot load, scores it 0 with its first error.
TEST(Programs, ErrorsScoreZero) {
    const ReadResult f =
        parseTestFile("[[test]]\nname = \"a\"\nexit = 3\n[[test]]\nname = \"b\"\npoints = 2\n"
                      "memory = { nosuch = 1, \"7FFFFFF0\" = 0 }\nregisters = { a0 = \"gone\" }\n",
                      "t.toml");
    ASSERT_TRUE(f.ok());
    const ProgramResult lacks = runTests(f.file, programFromBytes(echo, "echo.s", false, f.file));
    EXPECT_TRUE(lacks.fileError);
    EXPECT_EQ(lacks.error, "t.toml:7: memory: 'nosuch' is neither a symbol of echo.s nor a hex "
                           "address");
    EXPECT_EQ(lacks.score, 0);
    EXPECT_EQ(lacks.maxScore, 3);
    ASSERT_EQ(lacks.tests.size(), 2u);
    EXPECT_EQ(lacks.tests[0].verdict, Verdict::Error);
    EXPECT_EQ(lacks.tests[0].difference, lacks.error);

    Machine m;
    loadProgram(m, programFromBytes(echo, "echo.s", false, f.file), f.file);
    std::vector<std::string> all;
    for (const FileError &e : checkAgainst(f.file, m, "echo.s"))
        all.push_back(e.text());
    EXPECT_EQ(all, (std::vector<std::string>{
                       "t.toml:7: memory: 'nosuch' is neither a symbol of echo.s nor a hex address",
                       "t.toml:7: memory 7FFFFFF0: 4 bytes at 7FFFFFF0 lie outside memory of size "
                       "00002000",
                       "t.toml:8: registers a0: 'gone' is not a symbol of echo.s"}));

    const struct {
        const char *source, *name, *error;
    } programs[] = {
        {"_start: bnez t7, _start\n", "bad.s",
         "bad.s:1: Error: illegal operands `bnez t7,_start'"
         " (t7 is not a register: x0..x31, or zero ra sp gp tp t0..t6 s0..s11 a0..a7 fp)"},
        {"", "empty.s",
         "empty.s is empty: expected an objdump -d listing, a RISC-V ELF "
         "executable or assembly source"},
        {"        .data\nx: .word 1\n", "data.s", "data.s holds no instructions: nothing to run"},
        {"_start: nop\n .space 0x3000\n", "big.s",
         "load failed: needs at least 00003004 bytes of memory: raise mem-size"},
    };
    for (const auto &p : programs) {
        SCOPED_TRACE(p.name);
        const ProgramResult r = runTests(f.file, programFromBytes(p.source, p.name, false, f.file));
        EXPECT_EQ(r.error, p.error);
        EXPECT_FALSE(r.fileError);
        EXPECT_EQ(r.score, 0);
        EXPECT_FALSE(r.allPass());
    }
}

// Every form the runner reads is graded as the runner runs it: a listing,
// an ELF file given the memory it needs, and their refusals.
TEST(Programs, ListingsAndElfFiles) {
    const ReadResult f =
        parseTestFile("[[test]]\nname = \"a\"\nexit = 42\nregisters = { a7 = 93 }\n", "t.toml");
    ASSERT_TRUE(f.ok());
    const QByteArray listing = "Disassembly of section .text:\n\n00000000 <_start>:\n"
                               "   0:\t02a00513          \tli\ta0,42\n"
                               "   4:\t05d00893          \tli\ta7,93\n"
                               "   8:\t00000073          \tecall\n";
    ProgramResult r = runTests(f.file, programFromBytes(listing, "p.lst", false, f.file));
    EXPECT_EQ(r.error, "");
    EXPECT_TRUE(r.allPass());

    const ReadResult data = parseTestFile("[[test]]\nname = \"a\"\nexit = 98\n", "t.toml");
    r = runTests(data.file,
                 readProgram(TARNWICK_TEST_DATA "/elf/data.elf", "data.elf", false, data.file));
    EXPECT_EQ(r.error, "");
    EXPECT_TRUE(r.allPass());
    r = runTests(data.file,
                 readProgram(TARNWICK_TEST_DATA "/elf/rv64.elf", "rv64.elf", false, data.file));
    EXPECT_EQ(r.error, "rv64.elf: 64-bit ELF (ELFCLASS64): rebuild for RV32 with -march=rv32im "
                       "-mabi=ilp32");
    r = runTests(data.file, readProgram("/nonexistent.s", "gone.s", false, data.file));
    EXPECT_EQ(r.error, "cannot read gone.s: No such file or directory");
    // A memory size given and too small: the runner's message, for mem-size.
    const ReadResult small =
        parseTestFile("mem-size = \"1000\"\n[[test]]\nname = \"a\"\nexit = 98\n", "t.toml");
    r = runTests(small.file,
                 readProgram(TARNWICK_TEST_DATA "/elf/data.elf", "data.elf", false, small.file));
    EXPECT_EQ(r.error, "load failed: needs at least 00011680 bytes of memory: raise mem-size");
}

// The lines, the JSON and the CSV of one program's results.
TEST(Report, LinesJsonAndCsv) {
    const ReadResult f = parseTestFile(R"([[test]]
name = "passes"
exit = 3
points = 1.5
[[test]]
name = "fails"
exit = 12345
[[test]]
name = "hidden, fails"
registers = { s1 = 424242 }
hidden = true
[[test]]
name = "never ends"
steps = 2
)",
                                       "t.toml");
    ASSERT_TRUE(f.ok());
    const ProgramResult r = runTests(f.file, programFromBytes(echo, "echo.s", false, f.file));
    std::vector<std::string> lines;
    for (const TestResult &t : r.tests)
        lines.push_back(testLine(t));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "pass passes", "fail fails: exit: expected 12345, actual 3",
                         "fail hidden, fails: s1: expected 00067932 (424242), actual FFFFFFF9 (-7)",
                         "error never ends: stop: steps"}));
    EXPECT_EQ(scoreText(r), "1.5/4.5");
    const std::string json = resultsJson(r);
    EXPECT_NE(json.find("\"visibility\": \"after_published\""), std::string::npos);
    EXPECT_NE(json.find("\"output\": \"fail: exit: expected 12345, actual 3\""), std::string::npos);
    // A hidden test's expected value stays out of what a student sees.
    EXPECT_EQ(json.find("424242"), std::string::npos) << json;
    EXPECT_EQ(csvHeader(f.file),
              "program,score,max_score,passes,fails,\"hidden, fails\",never ends,error\n");
    EXPECT_EQ(csvRow(r), "echo.s,1.5,4.5,1.5,0,0,0,\n");
}

// Where each program's results go: its path below the folder all share.
TEST(Report, ResultsNames) {
    const struct {
        std::vector<std::string> paths, names;
    } cases[] = {
        {{"/c/a.s"}, {"a.s.json"}},
        {{"/c/ann.s", "/c/annie.s"}, {"ann.s.json", "annie.s.json"}},
        {{"/c/ann/main.s", "/c/bo/main.s"}, {"ann/main.s.json", "bo/main.s.json"}},
        {{"/c/a/x.s", "/c/b/c/y.s", "/c/a/z.s"}, {"a/x.s.json", "b/c/y.s.json", "a/z.s.json"}},
        {{"/c/./a/../x.s", "/d/x.s"}, {"c/x.s.json", "d/x.s.json"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(resultsNames(c.paths), c.names);
}
