// The machine's history: stepping back and running back through what the
// program did, registers, memory and environment alike.
#include "Exception.h"
#include "ListingOf.h"
#include "Machine.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>

namespace {

// ---- Encoders of the few formats the programs below need.
uint32_t rType(uint32_t f7, int rs2, int rs1, uint32_t f3, int rd) {
    return f7 << 25 | uint32_t(rs2) << 20 | uint32_t(rs1) << 15 | f3 << 12 | uint32_t(rd) << 7 |
           0x33;
}
uint32_t iType(int32_t imm, int rs1, uint32_t f3, int rd, uint32_t op = 0x13) {
    return uint32_t(imm & 0xFFF) << 20 | uint32_t(rs1) << 15 | f3 << 12 | uint32_t(rd) << 7 | op;
}
uint32_t sType(int32_t imm, int rs2, int rs1, uint32_t f3) {
    const auto i = uint32_t(imm);
    return (i >> 5 & 0x7F) << 25 | uint32_t(rs2) << 20 | uint32_t(rs1) << 15 | f3 << 12 |
           (i & 0x1F) << 7 | 0x23;
}
uint32_t bType(int32_t imm, int rs2, int rs1, uint32_t f3) {
    const auto i = uint32_t(imm);
    return (i >> 12 & 1) << 31 | (i >> 5 & 0x3F) << 25 | uint32_t(rs2) << 20 | uint32_t(rs1) << 15 |
           f3 << 12 | (i >> 1 & 0xF) << 8 | (i >> 11 & 1) << 7 | 0x63;
}
uint32_t jal(int32_t imm, int rd = 0) {
    const auto i = uint32_t(imm);
    return (i >> 20 & 1) << 31 | (i >> 1 & 0x3FF) << 21 | (i >> 11 & 1) << 20 |
           (i >> 12 & 0xFF) << 12 | uint32_t(rd) << 7 | 0x6F;
}
uint32_t lui(int rd, uint32_t upper) {
    return upper << 12 | uint32_t(rd) << 7 | 0x37;
}
uint32_t li(int rd, int32_t v) {
    return iType(v, 0, 0, rd);
}
constexpr uint32_t ecall = 0x00000073;
constexpr int s0 = 8, a0 = 10, a1 = 11, a2 = 12, a7 = 17;

// Input in pieces of the sizes given (cycled), output kept.
struct ScriptedConsole : env::Console {
    std::string input, output;
    std::vector<size_t> pieceSizes{3};
    size_t given = 0, piece = 0;
    void write(int, std::string_view bytes) override { output += bytes; }
    Input read(std::string &into) override {
        if (given >= input.size()) return Input::End;
        const size_t n = std::min(pieceSizes[piece++ % pieceSizes.size()], input.size() - given);
        into.append(input, given, n);
        given += n;
        return Input::More;
    }
};

// The state a step back must give back, as a run that never went back has it.
struct Seen {
    uint32_t pc = 0;
    std::vector<uint32_t> x;
    std::string memory;
    uint64_t output = 0;
    bool exited = false;
    uint32_t heapBreak = 0;
    bool operator==(const Seen &) const = default;
};

Seen seen(const Machine &m) {
    Seen s;
    s.pc = m.cpu.pc;
    for (int i = 0; i < 32; ++i)
        s.x.push_back(m.cpu.getRegister(i));
    s.memory.assign(m.memory.get(), size_t(m.memorySize));
    s.output = m.environment.outputWritten();
    s.exited = m.exited();
    s.heapBreak = m.environment.heapBreak();
    return s;
}

void PrintTo(const Seen &s, std::ostream *os) {
    *os << "pc " << std::hex << s.pc << " output " << std::dec << s.output;
}

constexpr int32_t memorySize = 0x10000;
constexpr uint32_t dataBase = 0x4000;

// A random program that loops for ever: arithmetic on every register but
// s0 (the data base), loads and stores of every width over 2 KiB of data
// (many blocks), short forward branches, and calls that print, read a
// character, read bytes into memory and draw random numbers.
std::vector<uint32_t> randomProgram(uint32_t seed) {
    std::mt19937 rng(seed);
    auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
    auto reg = [&] {
        for (;;) {
            const int r = int(pick(32));
            if (r != 0 && r != s0 && r != 2) return r;
        }
    };
    std::vector<uint32_t> w{lui(s0, dataBase >> 12)};
    const size_t bodyStart = w.size();
    const uint32_t rOps[][2] = {{0, 0}, {0x20, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4},
                                {0, 5}, {0x20, 5}, {0, 6}, {0, 7}, {1, 0}, {1, 1},
                                {1, 3}, {1, 4},    {1, 5}, {1, 6}, {1, 7}};
    while (w.size() < 300) {
        switch (pick(10)) {
        case 0:
        case 1: {
            const auto &op = rOps[pick(std::size(rOps))];
            w.push_back(rType(op[0], reg(), reg(), op[1], reg()));
            break;
        }
        case 2: {
            const uint32_t f3 = pick(8);
            const int32_t imm = f3 == 1   ? int32_t(pick(32))
                                : f3 == 5 ? int32_t(pick(32) | (pick(2) << 10))
                                          : int32_t(pick(4096)) - 2048;
            w.push_back(iType(imm, reg(), f3, reg()));
            break;
        }
        case 3: w.push_back(lui(reg(), pick(1 << 20))); break;
        case 4:
        case 5: w.push_back(sType(int32_t(pick(2044)), reg(), s0, pick(3))); break;
        case 6: {
            const uint32_t widths[] = {0, 1, 2, 4, 5};
            w.push_back(iType(int32_t(pick(2044)), s0, widths[pick(5)], reg(), 0x03));
            break;
        }
        case 7:
            w.push_back(bType(int32_t(4 * (2 + pick(2))), reg(), reg(), pick(2) ? 0 : 1));
            break;
        case 8:
            switch (pick(5)) {
            case 0: // print integer or character of a register
                w.push_back(iType(0, reg(), 0, a0));
                w.push_back(li(a7, pick(2) ? 1 : 11));
                break;
            case 1: w.push_back(li(a7, 12)); break; // read character
            case 2:                                 // read(0, data + k, n)
                w.push_back(li(a0, 0));
                w.push_back(iType(int32_t(pick(2000)), s0, 0, a1));
                w.push_back(li(a2, int32_t(1 + pick(40))));
                w.push_back(li(a7, 63));
                break;
            case 3: w.push_back(li(a7, 41)); break; // random integer
            default: w.push_back(li(a7, 34)); break;
            }
            w.push_back(ecall);
            break;
        default: w.push_back(iType(int32_t(pick(4096)) - 2048, reg(), 0, reg())); break;
        }
    }
    w.push_back(li(0, 0)); // a landing place for the last branches
    w.push_back(li(0, 0));
    w.push_back(jal(-int32_t(4 * (w.size() - bodyStart))));
    return w;
}

std::string randomInput(uint32_t seed) {
    std::mt19937 rng(seed);
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += char(rng() % 5 == 0 ? '\n' : 'a' + rng() % 26);
    return text;
}

struct Recorded {
    Machine machine;
    ScriptedConsole console;
    explicit Recorded(const std::vector<uint32_t> &words, const std::string &input = {},
                      bool recording = true) {
        console.input = input;
        console.pieceSizes = {1, 7, 64, 2};
        machine.environment.console = &console;
        machine.environment.seed = 17;
        machine.setRecording(recording);
        machine.loadListing(listingOf(words), memorySize, 0, 0xFFF0);
    }
    void steps(uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            const Machine::Event e = machine.stepRecorded();
            if (e == Machine::Event::VideoUpdate) videoport::take(machine.videoPort());
        }
    }
    // What a front end does after going back: its console loses what the
    // undone instructions printed.
    void trimConsole() { console.output.resize(size_t(machine.environment.outputWritten())); }
};

} // namespace

