// The environment calls, each from its registers, memory and input to its
// output, registers and outcome, in every convention; and semihosting.
#include "Environment.h"
#include "Exception.h"
#include "RiscV_RV32I.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Register numbers of the argument registers: a0 to a2 are x10 to x12 and a7 is x17.
constexpr int a0 = 10, a1 = 11, a2 = 12, a7 = 17;
// A 0x2000-byte memory whose first 0x100 bytes are text; every call sits at 0x40 and the heap
// begins at 0x200.
constexpr uint32_t memorySize = 0x2000, textEnd = 0x100, callAt = 0x40, heap = 0x200;

// Input from a string, given out a line at a time; output by descriptor.
class FakeConsole : public env::Console {
public:
    // input is what the program has yet to read; err collects descriptor 2 and out every other
    // descriptor.
    std::string input, out, err;
    bool waiting = false; // nothing typed yet
    void write(int fd, std::string_view bytes) override { (fd == 2 ? err : out) += bytes; }
    // Hands over at most one line per call with its '\n', or the rest when no newline is left; End
    // only once input is empty, and Wait while waiting is set, leaving into untouched.
    Input read(std::string &into) override {
        if (waiting) return Input::Wait;
        if (input.empty()) return Input::End;
        const size_t line = input.find('\n');
        const size_t n = line == std::string::npos ? input.size() : line + 1;
        into += input.substr(0, n);
        input.erase(0, n);
        return Input::More;
    }
};

struct Fixture {
    std::vector<char> memory = std::vector<char>(memorySize);
    RiscV_RV32I cpu;
    FakeConsole console;
    env::Environment environment;

    explicit Fixture(env::Convention convention = env::Convention::Standard) {
        // Loads the CPU over this memory with pc at callAt, 0x1A40 as the stack top the heap may
        // not grow past (see HeapGrowsInWordsUpToTheStack), and text from 0 to textEnd.
        cpu.Load(memory.data(), memorySize, callAt, 0x1A40, 0, textEnd);
        environment.convention = convention;
        environment.console = &console;
        // restart puts the break at heap and takes the current seed, which is why the random test
        // calls it again after changing seed.
        environment.restart(heap);
        // "hi" has no NUL of its own; the zeroed memory after it ends the string.
        put(0x1000, "hi");
    }
    void put(uint32_t at, std::string_view bytes) {
        std::memcpy(memory.data() + at, bytes.data(), bytes.size());
    }
    // Stores v little-endian, low byte first.
    void word(uint32_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            memory[at + uint32_t(i)] = char(v >> (8 * i));
    }
    // The standard convention's layout: number in a7, arguments in a0 to a2.
    void set(uint32_t number, uint32_t arg0, uint32_t arg1, uint32_t arg2) {
        cpu.setRegister(a7, number);
        cpu.setRegister(a0, arg0);
        cpu.setRegister(a1, arg1);
        cpu.setRegister(a2, arg2);
    }
    env::Outcome call() { return environment.ecall(cpu); }
    // The error a call raises: its message, and the detail left behind.
    std::string error() {
        try {
            call();
        } catch (const Exception &e) {
            return e.Message() + " | " + environment.detail;
        }
        // A call that returns yields this text, which no expected message contains, so the find
        // checks fail.
        return "no error";
    }
};

struct Case {
    const char *name;
    uint32_t number, arg0, arg1, arg2;
    const char *input;
    const char *out;
    // -1000 is none of the results tested, so it can mark the unchecked ones.
    int64_t result; // a0 afterwards; -1000 where it is not looked at
};

