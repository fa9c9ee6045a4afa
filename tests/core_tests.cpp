// The processor: every instruction group by table, the memory rules, and
// every fault with its exact text and the state left untouched.
#include "RiscV_RV32I.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Register numbers follow the standard RISC-V ABI names: ra is x1, and a0, a1 and a2 are x10, x11
// and x12.
constexpr uint32_t A0 = 10, A1 = 11, A2 = 12, RA = 1;

// A processor with a memory of its own.
struct Rig {
    // The processor's memory, owned by the Rig and handed to the cpu as a raw pointer by Load, so
    // it must never be resized after Load or that pointer would dangle.
    std::vector<char> mem;
    RiscV_RV32I cpu;

    // The default of 0x2000 bytes gives addresses 0 to 0x1FFF, which the bounds cases below depend
    // on: 0x1FFF is the last byte and 0x2000 is already outside.
    explicit Rig(uint32_t size = 0x2000) : mem(size, 0) {}

    // Stores little-endian, with byte i taking bits 8i to 8i+7; for example, 0x00800080 at 0x1000
    // leaves the bytes 80 00 80 00.
    void put(uint32_t address, uint32_t word) {
        for (int i = 0; i < 4; ++i)
            mem[address + i] = char(word >> (8 * i));
    }
    uint32_t word(uint32_t address) const {
        uint32_t w = 0;
        // Reads from the highest byte down, shifting each one in; the uint8_t cast keeps a char
        // such as 0x80 from sign-extending into the upper bits.
        for (int i = 3; i >= 0; --i)
            w = w << 8 | uint8_t(mem[address + i]);
        return w;
    }
    // One instruction at `at`, the text segment covering it.
    void load(uint32_t insn, uint32_t at = 0, uint32_t textEnd = 0x100) {
        put(at, insn);
        // The arguments are memory, size, pc, stack pointer, text start and text end. Each call
        // places the instruction again and resets pc, while the registers other than x2 keep their
        // values, so one Rig can run several instructions in turn.
        cpu.Load(mem.data(), uint32_t(mem.size()), at, 0x1A40, 0, textEnd);
    }
};

// Turns the outcome of one Step into a string: the exception's text, or an empty string when Step
// returned normally. This lets the tests compare fault texts directly.
std::string stepError(RiscV &cpu) {
    try {
        cpu.Step();
    } catch (const Exception &e) {
        return e.what();
    }
    return {};
}

// --- register-register and register-immediate results --------------------

struct AluCase {
    uint32_t word;
    const char *text;
    uint32_t a1, a2;
    uint32_t expect; // value of a0 afterwards
};