// Random programs: N steps, back K, forward K again gives the state after N;
// and the state K back is the one a run of N - K steps that never went
// back has, console output included.
TEST(History, StepBackThenForwardAgainOverRandomPrograms) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(seed * 7919);
        const std::vector<uint32_t> program = randomProgram(seed);
        const std::string input = randomInput(seed);
        const uint64_t n = 1000 + rng() % 50000, k = 1 + rng() % n;
        Recorded run(program, input);
        run.steps(n);
        const Seen afterN = seen(run.machine);
        const std::string outputN = run.console.output;
        ASSERT_EQ(run.machine.historyDepth(), n);

        ASSERT_TRUE(run.machine.stepBack(k));
        run.trimConsole();
        Recorded straight(program, input, false);
        for (uint64_t i = 0; i < n - k; ++i)
            if (straight.machine.stepAndPoll() == Machine::Event::VideoUpdate)
                videoport::take(straight.machine.videoPort());
        EXPECT_EQ(seen(run.machine), seen(straight.machine)) << "after " << k << " back";
        EXPECT_EQ(run.console.output, straight.console.output);
        EXPECT_EQ(run.machine.historyDepth(), n - k);

        run.steps(k);
        EXPECT_EQ(seen(run.machine), afterN);
        EXPECT_EQ(run.console.output, outputN);
    }
}

