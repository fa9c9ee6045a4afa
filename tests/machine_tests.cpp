// The pipeline under the window and the runner: memory, loads, and the step
// with its look at the video port.
#include "Exception.h"
#include "ListingOf.h"
#include "Machine.h"
#include "Raised.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// A listing of `count` instruction lines from address 0: each word stores
// the halfword 1 from t0 (set by the first line) at 0(t1), set by the second.
QStringList storingListing(uint32_t count) {
    QStringList lines{QStringLiteral("Disassembly of section .text:")};
    const uint32_t words[] = {0x00100293,  // li t0,1
                              0x00002337,  // lui t1,0x2 (0x2000: beyond the port)
                              0xb0030313,  // addi t1,t1,-1280 (0x1B00, the port)
                              0x00531023}; // sh t0,0(t1)
    for (uint32_t i = 0; i < count; ++i)
        lines << QStringLiteral("%1:\t%2\tx")
                     .arg(i * 4, 0, 16)
                     .arg(words[i < 4 ? i : 0], 8, 16, QLatin1Char('0'));
    return lines;
}

} // namespace

TEST(Machine, VideoPortPresentOnlyInMemoryAndOffTheText) {
    const struct {
        uint32_t memorySize, textStart, textEnd;
        bool present;
    } cases[] = {
        {0x2000, 0, 0x1B00, true},       // text ends right below the port
        {0x2000, 0, 0x1B01, false},      // covers its first byte
        {0x2000, 0x1B05, 0x1C00, false}, // covers its last byte
        {0x2000, 0x1B06, 0x1C00, true},  // starts right above it
        {0x1B06, 0, 0x100, true},        // memory holds exactly its six bytes
        {0x1B05, 0, 0x100, false},       // one byte short
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << c.memorySize << " " << c.textStart << "-" << c.textEnd);
        EXPECT_EQ(videoport::present(c.memorySize, c.textStart, c.textEnd), c.present);
    }
}

TEST(Machine, StoreToThePortIsReportedOnce) {
    Machine m;
    m.loadListing(storingListing(4), 0x2000, 0, 0x1A40);
    ASSERT_TRUE(m.videoPortPresent());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m.stepAndPoll(), Machine::Event::None) << "step " << i;
    EXPECT_EQ(m.stepAndPoll(), Machine::Event::VideoUpdate);
    const videoport::Position at = videoport::take(m.videoPort());
    EXPECT_EQ(at.left, 0);
    EXPECT_EQ(at.top, 0);
    EXPECT_EQ(m.memory[0x1B00], 0); // the flag is cleared where the program sees it
}

// A text segment that reaches over the port: its words there are the
// program's, never an update, and nothing writes into them.
TEST(Machine, PortUnderTheTextIsNeitherReadNorCleared) {
    Machine m;
    const uint32_t count = 0x1B08 / 4; // the last words cover 0x1B00..0x1B07
    m.loadListing(storingListing(count), 0x2000, 0x1AF8, 0x1A40);
    EXPECT_FALSE(m.videoPortPresent());
    const char before = m.memory[0x1B00];
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(m.stepAndPoll(), Machine::Event::None);
    EXPECT_EQ(m.memory[0x1B00], before);
    EXPECT_EQ(m.cpu.pc, 0x1B08u);
}