// Worked results: sll by 33 uses only the low 5 bits, so 1 is shifted by 1 to give 2. mulh of
// min*min is 2^62, whose high word is 0x40000000. Division by zero gives all ones, and rem by zero
// gives the dividend back. 0x80000000 / -1 gives 0x80000000 with remainder 0. auipc at 0x40 gives
// 0xFFFFF000 + 0x40.
const AluCase aluCases[] = {
    {0x00c58533, "add a0,a1,a2", 0x7FFFFFFF, 1, 0x80000000},
    {0x40c58533, "sub a0,a1,a2", 0, 1, 0xFFFFFFFF},
    {0x00c59533, "sll a0,a1,a2", 1, 33, 2},
    {0x00c5a533, "slt a0,a1,a2", 0xFFFFFFFF, 1, 1},
    {0x00c5b533, "sltu a0,a1,a2", 0xFFFFFFFF, 1, 0},
    {0x00c5c533, "xor a0,a1,a2", 0xF0F0F0F0, 0xFF00FF00, 0x0FF00FF0},
    {0x00c5d533, "srl a0,a1,a2", 0x80000000, 31, 1},
    {0x40c5d533, "sra a0,a1,a2", 0x80000000, 31, 0xFFFFFFFF},
    {0x40c5d533, "sra a0,a1,a2 (shift by low 5 bits)", 0x80000000, 0x21, 0xC0000000},
    {0x00c5e533, "or a0,a1,a2", 0xF0, 0x0F, 0xFF},
    {0x00c5f533, "and a0,a1,a2", 0xF0, 0x3C, 0x30},
    {0x02c58533, "mul a0,a1,a2", 0x10000, 0x10000, 0},
    {0x02c58533, "mul a0,a1,a2 (signed)", 0xFFFFFFFD, 7, 0xFFFFFFEB},
    {0x02c59533, "mulh a0,a1,a2", 0xFFFFFFFF, 0xFFFFFFFF, 0},
    {0x02c59533, "mulh a0,a1,a2 (min*min)", 0x80000000, 0x80000000, 0x40000000},
    {0x02c5a533, "mulhsu a0,a1,a2", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
    {0x02c5a533, "mulhsu a0,a1,a2 (positive)", 2, 0x80000000, 1},
    {0x02c5b533, "mulhu a0,a1,a2", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFE},
    {0x02c5c533, "div a0,a1,a2", uint32_t(-7), 2, uint32_t(-3)},
    {0x02c5c533, "div a0,a1,a2 (-7/-1)", uint32_t(-7), 0xFFFFFFFF, 7},
    {0x02c5c533, "div a0,a1,a2 (7/-1)", 7, 0xFFFFFFFF, uint32_t(-7)},
    {0x02c5c533, "div a0,a1,a2 (overflow)", 0x80000000, 0xFFFFFFFF, 0x80000000},
    {0x02c5c533, "div a0,a1,a2 (by zero)", 5, 0, 0xFFFFFFFF},
    {0x02c5d533, "divu a0,a1,a2", 0xFFFFFFFF, 2, 0x7FFFFFFF},
    {0x02c5d533, "divu a0,a1,a2 (by zero)", 5, 0, 0xFFFFFFFF},
    {0x02c5e533, "rem a0,a1,a2", uint32_t(-7), 2, uint32_t(-1)},
    {0x02c5e533, "rem a0,a1,a2 (-7 % -1)", uint32_t(-7), 0xFFFFFFFF, 0},
    {0x02c5e533, "rem a0,a1,a2 (overflow)", 0x80000000, 0xFFFFFFFF, 0},
    {0x02c5e533, "rem a0,a1,a2 (by zero)", uint32_t(-9), 0, uint32_t(-9)},
    {0x02c5f533, "remu a0,a1,a2", 0xFFFFFFFF, 10, 5},
    {0x02c5f533, "remu a0,a1,a2 (by zero)", 9, 0, 9},
    {0xfff58513, "addi a0,a1,-1", 0, 0, 0xFFFFFFFF},
    {0xfff5a513, "slti a0,a1,-1", 0xFFFFFFFE, 0, 1},
    {0xfff5b513, "sltiu a0,a1,-1", 0xFFFFFFFE, 0, 1},
    {0xfff5b513, "sltiu a0,a1,-1 (all ones)", 0xFFFFFFFF, 0, 0},
    {0x0015b513, "sltiu a0,a1,1 (seqz)", 0, 0, 1},
    {0x0015b513, "sltiu a0,a1,1 (nonzero)", 5, 0, 0},
    {0xfff5c513, "xori a0,a1,-1", 0x0000FFFF, 0, 0xFFFF0000},
    {0x7f05e513, "ori a0,a1,2032", 0x0000000F, 0, 0x7FF},
    {0x0ff5f513, "andi a0,a1,255", 0x12345678, 0, 0x78},
    {0x01f59513, "slli a0,a1,0x1f", 3, 0, 0x80000000},
    {0xfe159513, "slli with imm bits 11..5 set (accepted)", 3, 0, 6},
    {0x01f5d513, "srli a0,a1,0x1f", 0x80000000, 0, 1},
    {0x41f5d513, "srai a0,a1,0x1f", 0x80000000, 0, 0xFFFFFFFF},
    {0xfffff537, "lui a0,0xfffff", 0, 0, 0xFFFFF000},
    {0xfffff517, "auipc a0,0xfffff (at 0x40)", 0, 0, 0xFFFFF040},
};

// Each case runs in a fresh Rig at 0x40 so that auipc sees a nonzero pc. Each case must also
// advance pc by exactly 4 and leave the source a1 unchanged.
TEST(Execute, AluResults) {
    for (const AluCase &c : aluCases) {
        SCOPED_TRACE(c.text);
        Rig m;
        m.load(c.word, 0x40);
        m.cpu.setRegister(A1, c.a1);
        m.cpu.setRegister(A2, c.a2);
        m.cpu.Step();
        EXPECT_EQ(m.cpu.getRegister(A0), c.expect);
        EXPECT_EQ(m.cpu.pc, 0x44u);
        EXPECT_EQ(m.cpu.getRegister(A1), c.a1);
    }
}

// Writes to x0 vanish, but every check still happens.
TEST(Execute, DestinationZeroChangesNothing) {
    const uint32_t words[] = {
        0x02c5c033, // div zero,a1,a2
        0xfffff037, // lui zero,0xfffff
        0xfffff017, // auipc zero,0xfffff
        0x00b58013, // addi zero,a1,11
    };
    // a2 is never set here, so div computes 7 / 0. This still completes without an exception, and
    // pc moves on.
    for (uint32_t w : words) {
        SCOPED_TRACE(testing::Message() << std::hex << w);
        Rig m;
        m.load(w, 0x40);
        m.cpu.setRegister(A1, 7);
        m.cpu.Step();
        EXPECT_EQ(m.cpu.x[0], 0u) << "x0 is never written";
        EXPECT_EQ(m.cpu.pc, 0x44u);
    }
}

// --- loads and stores -------------------------------------------------------

struct LoadCase {
    uint32_t word;
    const char *text;
    uint32_t address; // value of a1
    uint32_t expect;
};

TEST(Execute, LoadsSignAndZeroExtend) {
    // The memory holds 80 00 80 00 33 44 from 0x1000. lh at 0x1001 reads 00 80, which is 0x8000,
    // sign-extended to 0xFFFF8000. The unaligned lw at 0x1001 reads 00 80 00 33, which is
    // 0x33008000.
    const LoadCase cases[] = {
        {0x00058503, "lb a0,0(a1)", 0x1000, 0xFFFFFF80},
        {0x0005c503, "lbu a0,0(a1)", 0x1000, 0x80},
        {0x00059503, "lh a0,0(a1)", 0x1001, 0xFFFF8000},
        {0x0005d503, "lhu a0,0(a1)", 0x1001, 0x8000},
        {0x0015a503, "lw a0,1(a1) (unaligned)", 0x1000, 0x33008000},
        {0x00058503, "lb a0,0(a1) (last byte of memory)", 0x1FFF, 0x7F},
    };
    for (const LoadCase &c : cases) {
        SCOPED_TRACE(c.text);
        Rig m;
        m.load(c.word);
        m.put(0x1000, 0x00800080);
        m.mem[0x1004] = 0x33;
        m.mem[0x1005] = 0x44;
        m.mem[0x1FFF] = 0x7F;
        m.cpu.setRegister(A1, c.address);
        m.cpu.Step();
        EXPECT_EQ(m.cpu.getRegister(A0), c.expect);
    }
}

// Each store overwrites only its own bytes. sb puts 78 at 0x1000. sh at 0x1001 puts 78 56 at
// 0x1001 and 0x1002, so the word reads 0xAA567878.
TEST(Execute, StoresWriteTheirWidthOnly) {
    Rig m;
    m.load(0x00c58023); // sb a2,0(a1)
    m.put(0x1000, 0xAAAAAAAA);
    m.cpu.setRegister(A1, 0x1000);
    m.cpu.setRegister(A2, 0x12345678);
    m.cpu.Step();
    EXPECT_EQ(m.word(0x1000), 0xAAAAAA78u);

    // load rewrites the instruction at 0 and resets pc, but memory at 0x1000 keeps the earlier
    // store, so each expectation builds on the one before.
    m.load(0x00c59023); // sh a2,0(a1)
    m.cpu.setRegister(A1, 0x1001);
    m.cpu.setRegister(A2, 0x12345678);
    m.cpu.Step();
    EXPECT_EQ(m.word(0x1000), 0xAA567878u);

    // -3 from 0x1004 is 0x1001, so the bytes 44 33 22 11 go to 0x1001 through 0x1004. The word at
    // 0x1000 becomes 78 44 33 22, and 0x11 lands just past it.
    m.load(0xfec5aea3); // sw a2,-3(a1): unaligned, little-endian
    m.cpu.setRegister(A1, 0x1004);
    m.cpu.setRegister(A2, 0x11223344);
    m.cpu.Step();
    EXPECT_EQ(m.word(0x1000), 0x22334478u);
    EXPECT_EQ(uint8_t(m.mem[0x1004]), 0x11);

    m.load(0x0005a023); // sw zero,0(a1)
    m.cpu.setRegister(A1, 0x1000);
    m.cpu.Step();
    EXPECT_EQ(m.word(0x1000), 0u);
}

// --- control transfer -------------------------------------------------------

struct JumpCase {
    uint32_t word;
    const char *text;
    uint32_t at;
    uint32_t a1, a2, ra;
    uint32_t expectPc;
    uint32_t expectRa;
};

TEST(Execute, BranchesAndJumps) {
    // Targets are relative to the branch's own pc, and text ends at 0x300 so every target lies
    // inside it. jalr ra,0(ra) must read the old ra (0x200) before writing 0x84. jalr to 0x101
    // drops bit 0 and lands on 0x100. jal zero leaves ra at 0x77.
    const JumpCase cases[] = {
        {0x00c58863, "beq a1,a2,+16 taken", 0x20, 5, 5, 0, 0x30, 0},
        {0x00c58863, "beq a1,a2,+16 not taken", 0x20, 5, 6, 0, 0x24, 0},
        {0x00c59863, "bne a1,a2,+16", 0x20, 5, 6, 0, 0x30, 0},
        {0xfec5cee3, "blt a1,a2,-4 (signed)", 0x20, 0xFFFFFFFF, 1, 0, 0x1C, 0},
        {0x00c5d863, "bge a1,a2,+16 equal", 0x20, 3, 3, 0, 0x30, 0},
        {0x00c5d863, "bge a1,a2,+16 less", 0x20, 0x80000000, 3, 0, 0x24, 0},
        {0x00c5e863, "bltu a1,a2,+16 (unsigned)", 0x20, 0xFFFFFFFF, 1, 0, 0x24, 0},
        {0x00c5f863, "bgeu a1,a2,+16", 0x20, 0xFFFFFFFF, 1, 0, 0x30, 0},
        {0x00b58063, "beq a1,a1,. (itself)", 0x40, 0, 0, 0, 0x40, 0},
        {0xff9ff06f, "jal zero,-8", 0x20, 0, 0, 0x77, 0x18, 0x77},
        {0x008000ef, "jal ra,+8", 0x20, 0, 0, 0, 0x28, 0x24},
        {0x000080e7, "jalr ra,0(ra): jumps to the old ra", 0x80, 0, 0, 0x200, 0x200, 0x84},
        {0x00158067, "jalr zero,1(a1): bit 0 cleared", 0x20, 0x100, 0, 0x77, 0x100, 0x77},
    };
    for (const JumpCase &c : cases) {
        SCOPED_TRACE(c.text);
        Rig m;
        m.load(c.word, c.at, 0x300);
        m.cpu.setRegister(A1, c.a1);
        m.cpu.setRegister(A2, c.a2);
        m.cpu.setRegister(RA, c.ra);
        m.cpu.Step();
        EXPECT_EQ(m.cpu.pc, c.expectPc);
        EXPECT_EQ(m.cpu.getRegister(RA), c.expectRa);
    }
}

// Calls the decode helpers directly after load, so imm is checked as a signed value. Here beq
// gives -4, jal gives -8 and sw gives -3. After DecodeImm_S, rd reads -1.
TEST(Decode, NegativeImmediatesFillEveryUpperBit) {
    Rig m;
    m.load(0xfe000ee3); // beq zero,zero,-4
    m.cpu.DecodeImm_B();
    EXPECT_EQ(m.cpu.imm, -4);
    m.load(0xff9ff06f); // jal zero,-8
    m.cpu.DecodeImm_J();
    EXPECT_EQ(m.cpu.imm, -8);
    m.load(0xfec5aea3); // sw a2,-3(a1)
    m.cpu.DecodeImm_S();
    EXPECT_EQ(m.cpu.imm, -3);
    EXPECT_EQ(m.cpu.rd, -1);
    m.load(0x40c58533); // sub a0,a1,a2
    m.cpu.DecodeFunct_7();
    EXPECT_EQ(m.cpu.funct, 256);
}

// Each word must advance pc by 4 and leave a0 untouched, including the csrrs whose destination is
// a0 and any other bit pattern under the SYSTEM opcode.
TEST(Execute, FenceAndSystemAreNoOps) {
    const uint32_t words[] = {
        0x0ff0000f, // fence iorw,iorw
        0x0000100f, // fence.i
        0x00000073, // ecall
        0x00100073, // ebreak
        0xb0002573, // csrrs a0,mcycle,zero: a0 keeps its value
        0xFFFFFFF3, // any other bits with the SYSTEM opcode
    };
    for (uint32_t w : words) {
        SCOPED_TRACE(testing::Message() << std::hex << w);
        Rig m;
        m.load(w, 0x40);
        m.cpu.setRegister(A0, 0x1234);
        m.cpu.Step();
        EXPECT_EQ(m.cpu.pc, 0x44u);
        EXPECT_EQ(m.cpu.getRegister(A0), 0x1234u);
    }
}

// --- faults -------------------------------------------------------------------

struct FaultCase {
    uint32_t word;
    const char *text;
    uint32_t a1; // address operand where it matters
    const char *message;
};

TEST(Faults, ExactTextAndNothingChanges) {
    // Load and store with funct3 3 and address 0xFFFFFFFF must report the funct error, so the
    // function check runs before the memory check. lw at 0x1FFE would need bytes up to 0x2001. lb
    // at 0xFFFFFFFF would wrap to 0 if the bounds check added the length. The text segment here is
    // 0 to 0xFF, so sb at 0xFF is inside it.
    const FaultCase cases[] = {
        {0x00000000, "zero word", 0, "Illegal instruction at PC 64 (00000000)"},
        {0xFFFFFFFF, "all ones", 0, "Illegal instruction at PC 64 (FFFFFFFF)"},
        {0x12345677, "unknown opcode", 0, "Illegal instruction at PC 64 (77563412)"},
        {0x45014501, "two compressed li a0,0", 0, "Illegal instruction at PC 64 (01450145)"},
        {0x04000033, "funct7 2", 0,
         "RiscV_RV32I::Execute_IllegalFunction - Illegal funct 1000 at PC 33000004"},
        {0x40c59533, "funct7 0x20, funct3 1", 0,
         "RiscV_RV32I::Execute_IllegalFunction - Illegal funct 0101 at PC 3395C540"},
        {0xfe05d513, "shift immediate 1111111", 0,
         "RiscV_RV32I::Execute_IllegalFunction - Illegal funct 0500 at PC 13D505FE"},
        {0x000090e7, "jalr funct3 1", 0,
         "RiscV_RV32I::Execute_IllegalFunction - Illegal funct 0100 at PC E7900000"},
        {0x0005b503, "load funct3 3, before the memory check", 0xFFFFFFFF,
         "RiscV_RV32I::Execute_IllegalFunction - Illegal funct 0300 at PC 03B50500"},
        {0x00c5b023, "store funct3 3, before the memory check", 0xFFFFFFFF,
         "RiscV_RV32I::Execute_IllegalFunction - Illegal funct 0300 at PC 23B0C500"},
        {0x00c5a863, "branch funct3 2", 0,
         "RiscV_RV32I::Execute_IllegalFunction - Illegal funct 0200 at PC 63A8C500"},
        {0x0005a003, "lw zero beyond memory", 0x2000, "Segmentation fault"},
        {0x0005a503, "lw at 0x1FFE (word runs past the end)", 0x1FFE, "Segmentation fault"},
        {0x00058503, "lb at 0xFFFFFFFF (no wrap-around)", 0xFFFFFFFF, "Segmentation fault"},
        {0x00c5a023, "sw into the text segment", 0x10, "Access to .text segment"},
        {0x00c58023, "sb at textEnd - 1", 0xFF, "Access to .text segment"},
        {0x00058503, "lb from the text segment", 0x0, "Access to .text segment"},
    };
    for (const FaultCase &c : cases) {
        SCOPED_TRACE(c.text);
        Rig m;
        m.load(c.word, 0x40, 0x100);
        // Gives every register a distinct value, 0x1000 plus its number, so any stray write shows
        // up in the comparison afterwards.
        for (int i = 1; i < 32; ++i)
            m.cpu.setRegister(i, 0x1000u + uint32_t(i));
        m.cpu.setRegister(A1, c.a1);
        const std::vector<char> memBefore = m.mem;
        uint32_t regsBefore[32];
        std::memcpy(regsBefore, m.cpu.x, sizeof regsBefore);

        // After a fault, pc stays at 0x40 and registers and memory match the snapshot. A second
        // Step therefore meets the same instruction and must fail with the same text.
        EXPECT_EQ(stepError(m.cpu), c.message);
        EXPECT_EQ(m.cpu.pc, 0x40u);
        EXPECT_EQ(0, std::memcmp(regsBefore, m.cpu.x, sizeof regsBefore));
        EXPECT_TRUE(m.mem == memBefore);
        EXPECT_EQ(stepError(m.cpu), c.message) << "the same fault again";
    }
}

TEST(Memory, BoundsAndTextSegment) {
    Rig m;
    // Text spans 0x100 up to but not including 0x200. getMemory returns a pointer into memory when
    // the access is allowed and throws otherwise.
    m.cpu.Load(m.mem.data(), 0x2000, 0, 0, 0x100, 0x200);
    const struct {
        uint32_t address, n;
        const char *message; // empty: allowed
    } cases[] = {
        {0x1FFF, 1, ""},
        {0x1FFE, 4, "Segmentation fault"},
        {0xFFFFFFFF, 1, "Segmentation fault"}, // no wrap-around to 0
        {0xFE, 4, ""},                         // begins below the segment
        {0x100, 1, "Access to .text segment"},
        {0x1FF, 1, "Access to .text segment"},
        {0x200, 1, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address << "/" << c.n);
        std::string message;
        try {
            // The case at 0xFE with 4 bytes reaches 0x101 and is still expected to succeed, so
            // only the start address is compared with the segment. 0x200 is just past the segment
            // and is allowed.
            EXPECT_EQ(m.cpu.getMemory(c.address, c.n), m.mem.data() + c.address);
        } catch (const Exception &e) {
            message = e.Message();
        }
        EXPECT_EQ(message, c.message);
    }
}

// Stores report a touch of the watched range (a device in memory) with any of
// their bytes; loads and stores elsewhere do not.
TEST(Memory, StoresIntoTheWatchedRangeAreReported) {
    const struct {
        uint32_t word; // stores a2 at 0(a1)
        const char *text;
        uint32_t address;
        bool touches;
    } cases[] = {
        {0x00c5a023, "sw ending below", 0x1AFC, false},
        {0x00c5a023, "sw reaching the first byte", 0x1AFD, true},
        {0x00c59023, "sh reaching the first byte", 0x1AFF, true},
        {0x00c58023, "sb on the last byte", 0x1B05, true},
        {0x00c58023, "sb right above", 0x1B06, false},
        {0x00c5a023, "sw far away", 0x100, false},
        {0x0005a503, "lw from inside", 0x1B00, false},
    };
    // The watched range is the 6 bytes 0x1B00 to 0x1B05. A sw at 0x1AFC covers 0x1AFC to 0x1AFF
    // and misses it, while one at 0x1AFD reaches 0x1B00 and touches it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        Rig m;
        // Text ends at 4, covering only the one instruction word, so stores to 0x100 and above are
        // allowed.
        m.load(c.word, 0, 4);
        m.cpu.watch(0x1B00, 6);
        // Cleared before each Step so that only that Step's store can set it.
        m.cpu.attention = 0;
        m.cpu.setRegister(A1, c.address);
        m.cpu.Step();
        EXPECT_EQ(m.cpu.attention != 0, c.touches);

        // A watch length of 0 leaves nothing watched. GoTo(0) runs the same store again, and
        // attention must stay 0 even for the cases that touched the range before.
        m.cpu.watch(0x1B00, 0); // nothing watched
        m.cpu.attention = 0;
        m.cpu.GoTo(0);
        m.cpu.Step();
        EXPECT_EQ(m.cpu.attention, 0);
    }
}

