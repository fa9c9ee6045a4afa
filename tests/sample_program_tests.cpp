// The built-in bouncing-ball program: the shape of its listing, and what it
// does when loaded and run with the window's defaults.
#include "Exception.h"
#include "HexText.h"
#include "Listing.h"
#include "Machine.h"
#include "RiscV_RV32I.h"
#include "SampleListing.h"
#include "VideoPort.h"
#include "fields.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The window's defaults: "Memory size" 2000, "Initial PC" 0, "Initial stack ptr" 1A40.
constexpr uint32_t defaultMemorySize = 0x2000, initialPc = 0, initialSp = 0x1A40;

// The program's variables.
constexpr uint32_t ballX = 0x1000, ballY = 0x1004, fixedShift = 0x1008, direction = 0x1028,
                   distance = 0x1030;

struct Position {
    int left, top;
    bool operator==(const Position &) const = default;
};

// The sample loaded, reset and stepped through the pipeline the window and
// the runner use.
struct Sample {
    Machine machine;
    Listing listing;
    RiscV_RV32I &cpu = machine.cpu;
    const char *memory = nullptr;
    std::vector<Position> updates;

    Sample() {
        listing =
            machine.loadListing(sampleListingLines(), defaultMemorySize, initialPc, initialSp);
        memory = machine.memory.get();
    }

    void step() {
        if (machine.stepAndPoll() == Machine::Event::VideoUpdate) {
            const videoport::Position at = videoport::take(machine.videoPort());
            updates.push_back({at.left, at.top});
        }
    }
    // Steps until the port has been updated n times in all.
    void runToUpdate(size_t n) {
        while (updates.size() < n)
            step();
    }

    int32_t word(uint32_t address) const {
        uint32_t w = 0;
        for (int i = 3; i >= 0; --i)
            w = w << 8 | uint8_t(memory[address + i]);
        return int32_t(w);
    }
    int pixels(uint32_t variable) const { return word(variable) >> word(fixedShift); }
};

std::vector<const ListingRow *> instructionRows(const Listing &listing) {
    std::vector<const ListingRow *> rows;
    for (const ListingRow &row : listing.rows)
        if (row.isInstruction()) rows.push_back(&row);
    return rows;
}

// What the sample may hold: RV32I without auipc, byte and halfword loads, byte
// stores, system and fence instructions, and nothing of the M extension.
bool allowedInstruction(uint32_t w) {
    const uint32_t opcode = w & 0x7F, funct3 = w >> 12 & 7, funct7 = w >> 25;
    switch (opcode) {
    case 0x37: return true;                       // lui
    case 0x6F: return true;                       // jal
    case 0x67: return funct3 == 0;                // jalr
    case 0x63: return funct3 != 2 && funct3 != 3; // beq bne blt bge bltu bgeu
    case 0x03: return funct3 == 2;                // lw
    case 0x23: return funct3 == 1 || funct3 == 2; // sh sw
    case 0x13:                                    // addi andi slli srli
        return funct3 == 0 || funct3 == 7 || ((funct3 == 1 || funct3 == 5) && funct7 == 0);
    case 0x33: // add sll or, sub sra
        return (funct7 == 0 && (funct3 == 0 || funct3 == 1 || funct3 == 6)) ||
               (funct7 == 0x20 && (funct3 == 0 || funct3 == 5));
    default: return false;
    }
}

} // namespace

TEST(SampleListing, TextRunsFromZeroWithoutGapBelowTheVariables) {
    const Sample s;
    const auto rows = instructionRows(s.listing);
    ASSERT_FALSE(rows.empty());
    for (size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i]->tag, qint64(4 * i)) << rows[i]->line.toStdString();
        // Nothing after the text section (its other sections hold
        // instruction-shaped lines at low addresses) may overwrite a word.
        EXPECT_EQ(uint32_t(s.word(uint32_t(4 * i))), ConvertToInt(rows[i]->cell(1)))
            << rows[i]->line.toStdString();
    }
    EXPECT_EQ(s.listing.textEnd, 4 * rows.size());
    EXPECT_LE(s.listing.textEnd, 0x1000u);
    for (uint32_t a = s.listing.textEnd; a < defaultMemorySize; ++a)
        ASSERT_EQ(s.memory[a], 0) << "address " << a;
}

TEST(SampleListing, FirstMemoryWatchRowHoldsTheFirstFourWords) {
    const Sample s;
    const unsigned char expected[16] = {0x13, 0x01, 0x01, 0xFE, 0x23, 0x2E, 0x11, 0x00,
                                        0x23, 0x2C, 0x81, 0x00, 0x13, 0x04, 0x01, 0x02};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(uint8_t(s.memory[i]), expected[i]) << "byte " << i;
}

