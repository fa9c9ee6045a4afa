// A RISC-V disassembler whose listing is byte for byte what Debian 12's
// riscv64-unknown-elf-objdump -d (binutils 2.40) prints for an RV32IM
// executable. Standard C++ only.
#pragma once

#include "ProgramImage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace disasm {

// The extensions and CSR names objdump takes from a file's attributes.
struct Isa {
    bool m = true;      // mul* (zmmul) and div/rem
    bool zicsr = false; // csrr, csrw, ... (rdcycle, unimp and friends need only I)
    bool zifencei = false;
    // The privileged spec that names the CSRs: 0 1.9.1, 1 1.10, 2 1.11, 3 1.12.
    int privSpec = 3;

    // What `-march=rv32im` gives: I and M, no zicsr or zifencei.
    static Isa rv32im() { return Isa{}; }
    // Read from an ISA string such as "rv32i2p1_m2p0_zicsr2p0" and a
    // privileged spec version (all zero: none), as objdump reads them; an
    // empty string means objdump's default, rv64gc.
    static Isa fromAttributes(std::string_view arch, uint32_t privMajor, uint32_t privMinor,
                              uint32_t privRevision);
};

// One instruction as objdump prints it: "beqz" and "a0,1c". A branch or jump
// target is printed in hex without 0x, as the listing does before its
// " <symbol+0x..>"; `target` holds it. A word that is no instruction gives
// ".4byte" (or ".2byte", ...) and its value.
struct Instruction {
    std::string mnemonic;
    std::string operands;
    uint32_t length = 4;    // bytes taken: 2 for a word whose low bits are not 11, ...
    bool hasTarget = false; // a branch or jump
    uint32_t target = 0;
};

Instruction disassembleInstruction(uint32_t word, uint32_t address, const Isa &isa = Isa::rv32im());

// The whole text of `objdump -d FILE` for the image, FILE being fileName as
// the user gave it: headings, symbol lines, instruction and data lines,
// "..." for runs of zeros.
std::string objdumpListing(const program::Image &image, std::string_view fileName);

// The address of the first 16-bit instruction that listing shows, found by
// the same sweep (data mapping symbols and objects are not instructions).
std::optional<uint32_t> firstCompressedInstruction(const program::Image &image);

} // namespace disasm