TEST(StandardCalls, EachCallFromRegistersToOutputAndResult) {
    // sbrk of 10 returns the old break, heap; brk with 0 asks for the break, and brk into the
    // stack (0x1B00 above 0x1A40) or below heap leaves it at heap and returns that.
    const Case cases[] = {
        {"print integer", 1, uint32_t(-5), 0, 0, "", "-5", -1000},
        {"print string", 4, 0x1000, 0, 0, "", "hi", -1000},
        {"print character", 11, 0x141, 0, 0, "", "A", -1000},
        {"print hexadecimal", 34, 0xABC, 0, 0, "", "0x00000abc", -1000},
        {"print binary", 35, 5, 0, 0, "", "00000000000000000000000000000101", -1000},
        {"print unsigned", 36, uint32_t(-1), 0, 0, "", "4294967295", -1000},
        {"write", 64, 1, 0x1000, 2, "", "hi", 2},
        {"write nothing from anywhere", 64, 1, 0xFFFFFFF0, 0, "", "", 0},
        {"write to another file", 64, 3, 0x1000, 2, "", "", -9},
        {"read integer", 5, 0, 0, 0, "42\nrest\n", "", 42},
        {"read integer with blanks", 5, 0, 0, 0, "  -7 \r\n", "", -7},
        {"read integer at its limit", 5, 0, 0, 0, "-2147483648\n", "", INT32_MIN},
        {"read integer without a line end", 5, 0, 0, 0, "13", "", 13},
        {"read character", 12, 0, 0, 0, "xy", "", 'x'},
        {"read character at the end", 12, 0, 0, 0, "", "", -1},
        {"read", 63, 0, 0x1100, 4, "abcdef\n", "", 4},
        {"read at the end", 63, 0, 0x1100, 4, "", "", 0},
        {"read nothing", 63, 0, 0x1100, 0, "abc\n", "", 0},
        {"read from another file", 63, 1, 0x1100, 4, "abc\n", "", -9},
        {"close a standard file", 57, 1, 0, 0, "", "", 0},
        {"close another", 57, 5, 0, 0, "", "", -9},
        {"sbrk", 9, 10, 0, 0, "", "", heap},
        {"brk asked", 214, 0, 0, 0, "", "", heap},
        {"brk moved", 214, 0x300, 0, 0, "", "", 0x300},
        {"brk into the stack", 214, 0x1B00, 0, 0, "", "", heap},
        {"brk below the heap", 214, 0x10, 0, 0, "", "", heap},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture per case, so no input, output or heap carries over.
        Fixture f;
        f.console.input = c.input;
        f.set(c.number, c.arg0, c.arg1, c.arg2);
        EXPECT_EQ(f.call().kind, env::Outcome::Continue);
        EXPECT_EQ(f.console.out, c.out);
        if (c.result != -1000) {
            EXPECT_EQ(int32_t(f.cpu.getRegister(a0)), c.result);
        }
        // The call leaves pc at the ecall itself.
        EXPECT_EQ(f.cpu.pc, callAt);
    }
}

TEST(StandardCalls, InputIsSharedBetweenCallsAndLandsInMemory) {
    Fixture f;
    // Two lines shared by all the reads below, in order.
    f.console.input = "hello world\n12\n";
    // Read string: at most length - 1 characters, then a NUL.
    f.cpu.setRegister(a7, 8);
    // Read string (8) takes the buffer in a0 and its length in a1.
    f.cpu.setRegister(a0, 0x1100);
    f.cpu.setRegister(a1, 5);
    // Length 5 takes "hell" and puts the NUL in the fifth byte.
    f.call();
    EXPECT_EQ(std::string(f.memory.data() + 0x1100, 5), std::string("hell\0", 5));
    // The rest of the line stays for the next read.
    f.cpu.setRegister(a1, 20);
    f.call();
    // The rest of the line, "o world\n", fits in 20, newline kept.
    EXPECT_STREQ(f.memory.data() + 0x1100, "o world\n");
    f.cpu.setRegister(a7, 5);
    f.call();
    // Read integer takes the next line, "12".
    EXPECT_EQ(f.cpu.getRegister(a0), 12u);
    // Length 1 holds the NUL alone; at the end of input the string is empty.
    f.cpu.setRegister(a7, 8);
    f.cpu.setRegister(a0, 0x1100);
    f.cpu.setRegister(a1, 1);
    f.call();
    EXPECT_EQ(f.memory[0x1100], 0);
    f.memory[0x1100] = 'z';
    f.cpu.setRegister(a1, 8);
    // With input exhausted the string is just the NUL, overwriting the 'z'.
    f.call();
    EXPECT_EQ(f.memory[0x1100], 0);
}

TEST(StandardCalls, WaitingForInputRunsTheCallAgainLater) {
    Fixture f;
    f.console.waiting = true;
    f.cpu.setRegister(a7, 5);
    // Wait consumes nothing, so running the same call again once input arrives gives the number.
    EXPECT_EQ(f.call().kind, env::Outcome::Wait);
    f.console.waiting = false;
    f.console.input = "9\n";
    EXPECT_EQ(f.call().kind, env::Outcome::Continue);
    EXPECT_EQ(f.cpu.getRegister(a0), 9u);
}

