// Field extraction for the standard RISC-V instruction formats.
// Sign extension is done by shifting an int32_t, never with bitfields.
#pragma once

#include <cstdint>

namespace fields {

constexpr uint32_t opcode(uint32_t w) {
    return w & 0x7F;
}
constexpr int32_t rd(uint32_t w) {
    return int32_t((w >> 7) & 0x1F);
}
constexpr int32_t rs1(uint32_t w) {
    return int32_t((w >> 15) & 0x1F);
}
constexpr int32_t rs2(uint32_t w) {
    return int32_t((w >> 20) & 0x1F);
}
constexpr int32_t funct3(uint32_t w) {
    return int32_t((w >> 12) & 0x7);
}
constexpr int32_t funct7(uint32_t w) {
    return int32_t(w >> 25);
}

constexpr int32_t immI(uint32_t w) {
    return int32_t(w) >> 20;
}
constexpr int32_t immS(uint32_t w) {
    return int32_t((w & 0xFE000000u) | ((w >> 7 & 0x1F) << 20)) >> 20;
}
constexpr int32_t immB(uint32_t w) {
    uint32_t v = (w & 0x80000000u)            // bit 12
                 | ((w & 0x80u) << 23)        // bit 11
                 | ((w >> 1) & 0x3F000000u)   // bits 10..5
                 | ((w << 12) & 0x00F00000u); // bits 4..1
    return int32_t(v) >> 19;
}
// The upper immediate unshifted: w[31:12] as a signed 20-bit value.
constexpr int32_t immU(uint32_t w) {
    return int32_t(w) >> 12;
}
constexpr int32_t immJ(uint32_t w) {
    uint32_t v = (w & 0x80000000u)           // bit 20
                 | ((w & 0x000FF000u) << 11) // bits 19..12
                 | ((w & 0x00100000u) << 2)  // bit 11
                 | ((w >> 9) & 0x003FF000u); // bits 10..1
    return int32_t(v) >> 11;
}

// A load's or a store's memory access (RV32I's sizes only): bytes is 0 for
// any other word.
struct Access {
    uint32_t bytes = 0;
    int32_t offset = 0;
    bool store = false;
};
constexpr Access accessOf(uint32_t w) {
    const int32_t f3 = funct3(w);
    if (opcode(w) == 0x03 && (f3 <= 2 || f3 == 4 || f3 == 5))
        return {1u << (f3 & 3), immI(w), false};
    if (opcode(w) == 0x23 && f3 <= 2) return {1u << f3, immS(w), true};
    return {};
}

} // namespace fields