// The pieces one at a time: a store, a print, a read given back, the heap
// and the random numbers, a fault, an exit.
TEST(History, StepBackUndoesEachKindOfEffect) {
    const std::vector<uint32_t> program = {
        lui(s0, dataBase >> 12), // 0
        lui(5, 0x12345),         // t0 = 0x12345000
        sType(0, s0, s0, 1),     // sh s0,0(s0): the first block kept
        sType(62, 5, s0, 2),     // sw t0,62(s0), into the next block too
        li(a0, 42),
        li(a7, 1),
        ecall, // print 42
        li(a7, 12),
        ecall, // read character
        li(a0, 0),
        iType(62, s0, 0, a1), // read(0, s0 + 62, 4): across blocks
        li(a2, 4),
        li(a7, 63),
        ecall, //
        li(a0, 64),
        li(a7, 9),
        ecall, // sbrk 64
        li(a7, 41),
        ecall, // random integer
        li(a7, 93),
        li(a0, 3),
        ecall, // exit 3
    };
    Recorded run(program, "xyz\nrest");
    std::vector<Seen> states{seen(run.machine)};
    std::vector<std::string> outputs{run.console.output};
    while (!run.machine.exited()) {
        run.steps(1);
        states.push_back(seen(run.machine));
        outputs.push_back(run.console.output);
    }
    ASSERT_EQ(states.size(), 23u);
    EXPECT_EQ(run.console.output, "42");
    EXPECT_EQ(run.machine.exitStatus(), 3);
    // Every state back to the first, in turn.
    for (size_t i = states.size() - 1; i-- > 0;) {
        SCOPED_TRACE(testing::Message() << "back to state " << i);
        ASSERT_TRUE(run.machine.stepBack());
        run.trimConsole();
        EXPECT_EQ(seen(run.machine), states[i]);
        EXPECT_EQ(run.console.output, outputs[i]);
    }
    EXPECT_FALSE(run.machine.stepBack());
    // Forward again: the same input ("x", then "yz\nr"), the same random
    // number, the same exit.
    run.steps(states.size() - 1);
    EXPECT_EQ(seen(run.machine), states.back());
    EXPECT_EQ(run.machine.cpu.getRegister(a0), 3u);
    EXPECT_EQ(std::string(run.machine.memory.get() + dataBase + 62, 4), "yz\nr");
    EXPECT_TRUE(run.machine.exited());
}

TEST(History, AfterAFaultStepBackGoesToTheInstructionBefore) {
    // li t0,1; sw t0,-4(zero): outside memory.
    Recorded run({li(5, 1), li(6, 2), sType(-4, 5, 0, 2)});
    run.steps(2);
    const Seen beforeFault = seen(run.machine);
    EXPECT_THROW(run.steps(1), Exception);
    EXPECT_EQ(seen(run.machine), beforeFault);
    EXPECT_EQ(run.machine.historyDepth(), 2u);
    ASSERT_TRUE(run.machine.stepBack());
    EXPECT_EQ(run.machine.cpu.pc, 4u);
    EXPECT_EQ(run.machine.cpu.getRegister(6), 0u);
}

// A call that waits for input did not execute: nothing to step back over.
TEST(History, AWaitForInputIsNoStep) {
    struct Later : env::Console {
        bool typed = false;
        void write(int, std::string_view) override {}
        Input read(std::string &into) override {
            if (!typed) return Input::Wait;
            into += "7\n";
            return Input::More;
        }
    } console;
    Machine m;
    m.environment.console = &console;
    m.setRecording(true);
    m.loadListing(listingOf({li(a7, 5), ecall, li(5, 1)}), memorySize, 0, 0xFFF0);
    m.stepRecorded();
    EXPECT_EQ(m.stepRecorded(), Machine::Event::InputWait);
    EXPECT_EQ(m.historyDepth(), 1u);
    console.typed = true;
    m.stepRecorded();
    m.stepRecorded();
    EXPECT_EQ(m.cpu.getRegister(a0), 7u);
    ASSERT_TRUE(m.stepBack(2));
    EXPECT_EQ(m.cpu.pc, 4u);
    m.stepRecorded(); // reads "7" again, without waiting
    EXPECT_EQ(m.cpu.getRegister(a0), 7u);
}

