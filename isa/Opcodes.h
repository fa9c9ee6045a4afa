// The one instruction table of the assembler and the disassembler, as GNU's
// RISC-V opcode table serves both as and objdump. Each row is one mnemonic
// with one operand form. The disassembler takes the first row whose match
// and mask fit a word, in table order, so an alias (nop, li, mv) comes before
// the instruction it names; the assembler tries the rows of a mnemonic in
// table order and takes the first whose operands fit. Operand letters:
//   d s t  rd, rs1, rs2           j  12-bit signed immediate or %lo/%pcrel_lo
//   o      load offset before (s) q  store offset before (s)
//   u      20-bit upper immediate or %hi/%pcrel_hi
//   >      shift amount 0..31     p  branch target    a  jump target
//   E      CSR                    Z  5-bit immediate in rs1
//   P Q    fence predecessor and successor sets
//   Ca     a compressed jump target (never encoded here)
// and, in macros only:
//   c      call target            I  li constant      B  la symbol or constant
//   A      symbol of a load/store with a symbol address
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace isa {

// What a row needs beyond the base RV32I.
enum class Extension : uint8_t { I, M, Zmmul, Zicsr, Zifencei, C };

// How GNU as names an extension in "extension `...' required".
std::string_view requiredText(Extension extension);

enum class Form : uint8_t {
    Base,  // an instruction of its own
    Alias, // another name or operand form of a base instruction
};

// A macro row is for the assembler only: it expands into several words (or
// picks its words by value), so the disassembler never prints it.
enum class Macro : uint8_t {
    None,
    LoadImmediate, // li rd, constant
    LoadAddress,   // la / lla
    LoadSymbol,    // lb ... lw rd, symbol
    StoreSymbol,   // sb ... sw rs2, symbol, rt
    Call,          // call, tail, jump: auipc + jalr
    SignExtendByte,
    SignExtendHalf,
    ZeroExtendHalf,
};

struct Opcode {
    std::string_view name;
    std::string_view operands;
    // The word with every operand field zero, and the bits it fixes. A macro
    // keeps in `match` the registers it fixes (call's t1) or the load or
    // store it ends with, and has no mask.
    uint32_t match, mask;
    Extension extension;
    Form form;
    Macro macro = Macro::None;
};

std::span<const Opcode> opcodes();

} // namespace isa