// --- state and lifecycle ----------------------------------------------------

TEST(State, UnloadedProcessor) {
    // A processor that was never loaded starts with all registers at zero and refuses Step and
    // GoTo. Reset still works without a program, setting pc and x2.
    RiscV_RV32I cpu;
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(cpu.x[i], 0u) << "x" << i;
    EXPECT_EQ(stepError(cpu), "Program non loaded");
    try {
        cpu.GoTo(0);
        ADD_FAILURE() << "GoTo without a program";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "Program non loaded");
    }
    cpu.Reset(0x10, 0x1A40);
    EXPECT_EQ(cpu.pc, 0x10u);
    EXPECT_EQ(cpu.getRegister(2), 0x1A40u);

    std::vector<char> mem(16);
    // Size 0 does not count as a loaded program, even with a valid pointer.
    cpu.Load(mem.data(), 0, 0, 0, 0, 4); // size 0: still not loaded
    EXPECT_EQ(stepError(cpu), "Program non loaded");
}

TEST(State, LoadResetAndRegisterZero) {
    Rig m;
    m.cpu.setRegister(5, 55);
    // setRegister on register 0 is dropped, so x0 stays 0.
    m.cpu.setRegister(0, 5);
    EXPECT_EQ(m.cpu.x[0], 0u) << "a write to x0 is dropped";
    m.cpu.Load(m.mem.data(), 0x2000, 8, 0x1A40, 0, 0x10);
    EXPECT_EQ(m.cpu.getRegister(5), 55u) << "Load keeps the other registers";
    EXPECT_EQ(m.cpu.getRegister(2), 0x1A40u);
    EXPECT_EQ(m.cpu.pc, 8u);
    m.mem[0x1000] = 9;
    // Reset clears every register except the new x2, sets pc, and leaves memory alone. Load, by
    // contrast, keeps the other registers.
    m.cpu.Reset(4, 0x100);
    EXPECT_EQ(m.cpu.getRegister(5), 0u);
    EXPECT_EQ(m.cpu.getRegister(2), 0x100u);
    EXPECT_EQ(m.cpu.pc, 4u);
    EXPECT_EQ(m.mem[0x1000], 9) << "Reset leaves memory alone";
}