TEST(StandardCalls, ExitStatuses) {
    const struct {
        uint32_t number, arg;
        int32_t status;
    } cases[] = {{10, 55, 0}, {93, uint32_t(-3), -3}, {94, 7, 7}};
    for (const auto &c : cases) {
        Fixture f;
        f.cpu.setRegister(a7, c.number);
        f.cpu.setRegister(a0, c.arg);
        const env::Outcome o = f.call();
        EXPECT_EQ(o.kind, env::Outcome::Exit) << c.number;
        EXPECT_EQ(o.status, c.status) << c.number;
    }
}

TEST(StandardCalls, HeapGrowsInWordsUpToTheStack) {
    Fixture f;
    f.cpu.setRegister(a7, 9);
    f.cpu.setRegister(a0, 5);
    f.call();
    // The first sbrk returns the old break, 0x200.
    EXPECT_EQ(f.cpu.getRegister(a0), heap);
    f.cpu.setRegister(a0, 4);
    f.call();
    EXPECT_EQ(f.cpu.getRegister(a0), heap + 8); // 5 bytes took a word pair
    // Up to the stack pointer and no further.
    f.cpu.setRegister(a0, 0x1A40 - (heap + 12));
    f.call();
    f.cpu.setRegister(a0, 1);
    // One byte more is refused.
    EXPECT_NE(f.error().find("Out of heap memory: sbrk of 1 bytes"), std::string::npos);
    f.cpu.setRegister(a0, uint32_t(-4));
    // 0xFFFFFFFC read as signed is -4.
    EXPECT_NE(f.error().find("sbrk: a negative amount"), std::string::npos);
}

TEST(StandardCalls, RandomNumbersFollowTheSeed) {
    // Each draw uses a fresh fixture; seed is set before restart so restart takes it, call 40 with
    // a nonzero reseed in a1 seeds again, and call 42 draws a value below a1 = 10 into a0.
    auto draw = [](uint64_t seed, uint32_t reseed) {
        Fixture f;
        f.environment.seed = seed;
        f.environment.restart(heap);
        if (reseed != 0) {
            f.cpu.setRegister(a7, 40);
            f.cpu.setRegister(a1, reseed);
            f.call();
        }
        std::vector<uint32_t> got;
        for (int i = 0; i < 8; ++i) {
            f.cpu.setRegister(a7, 42);
            f.cpu.setRegister(a1, 10);
            f.call();
            got.push_back(f.cpu.getRegister(a0));
        }
        return got;
    };
    const std::vector<uint32_t> first = draw(1, 0);
    EXPECT_EQ(first, draw(1, 0));
    EXPECT_NE(first, draw(2, 0));
    // Reseeding with 77 replaces the starting seed, so different starting seeds give the same
    // sequence.
    EXPECT_EQ(draw(5, 77), draw(6, 77));
    for (uint32_t v : first)
        EXPECT_LT(v, 10u);
    Fixture f;
    f.cpu.setRegister(a7, 42);
    f.cpu.setRegister(a1, 0);
    // A bound of 0 is an error.
    EXPECT_NE(f.error().find("must be positive"), std::string::npos);
}