TEST(SampleListing, EntryRoutineBuildsItsFrameAndDrivesThePort) {
    // The entry routine word for word; the calls' and jumps' targets depend
    // on where the other routines lie, so of those only the kind is fixed.
    const struct {
        uint32_t word;
        bool jump;
    } entry[30] = {
        {0xfe010113, false}, // addi sp,sp,-32
        {0x00112e23, false}, // sw ra,28(sp)
        {0x00812c23, false}, // sw s0,24(sp)
        {0x02010413, false}, // addi s0,sp,32
        {0x00000513, false}, // li a0,0
        {0xfea42a23, false}, // sw a0,-12(s0)
        {0x00002537, false}, // lui a0,0x2
        {0xb0050593, false}, // addi a1,a0,-1280
        {0xfeb42823, false}, // sw a1,-16(s0)
        {0xb0250593, false}, // addi a1,a0,-1278
        {0xfeb42623, false}, // sw a1,-20(s0)
        {0xb0450513, false}, // addi a0,a0,-1276
        {0xfea42423, false}, // sw a0,-24(s0)
        {0x000000ef, true},  // jal ra,initialisation
        {0x0040006f, false}, // j 3c
        {0x000000ef, true},  // jal ra,move
        {0xff042583, false}, // lw a1,-16(s0)
        {0x00100513, false}, // li a0,1
        {0x00a59023, false}, // sh a0,0(a1)
        {0x00001537, false}, // lui a0,0x1
        {0x00052503, false}, // lw a0,0(a0)
        {0x000000ef, true},  // jal ra,from-fixed
        {0xfec42583, false}, // lw a1,-20(s0)
        {0x00a59023, false}, // sh a0,0(a1)
        {0x00001537, false}, // lui a0,0x1
        {0x00452503, false}, // lw a0,4(a0)
        {0x000000ef, true},  // jal ra,from-fixed
        {0xfe842583, false}, // lw a1,-24(s0)
        {0x00a59023, false}, // sh a0,0(a1)
        {0xfc9ff06f, false}, // j 3c
    };
    const Sample s;
    for (uint32_t i = 0; i < 30; ++i) {
        const uint32_t mask = entry[i].jump ? 0xFFF : 0xFFFFFFFF; // jal ra, anywhere
        EXPECT_EQ(uint32_t(s.word(4 * i)) & mask, entry[i].word) << "address " << 4 * i;
    }
    // Both conversions of the position call the same routine.
    EXPECT_EQ(0x54 + fields::immJ(uint32_t(s.word(0x54))),
              0x68 + fields::immJ(uint32_t(s.word(0x68))));
}

TEST(SampleListing, HoldsOnlyTheAllowedInstructions) {
    const Sample s;
    for (const ListingRow *row : instructionRows(s.listing))
        EXPECT_TRUE(allowedInstruction(ConvertToInt(row->cell(1)))) << row->line.toStdString();
}

TEST(SampleProgram, FirstVideoUpdates) {
    Sample s;
    s.runToUpdate(6);
    const std::vector<Position> expected = {{0, 0},   {2, 118},  {5, 116},
                                            {8, 114}, {11, 112}, {13, 110}};
    EXPECT_EQ(s.updates, expected);
}

TEST(SampleProgram, FirstWallContactsAndDistances) {
    Sample s;
    s.runToUpdate(1);
    // The bounce that ends the initialisation.
    EXPECT_EQ(s.word(direction), 0);
    EXPECT_EQ(s.word(distance), 165);

    // A pass that bounces stores the new position instead of moving.
    struct Contact {
        int direction, left, top, distance;
        bool operator==(const Contact &) const = default;
    };
    std::vector<Contact> contacts;
    int last = s.word(direction);
    while (contacts.size() < 5) {
        s.runToUpdate(s.updates.size() + 1);
        if (s.word(direction) == last) continue;
        last = s.word(direction);
        contacts.push_back({last, s.pixels(ballX), s.pixels(ballY), s.word(distance)});
    }
    EXPECT_EQ(contacts[0], (Contact{1, 165, 0, 80}));    // top wall
    EXPECT_EQ(contacts[1], (Contact{2, 347, 79, 223}));  // right wall
    EXPECT_EQ(contacts[2], (Contact{3, 124, 203, 150})); // bottom wall
    EXPECT_EQ(contacts[3], (Contact{0, 0, 53, 132}));    // left wall
    EXPECT_EQ(contacts[4].direction, 1);                 // top wall again
    EXPECT_EQ(contacts[4].left, 134);
    EXPECT_EQ(contacts[4].top, 0);
}

TEST(SampleProgram, TenMillionInstructionsStayInsideTheViewPort) {
    Sample s;
    try {
        for (int i = 0; i < 10'000'000; ++i)
            s.step();
    } catch (const Exception &e) {
        FAIL() << "pc " << s.cpu.pc << ": " << e.what();
    }
    ASSERT_GT(s.updates.size(), 1000u);
    for (const Position &p : s.updates) {
        ASSERT_GE(p.left, -1);
        ASSERT_LE(p.left, 347);
        ASSERT_GE(p.top, -1);
        ASSERT_LE(p.top, 203);
    }
    // It wrote nothing but its variables, its stack and the port.
    const auto written = [](uint32_t a) {
        return (a >= 0x1000 && a < 0x1034) || (a >= 0x1240 && a < 0x1A40) ||
               (a >= videoport::address && a < videoport::address + videoport::size);
    };
    for (uint32_t a = s.listing.textEnd; a < defaultMemorySize; ++a) {
        if (written(a)) continue;
        ASSERT_EQ(s.memory[a], 0) << "address " << a;
    }
}

TEST(SampleProgram, TooSmallMemoryStopsTheRunWithSegmentationFault) {
    // Below 0x1A40 the stack lies outside memory; below 0x1B06 the port does.
    for (const char *size : {"1A00", "1B05"}) {
        QProcess p;
        p.start(QStringLiteral(TARNWICK_RUN),
                {QStringLiteral("--mem-size"), QLatin1String(size), QStringLiteral("--quiet"),
                 QStringLiteral("--steps"), QStringLiteral("100000")});
        ASSERT_TRUE(p.waitForFinished(60000)) << size;
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_EQ(p.exitCode(), 1) << size;
        EXPECT_TRUE(out.startsWith(QStringLiteral("stop: error: Segmentation fault\n")))
            << size << ": " << out.toStdString();
    }
}