// The video port's record and the ball's place go back with the rest.
TEST(History, StepBackMovesTheBallBack) {
    // t1 = 0x1B00; two updates: (5, 6), then (9, 6).
    const std::vector<uint32_t> program = {
        lui(6, 0x2), iType(-1280, 6, 0, 6), li(5, 5), sType(2, 5, 6, 1),
        li(5, 6),    sType(4, 5, 6, 1),     li(5, 1), sType(0, 5, 6, 1),
        li(5, 9),    sType(2, 5, 6, 1),     li(5, 1), sType(0, 5, 6, 1),
    };
    Recorded run(program);
    run.steps(12);
    EXPECT_EQ(run.machine.videoPosition().left, 9);
    ASSERT_TRUE(run.machine.stepBack(1));
    EXPECT_EQ(run.machine.videoPosition().left, 5);
    EXPECT_EQ(run.machine.memory[0x1B02], 9); // the record as the program left it
    ASSERT_TRUE(run.machine.stepBack(3));     // right after the first update
    EXPECT_EQ(run.machine.videoPosition().left, 5);
    EXPECT_EQ(run.machine.memory[0x1B00], 0); // taken then
    ASSERT_TRUE(run.machine.stepBack(4));
    EXPECT_FALSE(run.machine.videoShown());
}

// Run back: to the latest earlier visit of a breakpoint, to right after the
// latest write into a watchpoint, or to the history's start.
TEST(History, RunBackStopsAtBreakpointsWatchedWritesAndTheStart) {
    // A loop of 40000 rounds (several checkpoints): count in t0, stored at
    // 0x4000 each round; 0x4100 written once, in round 30000.
    const std::vector<uint32_t> program = {
        lui(s0, dataBase >> 12), // 0
        lui(7, 10),
        iType(-960, 7, 0, 7), // 4, 8: t2 = 40000
        lui(28, 7),
        iType(1328, 28, 0, 28), // 12, 16: t3 = 30000
        iType(1, 5, 0, 5),      // 20: loop: addi t0,t0,1
        sType(0, 5, s0, 2),     // 24: sw t0,0(s0)
        bType(8, 28, 5, 1),     // 28: bne t0,t3,+8
        sType(256, 5, s0, 2),   // 32: sw t0,256(s0)
        bType(-16, 7, 5, 1),    // 36: bne t0,t2,loop
        li(0, 0),               // 40
    };
    Recorded run(program);
    uint64_t n = 0;
    while (run.machine.cpu.pc != 40) {
        run.steps(1);
        ++n;
    }
    const auto noBreakpoints = [](uint32_t) { return false; };
    run.machine.setWatchpoints({{dataBase + 256, 4}});
    EXPECT_EQ(run.machine.runBack(noBreakpoints), Machine::BackStop::Watch);
    EXPECT_EQ(run.machine.cpu.pc, 36u); // right after the store at 32
    EXPECT_EQ(run.machine.cpu.getRegister(5), 30000u);
    EXPECT_EQ(run.machine.watchHit().pc, 32u);
    EXPECT_EQ(run.machine.watchHit().before, std::string(4, '\0'));
    EXPECT_EQ(run.machine.watchHit().after, std::string("\x30\x75\0\0", 4));
    run.machine.setWatchpoints({});

    // The breakpoint at 36 was last met in round 29999 before this point.
    EXPECT_EQ(run.machine.runBack([](uint32_t pc) { return pc == 36; }),
              Machine::BackStop::Breakpoint);
    EXPECT_EQ(run.machine.cpu.pc, 36u);
    EXPECT_EQ(run.machine.cpu.getRegister(5), 29999u);
    EXPECT_EQ(run.machine.runBack([](uint32_t pc) { return pc == 36; }),
              Machine::BackStop::Breakpoint);
    EXPECT_EQ(run.machine.cpu.getRegister(5), 29998u);

    EXPECT_EQ(run.machine.runBack(noBreakpoints), Machine::BackStop::Start);
    EXPECT_EQ(run.machine.cpu.pc, 0u);
    EXPECT_EQ(run.machine.historyDepth(), 0u);
    EXPECT_EQ(run.machine.memory[dataBase], 0);
    // Forward again to where the run had gone.
    run.steps(n);
    EXPECT_EQ(run.machine.cpu.getRegister(5), 40000u);
}

