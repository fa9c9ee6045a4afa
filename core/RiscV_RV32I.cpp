// Decoding and dispatch, and the instructions the dispatcher runs itself.
// The five executors of the instruction groups are in Execute.inc, compiled
// into this unit so that they inline into Decode.
#include "RiscV_RV32I.h"

#include "fields.h"

#include <cstdio>

void RiscV_RV32I::DecodeFunct_7() {
    const uint32_t w = getInstruction();
    opcode = int32_t(fields::opcode(w));
    funct = fields::funct3(w) + 8 * fields::funct7(w);
    rs1 = fields::rs1(w);
    rs2 = fields::rs2(w);
    rd = fields::rd(w);
}

void RiscV_RV32I::DecodeImm_I() {
    const uint32_t w = getInstruction();
    opcode = int32_t(fields::opcode(w));
    imm = fields::immI(w);
    funct = fields::funct3(w);
    rs1 = fields::rs1(w);
    rs2 = -1;
    rd = fields::rd(w);
}

void RiscV_RV32I::DecodeImm_S() {
    const uint32_t w = getInstruction();
    opcode = int32_t(fields::opcode(w));
    imm = fields::immS(w);
    funct = fields::funct3(w);
    rs1 = fields::rs1(w);
    rs2 = fields::rs2(w);
    rd = -1;
}

void RiscV_RV32I::DecodeImm_B() {
    const uint32_t w = getInstruction();
    opcode = int32_t(fields::opcode(w));
    imm = fields::immB(w);
    funct = fields::funct3(w);
    rs1 = fields::rs1(w);
    rs2 = fields::rs2(w);
    rd = -1;
}

void RiscV_RV32I::DecodeImm_U() {
    const uint32_t w = getInstruction();
    opcode = int32_t(fields::opcode(w));
    imm = fields::immU(w);
    funct = -1;
    rs1 = -1;
    rs2 = -1;
    rd = fields::rd(w);
}

void RiscV_RV32I::DecodeImm_J() {
    const uint32_t w = getInstruction();
    opcode = int32_t(fields::opcode(w));
    imm = fields::immJ(w);
    funct = -1;
    rs1 = -1;
    rs2 = -1;
    rd = fields::rd(w);
}

void RiscV_RV32I::Execute_lui() {
    write(uint32_t(imm) << 12);
}

void RiscV_RV32I::Execute_auipc() {
    write((uint32_t(imm) << 12) + pc);
}

void RiscV_RV32I::Execute_jal() {
    write(pc + 4);
    pc = pc + uint32_t(imm) - 4;
}

void RiscV_RV32I::Execute_jalr() {
    if (funct != 0) Execute_IllegalFunction();
    const uint32_t target = (reg(rs1) + uint32_t(imm)) & ~1u; // rs1 read before rd is written
    write(pc + 4);
    pc = target - 4;
}

[[gnu::cold, gnu::noinline]] void RiscV_RV32I::Execute_IllegalFunction() {
    const auto *p = reinterpret_cast<const unsigned char *>(memory) + pc;
    const unsigned f = unsigned(funct) & 0xFFFF;
    char text[96];
    std::snprintf(text, sizeof text,
                  "RiscV_RV32I::Execute_IllegalFunction - Illegal funct %02X%02X at PC "
                  "%02X%02X%02X%02X",
                  f & 0xFF, f >> 8, p[0], p[1], p[2], p[3]);
    throw Exception(text);
}

#include "Execute.inc"

// Flattened: the decoders and executors inline into one switch.
[[gnu::flatten]] bool RiscV_RV32I::Decode() {
    switch (fields::opcode(getInstruction())) {
    case 0x03: // loads
        DecodeImm_I();
        Execute_I_load();
        return true;
    case 0x0F: // FENCE, FENCE.I: no field is written
        Execute_fence();
        return true;
    case 0x13: // register-immediate
        DecodeImm_I();
        Execute_I_bits();
        return true;
    case 0x17: // AUIPC
        DecodeImm_U();
        Execute_auipc();
        return true;
    case 0x23: // stores
        DecodeImm_S();
        Execute_S();
        return true;
    case 0x33: // register-register, M extension
        DecodeFunct_7();
        Execute_R();
        return true;
    case 0x37: // LUI
        DecodeImm_U();
        Execute_lui();
        return true;
    case 0x63: // branches
        DecodeImm_B();
        Execute_B();
        return true;
    case 0x67: // JALR
        DecodeImm_I();
        Execute_jalr();
        return true;
    case 0x6F: // JAL
        DecodeImm_J();
        Execute_jal();
        return true;
    case 0x73: // ECALL, EBREAK, CSR*: decoded, never executed
        DecodeImm_U();
        Execute_ecall_ebreak();
        return true;
    default: return false;
    }
}

void RiscV_RV32I::Process() {
    if (!Decode()) RiscV::Process();
}
