#include "RiscV_RV32I.h"

#include <cstdio>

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

[[gnu::cold, gnu::noinline]] void RiscV_RV32I::noteTrap(uint32_t word) {
    if (word == 0x00000073)
        trap = Trap::Ecall;
    else if (word == 0x00100073)
        trap = Trap::Ebreak;
    else
        return;
    attention = 1;
}