TEST(StandardCalls, BadMemoryAndBadInputStopWithTheirDetail) {
    const struct {
        const char *name;
        uint32_t number, arg0, arg1, arg2;
        const char *input;
        const char *error; // the message and the detail, as Fixture::error joins them
    } cases[] = {
        {"string without a NUL", 4, 0x1FFE, 0, 0, "",
         "Segmentation fault | ecall at 00000040 (a7 = 4, print string): string at 00001FFE has "
         "no NUL before the end of memory of size 00002000"},
        {"string outside memory", 4, 0x2000, 0, 0, "",
         "Segmentation fault | ecall at 00000040 (a7 = 4, print string): string at 00002000, "
         "outside memory of size 00002000"},
        {"string in the text", 4, 0x10, 0, 0, "", "Access to .text segment | "},
        {"write past the end", 64, 1, 0x1FFF, 2, "",
         "Segmentation fault | ecall at 00000040 (a7 = 64, write): buffer: 2 bytes at 00001FFF, "
         "outside memory of size 00002000"},
        {"write a negative count", 64, 1, 0x1000, 0xFFFFFFFF, "",
         "Segmentation fault | ecall at 00000040 (a7 = 64, write): buffer: 4294967295 bytes"},
        {"read into the text", 63, 0, 0xF0, 0x20, "abc\n",
         "Access to .text segment | ecall at 00000040 (a7 = 63, read): buffer: 32 bytes at "
         "000000F0, inside the text segment 00000000-00000100"},
        {"read string of a huge length", 8, 0x1000, 0x7FFFFFFF, 0, "x\n", "Segmentation fault | "},
        {"read integer at the end", 5, 0, 0, 0, "", "Read integer: end of input | "},
        {"read integer, no number", 5, 0, 0, 0, "abc\n",
         "Read integer: 'abc' is not a 32-bit decimal integer | "},
        {"read integer, too large", 5, 0, 0, 0, "2147483648\n",
         "Read integer: '2147483648' is not a 32-bit decimal integer | "},
        {"read integer, a sign alone", 5, 0, 0, 0, "-\n", "Read integer: '-' is not"},
        {"unknown call", 77, 0, 0, 0, "",
         "Unknown environment call 77 in a7 at PC 00000040: the conventions are standard "
         "(number in a7), Venus (number in a0) and none |"},
        {"a Venus program", 0, 4, 0x1000, 0, "",
         "a0 = 4 is a Venus call: try the Venus convention"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // Fills the last two bytes of memory with non-NUL bytes, so a string starting at 0x1FFE
        // runs off the end.
        f.put(0x1FFE, "ab"); // the last bytes of memory: no NUL
        f.console.input = c.input;
        f.set(c.number, c.arg0, c.arg1, c.arg2);
        // Snapshot taken to check that a failed call leaves memory as it was.
        const std::vector<char> before = f.memory;
        // find rather than equality: some expected texts are only the start of the message.
        EXPECT_NE(f.error().find(c.error), std::string::npos) << f.error();
        EXPECT_TRUE(f.memory == before); // nothing written by a call that failed
        EXPECT_EQ(f.console.out, "");
    }
}

TEST(VenusCalls, NumberInA0ArgumentInA1) {
    const struct {
        uint32_t number, arg;
        const char *out;
        env::Outcome::Kind kind;
        int32_t status;
    } cases[] = {
        {1, uint32_t(-12), "-12", env::Outcome::Continue, 0},
        {4, 0x1000, "hi", env::Outcome::Continue, 0},
        {11, 'z', "z", env::Outcome::Continue, 0},
        {34, 255, "0x000000ff", env::Outcome::Continue, 0},
        {10, 9, "", env::Outcome::Exit, 0},
        {17, 9, "", env::Outcome::Exit, 9},
    };
    for (const auto &c : cases) {
        Fixture f(env::Convention::Venus);
        // a7 holds 93, an exit in the standard convention; the output shows it is ignored here.
        f.cpu.setRegister(a7, 93); // not read in this convention
        f.cpu.setRegister(a0, c.number);
        f.cpu.setRegister(a1, c.arg);
        const env::Outcome o = f.call();
        EXPECT_EQ(o.kind, c.kind) << c.number;
        EXPECT_EQ(o.status, c.status) << c.number;
        EXPECT_EQ(f.console.out, c.out) << c.number;
    }
    Fixture f(env::Convention::Venus);
    f.cpu.setRegister(a0, 9);
    f.cpu.setRegister(a1, 16);
    f.call();
    // Call 9 with 16 in a1 is sbrk in this convention, returning the old break, heap, in a0.
    EXPECT_EQ(f.cpu.getRegister(a0), heap);
    f.cpu.setRegister(a0, 64);
    // 64 is write in the standard convention but unknown in this one.
    EXPECT_NE(f.error().find("Unknown environment call 64 in a0 at PC 00000040"),
              std::string::npos);
}

// Semihosting: slli x0,x0,0x1f; ebreak; srai x0,x0,7 around pc, the
// operation in a0, its parameter block at a1.
struct Semihosting : Fixture {
    // Parameter block address; op writes its fields here.
    static constexpr uint32_t block = 0x1200;
    // ebreak looks at the words before and after pc; OnlyTheSequenceIsACall replaces the srai to
    // see the call refused.
    Semihosting() {
        word(callAt - 4, 0x01F01013);
        word(callAt, 0x00100073);
        word(callAt + 4, 0x40705013);
    }
    env::Outcome op(uint32_t operation, std::vector<uint32_t> fields = {}) {
        for (size_t i = 0; i < fields.size(); ++i)
            word(block + 4 * uint32_t(i), fields[i]);
        cpu.setRegister(a0, operation);
        // Without fields a1 points at "hi" at 0x1000 directly, which 0x04 prints whole and 0x03
        // takes the first byte of.
        cpu.setRegister(a1, fields.empty() ? 0x1000 : block);
        return environment.ebreak(cpu);
    }
    int32_t result() const { return int32_t(cpu.getRegister(a0)); }
};

TEST(SemihostingCalls, ConsoleFeaturesAndExit) {
    Semihosting s;
    s.op(0x04); // SYS_WRITE0 of "hi"
    s.op(0x03); // SYS_WRITEC of 'h'
    EXPECT_EQ(s.console.out, "hih");
    s.put(0x1300, ":tt");
    // Block fields: name address, mode, name length.
    s.op(0x01, {0x1300, 4, 3}); // ":tt" for writing
    const auto out = uint32_t(s.result());
    // Fields: handle, buffer, count; the result is how many bytes were left unwritten.
    s.op(0x05, {out, 0x1000, 2});
    EXPECT_EQ(s.result(), 0); // nothing left unwritten
    EXPECT_EQ(s.console.out, "hihhi");
    s.op(0x01, {0x1300, 8, 3}); // append: standard error
    s.op(0x05, {uint32_t(s.result()), 0x1000, 1});
    EXPECT_EQ(s.console.err, "h");
    s.op(0x09, {out});
    EXPECT_EQ(s.result(), 1);

    // Host files are never opened.
    s.put(0x1300, "/etc/passwd");
    // Opening any other name gives -1, and operation 0x13 then returns 13.
    s.op(0x01, {0x1300, 0, 11});
    EXPECT_EQ(s.result(), -1);
    s.op(0x13, {0});
    EXPECT_EQ(s.result(), 13);

    // The feature bytes: exit with a status, stdout and stderr.
    s.put(0x1300, ":semihosting-features");
    s.op(0x01, {0x1300, 0, 21});
    const auto features = uint32_t(s.result());
    s.op(0x0C, {features});
    // 0x0C returns the feature file's length, 5 bytes.
    EXPECT_EQ(s.result(), 5);
    s.op(0x06, {features, 0x1400, 8});
    // Reading 8 from the 5-byte file leaves 3 unread, which is the result.
    EXPECT_EQ(s.result(), 3); // 3 of 8 not read
    EXPECT_EQ(std::string(s.memory.data() + 0x1400, 5), std::string("SHFB\x03", 5));

    s.console.input = "q";
    s.op(0x07);
    // 0x07 reads one character from the console, and gives -1 once input ends.
    EXPECT_EQ(s.result(), 'q');
    s.op(0x07);
    EXPECT_EQ(s.result(), -1);

    // 0x18 takes its reason in a1 itself rather than through a block, so op() is bypassed; reason
    // 0x20026 exits with 0 and 0x20023 with 1.
    s.cpu.setRegister(a0, 0x18);
    s.cpu.setRegister(a1, 0x20026);
    EXPECT_EQ(s.environment.ebreak(s.cpu).status, 0);
    s.cpu.setRegister(a1, 0x20023);
    EXPECT_EQ(s.environment.ebreak(s.cpu).status, 1);
    // 0x20 reads both the reason and the status from the block.
    const env::Outcome extended = s.op(0x20, {0x20026, 42});
    EXPECT_EQ(extended.kind, env::Outcome::Exit);
    EXPECT_EQ(extended.status, 42);
}

TEST(SemihostingCalls, OnlyTheSequenceIsACall) {
    Semihosting s;
    // With the srai replaced, the ebreak is a plain breakpoint and the operation does not run.
    s.word(callAt + 4, 0x00000013); // nop instead of srai
    EXPECT_EQ(s.op(0x04).kind, env::Outcome::Breakpoint);
    EXPECT_EQ(s.console.out, "");
    Semihosting t;
    t.cpu.setRegister(a0, 0x99);
    try {
        // Operation 0x99 is unknown, and the message names it and the pc.
        t.environment.ebreak(t.cpu);
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "Unknown semihosting operation 0x99 in a0 at PC 00000040");
    }
    // A parameter block beyond memory.
    Semihosting u;
    u.cpu.setRegister(a0, 0x05);
    // Operation 0x05's block of three words at 0x1FFC would run to 0x2007, past the 0x2000 bytes
    // of memory.
    u.cpu.setRegister(a1, 0x1FFC);
    EXPECT_THROW(u.environment.ebreak(u.cpu), Exception);
}

} // namespace