// Ten million instructions back and forward again: the state of a run that
// never went back; the history's memory stays small for a loop.
TEST(History, TenMillionInstructionsBackAndForward) {
    const std::vector<uint32_t> program = {lui(s0, dataBase >> 12), iType(1, 5, 0, 5),
                                           sType(0, 5, s0, 2), jal(-8)};
    Recorded run(program);
    const Seen start = seen(run.machine);
    constexpr uint64_t n = 10'000'000;
    run.steps(n);
    const Seen end = seen(run.machine);
    EXPECT_EQ(run.machine.historyDepth(), n);
    EXPECT_LT(run.machine.historyBytes(), size_t(4) << 20);
    ASSERT_TRUE(run.machine.stepBack(n));
    EXPECT_EQ(seen(run.machine), start);
    run.steps(n);
    EXPECT_EQ(seen(run.machine), end);
}

// Past its limit the history forgets its oldest instructions, and still
// goes back correctly as far as it remembers.
TEST(History, ItsMemoryIsBounded) {
    // Stores 64 bytes apart across 32 KiB: a new block every round of 7.
    const std::vector<uint32_t> program = {
        lui(s0, dataBase >> 12), iType(64, 5, 0, 5),    lui(6, 8),         iType(-1, 6, 0, 6),
        rType(0, 6, 5, 7, 7),    rType(0, 7, s0, 0, 7), sType(0, 5, 7, 2), jal(-24)};
    Recorded run(program);
    constexpr size_t limit = size_t(256) << 10;
    run.machine.setHistoryLimit(limit);
    run.steps(200000);
    EXPECT_LE(run.machine.historyBytes(), limit);
    const uint64_t depth = run.machine.historyDepth();
    EXPECT_LT(depth, 200000u);
    EXPECT_GT(depth, History::interval);
    const Seen end = seen(run.machine);
    ASSERT_TRUE(run.machine.stepBack(depth));
    EXPECT_FALSE(run.machine.stepBack());
    run.steps(depth);
    EXPECT_EQ(seen(run.machine), end);
}

// What clears the history: a restart and a load; clearHistory for edits.
TEST(History, RestartLoadAndEditsClearIt) {
    const std::vector<uint32_t> program = {li(5, 1), li(6, 2), li(7, 3)};
    Recorded run(program);
    run.steps(2);
    run.machine.restart(0, 0xFFF0);
    EXPECT_EQ(run.machine.historyDepth(), 0u);
    EXPECT_FALSE(run.machine.stepBack());
    run.steps(2);
    run.machine.clearHistory();
    EXPECT_FALSE(run.machine.stepBack());
    run.steps(1);
    ASSERT_TRUE(run.machine.stepBack());
    EXPECT_EQ(run.machine.cpu.pc, 8u);
    run.machine.loadListing(listingOf(program), memorySize, 0, 0xFFF0);
    EXPECT_FALSE(run.machine.stepBack());
}

// The clock's readings are kept: a semihosting SYS_ELAPSED made again gives
// the time it gave the first time.
TEST(History, SemihostingClockReadsTheSameWhenMadeAgain) {
    const std::vector<uint32_t> program = {lui(s0, dataBase >> 12),
                                           li(a0, 0x30),
                                           iType(0, s0, 0, a1),
                                           0x01F01013,
                                           0x00100073,
                                           0x40705013, // slli x0,x0,0x1f; ebreak; srai x0,x0,7
                                           li(5, 1)};
    Recorded run(program);
    run.steps(7);
    const Seen end = seen(run.machine);
    ASSERT_NE(std::memcmp(run.machine.memory.get() + dataBase, "\0\0\0\0", 4), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(run.machine.stepBack(7));
    run.steps(7);
    EXPECT_EQ(seen(run.machine), end);
}
