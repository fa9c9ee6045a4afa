// The disassembler: single instructions beside their objdump text, and the
// listing of a small executable. The byte-for-byte comparison with objdump
// over many generated programs is difftest/disasm_diff.py (in ctest as
// disasm_difftest).
#include "ElfBuilder.h"

#include "Disassembler.h"
#include "Elf.h"

#include <gtest/gtest.h>

TEST(Disasm, InstructionsAsObjdumpNamesThem) {
    struct Row {
        uint32_t word;
        const char *mnemonic, *operands;
    } rows[] = {
        {0x00000013, "nop", ""},
        {0x00100013, "li", "zero,1"},
        {0x00050513, "mv", "a0,a0"},
        {0x00150513, "add", "a0,a0,1"}, // addi under the register form's name
        {0xfff54513, "not", "a0,a0"},
        {0x0ff5f593, "zext.b", "a1,a1"},
        {0x00153513, "seqz", "a0,a0"},
        {0x00003513, "sltiu", "a0,zero,0"},
        {0x00a52513, "slti", "a0,a0,10"}, // not the assembler's "slt a0,a0,10"
        {0x00b51533, "sll", "a0,a0,a1"},
        {0x00b55513, "srl", "a0,a0,0xb"},
        {0x40155513, "sra", "a0,a0,0x1"},
        {0x40b00533, "neg", "a0,a1"},
        {0x00a03533, "snez", "a0,a0"},
        {0x00052533, "sltz", "a0,a0"},
        {0x00a02533, "sgtz", "a0,a0"},
        {0x02b54533, "div", "a0,a0,a1"},
        {0xfffff5b7, "lui", "a1,0xfffff"},
        {0xff842583, "lw", "a1,-8(s0)"},
        {0x00b52023, "sw", "a1,0(a0)"},
        {0x0000006f, "j", "100"},
        {0x008000ef, "jal", "108"},
        {0x008005ef, "jal", "a1,108"},
        {0x00008067, "ret", ""},
        {0x004500e7, "jalr", "4(a0)"},
        {0x00050567, "jalr", "a0,a0"},
        {0x00050463, "beqz", "a0,108"},
        {0x00a04463, "bgtz", "a0,108"},
        {0x00a05463, "blez", "a0,108"},
        {0x0ff0000f, "fence", ""},
        {0x0330000f, "fence", "rw,rw"},
        {0x0000000f, "fence", "unknown,unknown"},
        {0x8330000f, "fence.tso", ""},
        {0x0000100f, ".4byte", "0x100f"}, // fence.i needs zifencei
        {0x00000073, "ecall", ""},
        {0x00100073, "ebreak", ""},
        {0xc0001073, "unimp", ""},
        {0xc0002573, "rdcycle", "a0"},
        {0x34151073, ".4byte", "0x34151073"}, // csrw needs zicsr
        {0x00000000, ".2byte", "0x0"},
        {0x12345678, ".2byte", "0x5678"},
    };
    for (const Row &r : rows) {
        const disasm::Instruction insn = disasm::disassembleInstruction(r.word, 0x100);
        EXPECT_EQ(insn.mnemonic, r.mnemonic) << std::hex << r.word;
        EXPECT_EQ(insn.operands, r.operands) << std::hex << r.word;
    }
}

TEST(Disasm, CsrInstructionsWithZicsr) {
    const disasm::Isa isa = disasm::Isa::fromAttributes("rv32i2p1_m2p0_zicsr2p0", 1, 11, 0);
    EXPECT_EQ(disasm::disassembleInstruction(0x3412d073, 0, isa).operands, "mepc,5");
    EXPECT_EQ(disasm::disassembleInstruction(0x3412d073, 0, isa).mnemonic, "csrw");
    EXPECT_EQ(disasm::disassembleInstruction(0x00002573, 0, isa).operands, "a0,ustatus");
    // ustatus left the privileged spec in 1.12, objdump's default.
    const disasm::Isa latest = disasm::Isa::fromAttributes("rv32i2p1_zicsr2p0", 0, 0, 0);
    EXPECT_EQ(disasm::disassembleInstruction(0x00002573, 0, latest).operands, "a0,0x0");
}

TEST(Disasm, ListingOfAnExecutable) {
    // lui/add pairs get objdump's address comment; a branch back to _start,
    // a run of zeros, and a word that is no instruction.
    const auto file =
        testelf::Builder({0x00011537, 0x00450513, 0xfe050ce3, 0, 0, 0, 0x0000100f, 0x00008067})
            .build();
    const program::Image image = elf::readElf(file.data(), file.size());
    EXPECT_EQ(disasm::objdumpListing(image, "dir/prog.elf"),
              "\n"
              "dir/prog.elf:     file format elf32-littleriscv\n"
              "\n"
              "\n"
              "Disassembly of section .text:\n"
              "\n"
              "00010074 <_start>:\n"
              "   10074:\t00011537          \tlui\ta0,0x11\n"
              "   10078:\t00450513          \tadd\ta0,a0,4 # 11004 <table+0x4>\n"
              "   1007c:\tfe050ce3          \tbeqz\ta0,10074 <_start>\n"
              "\t...\n"
              "   1008c:\t0000100f          \t.4byte\t0x100f\n"
              "   10090:\t00008067          \tret\n");
}
