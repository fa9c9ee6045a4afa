// RV32I base integer instructions plus the M extension's multiply and divide.
#pragma once

#include "RiscV.h"
#include "fields.h"

#include <cstdint>

class RiscV_RV32I final : public RiscV {
public:
    // The instruction being executed, as its format decoder left it.
    int32_t imm = 0;
    int32_t funct = 0;
    int32_t rs1 = 0;
    int32_t rs2 = 0;
    int32_t rd = 0;

    void Process() final;
    template <unsigned checks = 0> bool Decode();
    // The base's Step, calling this class's Process without the vtable;
    // inlined whole into the caller's loop, however large that loop grows.
    [[gnu::always_inline]] void Step() {
        stepWith([this]() __attribute__((always_inline)) { RiscV_RV32I::Process(); });
    }
    // Step with the store path's extra checks (RiscV::StoreChecks), inlined
    // as Step is: out of line, a recording loop paid a call per instruction.
    template <unsigned checks> [[gnu::always_inline]] void StepChecked() {
        stepWith([this]() __attribute__((always_inline)) {
            if (!Decode<checks>()) RiscV::Process();
        });
    }

    void DecodeFunct_7();
    void DecodeImm_I();
    void DecodeImm_S();
    void DecodeImm_B();
    void DecodeImm_U();
    void DecodeImm_J();

    void Execute_lui();
    void Execute_auipc();
    void Execute_jal();
    void Execute_jalr();
    void Execute_fence() {}
    void Execute_ecall_ebreak();

    void Execute_R();
    void Execute_I_bits();
    void Execute_I_load();
    template <unsigned checks = 0> void Execute_S();
    void Execute_B();

    [[noreturn]] void Execute_IllegalFunction();

private:
    // Records a served ECALL or EBREAK for the owner (the slow path).
    void noteTrap(uint32_t word);
    // x[0] is zero from construction and Reset and is never written, so
    // reading it needs no test.
    uint32_t reg(int32_t i) const { return x[uint32_t(i)]; }
    void write(uint32_t value) {
        if (rd != 0) x[uint32_t(rd)] = value;
    }
};

// The instruction set is inline, so that a caller that knows the
// processor's type (the window's run loop, the runner) gets the whole step
// as straight-line code. RiscV_RV32I.cpp holds only the cold error path.
#define TW_HOT [[gnu::always_inline]] inline
#include "Dispatch.inc"
#include "Execute.inc"
#include "Formats.inc"
#undef TW_HOT
