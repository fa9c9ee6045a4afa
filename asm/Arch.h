// The ISA string GNU as writes into its $x mapping symbols, kept up to date
// through .attribute arch and .option arch. Only what RV32IM code can use is
// accepted: the base I, M, and the Zicsr, Zifencei and Zmmul extensions
// (I before version 2.1 implies the first two, M implies Zmmul).
#pragma once

#include <string>
#include <string_view>

namespace assembler {

// Replaces the ISA with `isa` ("rv32i2p1_m2p0"); false with a message when
// it names something else.
bool setArch(std::string &arch, std::string_view isa, bool &hasM, std::string &error);

// Applies ".option arch, +ext, -ext" or a whole ISA string.
bool updateArch(std::string &arch, std::string_view change, bool &hasM, std::string &error);

} // namespace assembler