TEST(Machine, FailedLoadsLeaveNoProgram) {
    const struct {
        const char *name;
        QStringList lines;
        int32_t size;
        const char *message;
    } cases[] = {
        {"negative size", storingListing(4), int32_t(0x80000000),
         "Cannot allocate memory of 80000000 bytes"},
        {"size 0", storingListing(1), 0,
         "Instruction at 00000000 lies outside memory (size 00000000)"},
        {"empty program in size 0", {}, 0, "Program not loaded"},
        {"address of 9 digits",
         {QStringLiteral("Disassembly of section .text:"),
          QStringLiteral("123456789:\t00000013\tnop")},
         0x2000,
         "Value overflow"},
        {"image too large", {}, -1, "needs at least 00012000 bytes of memory: raise Memory size"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Machine m;
        m.loadListing(storingListing(4), 0x2000, 0, 0x1A40); // a program before
        if (c.size == -1) {
            program::Image image;
            image.sections.push_back({".data", 0, 0x11000, 0x1000, false, true, true, {}});
            image.memoryNeeded = 0x12000;
            EXPECT_EQ(raisedMessage([&] { m.loadImage(image, Machine::LoadSettings{}); }),
                      c.message);
        } else
            EXPECT_EQ(raisedMessage([&] { m.loadListing(c.lines, c.size, 0, 0x1A40); }), c.message);
        EXPECT_FALSE(m.programLoaded());
        EXPECT_EQ(m.cpu.memory, nullptr); // the core keeps nothing released
        EXPECT_FALSE(m.videoPortPresent());
        EXPECT_EQ(raisedMessage([&] { m.cpu.Step(); }), "Program non loaded");
    }
}

// An interrupt requested from outside (a signal handler) is reported after
// the next instruction, which completes.
TEST(Machine, InterruptIsReportedBetweenInstructions) {
    Machine m;
    m.loadListing(storingListing(4), 0x2000, 0, 0x1A40);
    EXPECT_EQ(m.stepAndPoll(), Machine::Event::None);
    m.requestInterrupt();
    EXPECT_EQ(m.stepAndPoll(), Machine::Event::Interrupt);
    EXPECT_EQ(m.cpu.pc, 8u);
    EXPECT_EQ(m.cpu.getRegister(6), 0x2000u); // lui t1 completed
}

// A front end's own steps run in the load's order, and a failing line of a
// listing hands back the rows read so far with the core left unloaded.
TEST(Machine, LoadStepsInOrderAndTheRowsOfAFailedLine) {
    struct Recording : Machine {
        std::vector<std::string> steps;
        void memoryAllocated() override { steps.push_back("allocated"); }
        void programPlaced(uint32_t, uint32_t textEnd, uint64_t written, Listing *rows) override {
            steps.push_back("placed " + std::to_string(textEnd) + " " + std::to_string(written) +
                            " " + std::to_string(rows ? rows->rows.size() : 0));
        }
        void resetAfterLoad(const LoadSettings &s) override {
            steps.push_back("reset " + std::to_string(s.initialPc));
        }
    } m;
    Listing rows;
    m.loadListing(storingListing(3), Machine::LoadSettings{0x2000, 4, 0x1A40, "Memory size"}, rows);
    EXPECT_EQ(m.steps, (std::vector<std::string>{"allocated", "placed 12 12 3", "reset 4"}));
    EXPECT_EQ(m.cpu.memory, m.memory.get());

    m.steps.clear();
    QStringList lines = storingListing(2);
    lines << QStringLiteral("123456789:\t00000013\tnop");
    EXPECT_EQ(raisedMessage([&] { m.loadListing(lines, Machine::LoadSettings{}, rows); }),
              "Value overflow");
    EXPECT_EQ(m.steps, std::vector<std::string>{"allocated"});
    ASSERT_EQ(rows.rows.size(), 3u); // two instructions and the failing line's empty row
    EXPECT_FALSE(rows.rows[2].isInstruction());
    EXPECT_EQ(m.cpu.memory, nullptr);
    EXPECT_EQ(m.memory[4], 0x37); // the words before it are in memory
}

namespace {

constexpr uint32_t ecall = 0x00000073, ebreak = 0x00100073;
constexpr uint32_t liA7_93 = 0x05d00893, liA7_5 = 0x00500893, liA0_7 = 0x00700513;

} // namespace

// The calls' events, and where each leaves pc.
TEST(MachineCalls, ExitBreakpointAndWaitingForInput) {
    Machine m;
    m.loadListing(listingOf({liA0_7, liA7_93, ecall, ebreak}), 0x2000, 0, 0x1A40);
    m.stepAndPoll();
    m.stepAndPoll();
    EXPECT_EQ(m.stepAndPoll(), Machine::Event::Exit);
    EXPECT_TRUE(m.exited());
    EXPECT_EQ(m.exitStatus(), 7);
    EXPECT_EQ(m.cpu.pc, 8u); // on the exiting call
    m.restart(0, 0x1A40);
    EXPECT_FALSE(m.exited());

    // An EBREAK outside a semihosting sequence: pc past it.
    m.cpu.pc = 12;
    EXPECT_EQ(m.stepAndPoll(), Machine::Event::Breakpoint);
    EXPECT_EQ(m.breakAddress(), 12u);
    EXPECT_EQ(m.cpu.pc, 16u);

    // Under "none" both do nothing, as before.
    m.setConvention(env::Convention::None);
    m.cpu.pc = 8;
    EXPECT_EQ(m.stepAndPoll(), Machine::Event::None);
    EXPECT_EQ(m.stepAndPoll(), Machine::Event::None);
    EXPECT_FALSE(m.exited());

    // A read with nothing typed yet: pc stays on the call until input came.
    struct Typed : env::Console {
        std::string line;
        void write(int, std::string_view) override {}
        Input read(std::string &into) override {
            if (line.empty()) return Input::Wait;
            into += line;
            line.clear();
            return Input::More;
        }
    } console;
    Machine r;
    r.environment.console = &console;
    r.loadListing(listingOf({liA7_5, ecall}), 0x2000, 0, 0x1A40);
    r.stepAndPoll();
    EXPECT_EQ(r.stepAndPoll(), Machine::Event::InputWait);
    EXPECT_EQ(r.cpu.pc, 4u);
    console.line = "31\n";
    EXPECT_EQ(r.stepAndPoll(), Machine::Event::None);
    EXPECT_EQ(r.cpu.getRegister(10), 31u);
    EXPECT_EQ(r.cpu.pc, 8u);
}

TEST(MachineCalls, DetailOfAFailedCallAndOfAFault) {
    Machine m;
    // li a7,4; ecall with a0 = 0: a string in the text.
    m.loadListing(listingOf({0x00400893, ecall}), 0x2000, 0, 0x1A40);
    m.stepAndPoll();
    EXPECT_THROW(m.stepAndPoll(), Exception);
    EXPECT_EQ(m.cpu.pc, 4u);
    EXPECT_EQ(m.errorDetail(), "ecall at 00000004 (a7 = 4, print string): string: 4 bytes at "
                               "00000000, inside the text segment 00000000-00000008");
    // lb a0,-1(zero): below memory, at its top.
    m.loadListing(listingOf({0xfff00503}), 0x2000, 0, 0x1A40);
    EXPECT_THROW(m.stepAndPoll(), Exception);
    EXPECT_EQ(m.errorDetail(),
              "lb a0,-1(zero) at 00000000: 1 byte at FFFFFFFF, outside memory of size 00002000");
}

// An image given no memory size gets its sections and a stack; a size given
// stays the user's, and too small a one is refused as before.
TEST(MachineCalls, AutomaticMemorySize) {
    program::Image image;
    program::Section text;
    text.name = ".text";
    text.address = 0x10000;
    text.size = 8;
    text.executable = true;
    text.bytes = {0x13, 0, 0, 0, 0x13, 0, 0, 0};
    image.sections.push_back(text);
    image.textStart = 0x10000;
    image.textEnd = 0x10008;
    image.memoryNeeded = 0x10008;
    Machine::LoadSettings s;
    EXPECT_THROW(Machine().loadImage(image, s), Exception);
    s.sizeAutomatic = s.stackAutomatic = true;
    Machine m;
    m.loadImage(image, s);
    EXPECT_EQ(m.memorySize, 0x21000);
    EXPECT_EQ(m.cpu.getRegister(2), 0x21000u);
    EXPECT_TRUE(m.chosenForLoad.chosen);
    // A .stack section is the program's own stack: nothing added.
    program::Section stack;
    stack.name = ".stack";
    stack.address = 0x10100;
    stack.size = 0x1000;
    stack.nobits = true;
    image.sections.push_back(stack);
    image.memoryNeeded = 0x11100;
    m.loadImage(image, s);
    EXPECT_EQ(m.memorySize, 0x11100);
    EXPECT_EQ(m.cpu.getRegister(2), 0x1A40u);
    // So is a __stack symbol, which the start-up code takes sp from.
    image.sections.pop_back();
    image.memoryNeeded = 0x10008;
    program::Symbol top;
    top.name = "__stack";
    top.value = 0x30000;
    image.symbols.push_back(top);
    m.loadImage(image, s);
    EXPECT_EQ(m.memorySize, 0x30000);
    image.symbols.clear();
    // What fits the default keeps it.
    image.sections.resize(1);
    image.sections[0].address = 0;
    image.textStart = 0;
    image.textEnd = 8;
    image.memoryNeeded = 8;
    m.loadImage(image, s);
    EXPECT_EQ(m.memorySize, 0x2000);
    EXPECT_FALSE(m.chosenForLoad.chosen);
}

// A listing that fails keeps the memory, with the core unloaded: there is no
// instruction to describe.
TEST(MachineCalls, NoDetailWithoutALoadedCore) {
    Machine m;
    Listing rows;
    Machine::LoadSettings s;
    EXPECT_ANY_THROW(
        m.loadListing(listingOf({0x13}) << QStringLiteral("4000:\t00000013\tnop"), s, rows));
    EXPECT_EQ(m.errorDetail(), "no program is loaded");
}
