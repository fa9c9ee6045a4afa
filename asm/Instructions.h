// The assembler's side of the instruction table (isa/Opcodes.h): the rows
// by mnemonic, the mnemonics of extensions outside the table, and the field
// encoders. Rows with a macro expand into several instructions
// (Parser::expand).
#pragma once

#include "Opcodes.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace assembler {

// The rows of one mnemonic in table order, empty when the table has none.
std::span<const isa::Opcode *const> rowsOf(std::string_view mnemonic);

// The extension a mnemonic outside the table needs, in GNU as's words
// ("f' or `zfinx" for fadd.s), or empty.
std::string_view extensionOf(std::string_view mnemonic);

// Field encoders.
constexpr uint32_t encodeRd(uint32_t r) {
    return (r & 31) << 7;
}
constexpr uint32_t encodeRs1(uint32_t r) {
    return (r & 31) << 15;
}
constexpr uint32_t encodeRs2(uint32_t r) {
    return (r & 31) << 20;
}
constexpr uint32_t encodeI(uint64_t v) {
    return uint32_t(v & 0xFFF) << 20;
}
constexpr uint32_t encodeS(uint64_t v) {
    return uint32_t(v & 0x1F) << 7 | uint32_t((v >> 5) & 0x7F) << 25;
}
constexpr uint32_t encodeB(uint64_t v) {
    return uint32_t((v >> 1) & 0xF) << 8 | uint32_t((v >> 5) & 0x3F) << 25 |
           uint32_t((v >> 11) & 1) << 7 | uint32_t((v >> 12) & 1) << 31;
}
constexpr uint32_t encodeJ(uint64_t v) {
    return uint32_t((v >> 1) & 0x3FF) << 21 | uint32_t((v >> 11) & 1) << 20 |
           uint32_t((v >> 12) & 0xFF) << 12 | uint32_t((v >> 20) & 1) << 31;
}
// The upper immediate of a value: bits 31..12, bits below dropped.
constexpr uint32_t encodeU(uint64_t v) {
    return uint32_t(v) & 0xFFFFF000u;
}
// %hi: rounded so that %lo, sign-extended, adds back to the value.
constexpr uint64_t highPart(uint64_t v) {
    return (v + 0x800) & ~uint64_t(0xFFF);
}

inline constexpr uint32_t matchBeq = 0x00000063, matchBne = 0x00001063;
inline constexpr uint32_t matchJal = 0x0000006F, matchJalr = 0x00000067;
inline constexpr uint32_t matchAuipc = 0x00000017, matchLui = 0x00000037;
inline constexpr uint32_t matchAddi = 0x00000013, matchSlli = 0x00001013;
inline constexpr uint32_t matchSrli = 0x00005013, matchSrai = 0x40005013;
inline constexpr uint32_t nopWord = 0x00000013;
inline constexpr uint16_t compressedNop = 0x0001;

} // namespace assembler