TEST(State, RunningOffTheEndOfText) {
    Rig m;
    // The nop is the last word before text end 0x10. Stepping it puts pc at 0x10, the next Step
    // faults without moving pc, and GoTo can still bring the program back.
    m.load(0x00000013, 0x0C, 0x10); // nop, the last instruction
    m.cpu.Step();
    EXPECT_EQ(m.cpu.pc, 0x10u);
    EXPECT_EQ(stepError(m.cpu), "Segmentation fault");
    EXPECT_EQ(m.cpu.pc, 0x10u);
    EXPECT_NO_THROW(m.cpu.GoTo(0x0C)) << "GoTo works from textEnd";
}

TEST(State, StepNeedsTheWholeWordInsideMemory) {
    // With 16 bytes of memory, the word at 0x0E would span 0x0E to 0x11. Step refuses it even
    // though text is declared up to 0x20.
    Rig m(0x10);
    m.cpu.Load(m.mem.data(), 0x10, 0x0E, 0, 0, 0x20); // text end beyond memory
    EXPECT_EQ(stepError(m.cpu), "Segmentation fault");
    m.cpu.pc = 0x20;
    EXPECT_EQ(stepError(m.cpu), "Segmentation fault");
}

TEST(State, GoTo) {
    Rig m;
    // Text is 0x10 up to but not including 0x100. GoTo accepts any pc inside it, including the
    // unaligned 0x13, and rejects 0x0F, 0x100 and 0xFFFFFFFF with "Invalid offset", leaving pc
    // where it was.
    m.cpu.Load(m.mem.data(), 0x2000, 0, 0, 0x10, 0x100);
    EXPECT_NO_THROW(m.cpu.GoTo(0x10));
    EXPECT_NO_THROW(m.cpu.GoTo(0x13)) << "no alignment test";
    EXPECT_EQ(m.cpu.pc, 0x13u);
    for (uint32_t bad : {0x0Fu, 0x100u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(bad);
        try {
            m.cpu.GoTo(bad);
            ADD_FAILURE() << bad;
        } catch (const Exception &e) {
            EXPECT_STREQ(e.what(), "Invalid offset");
        }
    }
    EXPECT_EQ(m.cpu.pc, 0x13u);
}

} // namespace
