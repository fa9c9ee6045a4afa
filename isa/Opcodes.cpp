/*
 * Defines a constant table of RISC-V instruction rows and two lookups over it. Each row gives a
 * mnemonic, an operand format, a match value and a mask, the extension that must be present,
 * whether it is a base instruction or an alias, and for some rows a macro kind. The mask marks an
 * encoding's fixed bits and the match gives their values: for add, mask 0xfe00707f keeps funct7,
 * funct3 and the opcode, so "add a0,a1,a2" (0x00c58533) masked gives 0x00000033, add's match. Row
 * order matters where rows overlap, as the table's own comment explains.
 */
#include "Opcodes.h"

namespace isa {

namespace {

using X = Extension;
using M = Macro;
// Short names for the two forms keep each row on one line. Base rows are the real instructions.
// Alias rows name the same bits another way (nop is addi with every bit fixed by mask 0xffffffff)
// or are written only for the assembler. Each macro row is an alias with mask 0, whose macro kind
// tells how it expands.
constexpr Form Base = Form::Base, Alias = Form::Alias;

// In objdump's order where rows overlap; the rows of one mnemonic in GNU as's
// order. Where two rows print the same instruction under the register form's
// name ("add a0,a0,1" for addi), that is what binutils 2.40 prints; where an
// alias only the assembler takes follows its base row (slt with an
// immediate after slti), objdump prints the base name.
constexpr Opcode table[] = {
    // System, jumps and upper immediates.
    {"unimp", "", 0xc0001073, 0xffffffff, X::I, Alias},
    {"ebreak", "", 0x00100073, 0xffffffff, X::I, Base},
    {"sbreak", "", 0x00100073, 0xffffffff, X::I, Alias},
    {"ret", "", 0x00008067, 0xffffffff, X::I, Alias},
    {"jr", "s", 0x00000067, 0xfff07fff, X::I, Alias},
    {"jr", "o(s)", 0x00000067, 0x00007fff, X::I, Alias},
    {"jr", "s,j", 0x00000067, 0x00007fff, X::I, Alias},
    {"jalr", "s", 0x000000e7, 0xfff07fff, X::I, Alias},
    {"jalr", "o(s)", 0x000000e7, 0x00007fff, X::I, Alias},
    {"jalr", "s,j", 0x000000e7, 0x00007fff, X::I, Alias},
    {"jalr", "d,s", 0x00000067, 0xfff0707f, X::I, Alias},
    {"jalr", "d,o(s)", 0x00000067, 0x0000707f, X::I, Base},
    {"jalr", "d,s,j", 0x00000067, 0x0000707f, X::I, Base},
    {"j", "a", 0x0000006f, 0x00000fff, X::I, Alias},
    {"jal", "a", 0x000000ef, 0x00000fff, X::I, Alias},
    {"jal", "d,a", 0x0000006f, 0x0000007f, X::I, Base},
    {"jal", "Ca", 0x00002001, 0x0000e003, X::C, Alias},
    {"call", "d,c", 6u << 15, 0, X::I, Alias, M::Call},
    {"call", "c", 1u << 15 | 1u << 7, 0, X::I, Alias, M::Call},
    {"tail", "c", 6u << 15, 0, X::I, Alias, M::Call},
    {"jump", "c,s", 0, 0, X::I, Alias, M::Call},
    {"nop", "", 0x00000013, 0xffffffff, X::I, Alias},
    {"lui", "d,u", 0x00000037, 0x0000007f, X::I, Base},
    {"li", "d,j", 0x00000013, 0x000ff07f, X::I, Alias},
    {"li", "d,I", 0, 0, X::I, Alias, M::LoadImmediate},
    {"mv", "d,s", 0x00000013, 0xfff0707f, X::I, Alias},
    {"move", "d,s", 0x00000013, 0xfff0707f, X::I, Alias},
    {"zext.b", "d,s", 0x0ff07013, 0xfff0707f, X::I, Alias},
    {"sext.b", "d,s", 0, 0, X::I, Alias, M::SignExtendByte},
    {"sext.h", "d,s", 0, 0, X::I, Alias, M::SignExtendHalf},
    {"zext.h", "d,s", 0, 0, X::I, Alias, M::ZeroExtendHalf},
    {"and", "d,s,t", 0x00007033, 0xfe00707f, X::I, Base},
    {"and", "d,s,j", 0x00007013, 0x0000707f, X::I, Alias},
    {"andi", "d,s,j", 0x00007013, 0x0000707f, X::I, Base},
    {"beqz", "s,p", 0x00000063, 0x01f0707f, X::I, Alias},
    {"beq", "s,t,p", 0x00000063, 0x0000707f, X::I, Base},
    {"blez", "t,p", 0x00005063, 0x000ff07f, X::I, Alias},
    {"bgez", "s,p", 0x00005063, 0x01f0707f, X::I, Alias},
    {"bge", "s,t,p", 0x00005063, 0x0000707f, X::I, Base},
    {"bgeu", "s,t,p", 0x00007063, 0x0000707f, X::I, Base},
    {"ble", "t,s,p", 0x00005063, 0x0000707f, X::I, Alias},
    {"bleu", "t,s,p", 0x00007063, 0x0000707f, X::I, Alias},
    {"bltz", "s,p", 0x00004063, 0x01f0707f, X::I, Alias},
    {"bgtz", "t,p", 0x00004063, 0x000ff07f, X::I, Alias},
    {"blt", "s,t,p", 0x00004063, 0x0000707f, X::I, Base},
    {"bltu", "s,t,p", 0x00006063, 0x0000707f, X::I, Base},
    {"bgt", "t,s,p", 0x00004063, 0x0000707f, X::I, Alias},
    {"bgtu", "t,s,p", 0x00006063, 0x0000707f, X::I, Alias},
    {"bnez", "s,p", 0x00001063, 0x01f0707f, X::I, Alias},
    {"bne", "s,t,p", 0x00001063, 0x0000707f, X::I, Base},
    {"add", "d,s,t", 0x00000033, 0xfe00707f, X::I, Base},
    {"add", "d,s,j", 0x00000013, 0x0000707f, X::I, Alias},
    {"addi", "d,s,j", 0x00000013, 0x0000707f, X::I, Base},
    {"neg", "d,t", 0x40000033, 0xfe0ff07f, X::I, Alias},
    {"sll", "d,s,t", 0x00001033, 0xfe00707f, X::I, Base},
    {"sll", "d,s,>", 0x00001013, 0xfc00707f, X::I, Alias},
    {"slli", "d,s,>", 0x00001013, 0xfc00707f, X::I, Base},
    {"srl", "d,s,t", 0x00005033, 0xfe00707f, X::I, Base},
    {"srl", "d,s,>", 0x00005013, 0xfc00707f, X::I, Alias},
    {"srli", "d,s,>", 0x00005013, 0xfc00707f, X::I, Base},
    {"sra", "d,s,t", 0x40005033, 0xfe00707f, X::I, Base},
    {"sra", "d,s,>", 0x40005013, 0xfc00707f, X::I, Alias},
    {"srai", "d,s,>", 0x40005013, 0xfc00707f, X::I, Base},
    {"sub", "d,s,t", 0x40000033, 0xfe00707f, X::I, Base},

    // Loads, stores and the rest of the integer operations.
    {"lb", "d,o(s)", 0x00000003, 0x0000707f, X::I, Base},
    {"lb", "d,A", 0x00000003, 0, X::I, Alias, M::LoadSymbol},
    {"lbu", "d,o(s)", 0x00004003, 0x0000707f, X::I, Base},
    {"lbu", "d,A", 0x00004003, 0, X::I, Alias, M::LoadSymbol},
    {"lh", "d,o(s)", 0x00001003, 0x0000707f, X::I, Base},
    {"lh", "d,A", 0x00001003, 0, X::I, Alias, M::LoadSymbol},
    {"lhu", "d,o(s)", 0x00005003, 0x0000707f, X::I, Base},
    {"lhu", "d,A", 0x00005003, 0, X::I, Alias, M::LoadSymbol},
    {"lw", "d,o(s)", 0x00002003, 0x0000707f, X::I, Base},
    {"lw", "d,A", 0x00002003, 0, X::I, Alias, M::LoadSymbol},
    {"not", "d,s", 0xfff04013, 0xfff0707f, X::I, Alias},
    {"or", "d,s,j", 0x00006013, 0x0000707f, X::I, Alias},
    {"ori", "d,s,j", 0x00006013, 0x0000707f, X::I, Base},
    {"or", "d,s,t", 0x00006033, 0xfe00707f, X::I, Base},
    {"auipc", "d,u", 0x00000017, 0x0000007f, X::I, Base},
    {"la", "d,B", 0, 0, X::I, Alias, M::LoadAddress},
    {"lla", "d,B", 0, 0, X::I, Alias, M::LoadAddress},
    {"seqz", "d,s", 0x00103013, 0xfff0707f, X::I, Alias},
    {"snez", "d,t", 0x00003033, 0xfe0ff07f, X::I, Alias},
    {"sltz", "d,s", 0x00002033, 0xfff0707f, X::I, Alias},
    {"sgtz", "d,t", 0x00002033, 0xfe0ff07f, X::I, Alias},
    {"slti", "d,s,j", 0x00002013, 0x0000707f, X::I, Base},
    {"slt", "d,s,t", 0x00002033, 0xfe00707f, X::I, Base},
    {"sltiu", "d,s,j", 0x00003013, 0x0000707f, X::I, Base},
    {"sltu", "d,s,t", 0x00003033, 0xfe00707f, X::I, Base},
    {"sgt", "d,t,s", 0x00002033, 0xfe00707f, X::I, Alias},
    {"sgtu", "d,t,s", 0x00003033, 0xfe00707f, X::I, Alias},
    {"slt", "d,s,j", 0x00002013, 0x0000707f, X::I, Alias},
    {"sltu", "d,s,j", 0x00003013, 0x0000707f, X::I, Alias},
    {"sb", "t,q(s)", 0x00000023, 0x0000707f, X::I, Base},
    {"sb", "t,A,s", 0x00000023, 0, X::I, Alias, M::StoreSymbol},
    {"sh", "t,q(s)", 0x00001023, 0x0000707f, X::I, Base},
    {"sh", "t,A,s", 0x00001023, 0, X::I, Alias, M::StoreSymbol},
    {"sw", "t,q(s)", 0x00002023, 0x0000707f, X::I, Base},
    {"sw", "t,A,s", 0x00002023, 0, X::I, Alias, M::StoreSymbol},
    {"fence", "", 0x0ff0000f, 0xffffffff, X::I, Alias},
    {"fence", "P,Q", 0x0000000f, 0xf00fffff, X::I, Base},
    {"fence.i", "", 0x0000100f, 0xffffffff, X::Zifencei, Base},
    {"fence.tso", "", 0x8330000f, 0xffffffff, X::I, Base},
    {"rdcycle", "d", 0xc0002073, 0xfffff07f, X::I, Alias},
    {"rdinstret", "d", 0xc0202073, 0xfffff07f, X::I, Alias},
    {"rdtime", "d", 0xc0102073, 0xfffff07f, X::I, Alias},
    {"rdcycleh", "d", 0xc8002073, 0xfffff07f, X::I, Alias},
    {"rdinstreth", "d", 0xc8202073, 0xfffff07f, X::I, Alias},
    {"rdtimeh", "d", 0xc8102073, 0xfffff07f, X::I, Alias},
    {"ecall", "", 0x00000073, 0xffffffff, X::I, Base},
    {"scall", "", 0x00000073, 0xffffffff, X::I, Alias},
    {"xor", "d,s,j", 0x00004013, 0x0000707f, X::I, Alias},
    {"xori", "d,s,j", 0x00004013, 0x0000707f, X::I, Base},
    {"xor", "d,s,t", 0x00004033, 0xfe00707f, X::I, Base},

    // Multiplication and division.
    {"mul", "d,s,t", 0x02000033, 0xfe00707f, X::Zmmul, Base},
    {"mulh", "d,s,t", 0x02001033, 0xfe00707f, X::Zmmul, Base},
    {"mulhu", "d,s,t", 0x02003033, 0xfe00707f, X::Zmmul, Base},
    {"mulhsu", "d,s,t", 0x02002033, 0xfe00707f, X::Zmmul, Base},
    {"div", "d,s,t", 0x02004033, 0xfe00707f, X::M, Base},
    {"divu", "d,s,t", 0x02005033, 0xfe00707f, X::M, Base},
    {"rem", "d,s,t", 0x02006033, 0xfe00707f, X::M, Base},
    {"remu", "d,s,t", 0x02007033, 0xfe00707f, X::M, Base},

    // CSR instructions.
    {"csrr", "d,E", 0x00002073, 0x000ff07f, X::Zicsr, Alias},
    {"csrw", "E,s", 0x00001073, 0x00007fff, X::Zicsr, Alias},
    {"csrw", "E,Z", 0x00005073, 0x00007fff, X::Zicsr, Alias},
    {"csrwi", "E,Z", 0x00005073, 0x00007fff, X::Zicsr, Alias},
    {"csrs", "E,s", 0x00002073, 0x00007fff, X::Zicsr, Alias},
    {"csrs", "E,Z", 0x00006073, 0x00007fff, X::Zicsr, Alias},
    {"csrsi", "E,Z", 0x00006073, 0x00007fff, X::Zicsr, Alias},
    {"csrc", "E,s", 0x00003073, 0x00007fff, X::Zicsr, Alias},
    {"csrc", "E,Z", 0x00007073, 0x00007fff, X::Zicsr, Alias},
    {"csrci", "E,Z", 0x00007073, 0x00007fff, X::Zicsr, Alias},
    {"csrrw", "d,E,s", 0x00001073, 0x0000707f, X::Zicsr, Base},
    {"csrrw", "d,E,Z", 0x00005073, 0x0000707f, X::Zicsr, Alias},
    {"csrrwi", "d,E,Z", 0x00005073, 0x0000707f, X::Zicsr, Base},
    {"csrrs", "d,E,s", 0x00002073, 0x0000707f, X::Zicsr, Base},
    {"csrrs", "d,E,Z", 0x00006073, 0x0000707f, X::Zicsr, Alias},
    {"csrrsi", "d,E,Z", 0x00006073, 0x0000707f, X::Zicsr, Base},
    {"csrrc", "d,E,s", 0x00003073, 0x0000707f, X::Zicsr, Base},
    {"csrrc", "d,E,Z", 0x00007073, 0x0000707f, X::Zicsr, Alias},
    {"csrrci", "d,E,Z", 0x00007073, 0x0000707f, X::Zicsr, Base},

    // Privileged instructions.
    {"uret", "", 0x00200073, 0xffffffff, X::I, Base},
    {"sret", "", 0x10200073, 0xffffffff, X::I, Base},
    {"hret", "", 0x20200073, 0xffffffff, X::I, Base},
    {"mret", "", 0x30200073, 0xffffffff, X::I, Base},
    {"dret", "", 0x7b200073, 0xffffffff, X::I, Base},
    {"sfence.vm", "", 0x10400073, 0xffffffff, X::I, Alias},
    {"sfence.vm", "s", 0x10400073, 0xfff07fff, X::I, Base},
    {"sfence.vma", "", 0x12000073, 0xffffffff, X::I, Alias},
    {"sfence.vma", "s", 0x12000073, 0xfff07fff, X::I, Alias},
    {"sfence.vma", "s,t", 0x12000073, 0xfe007fff, X::I, Base},
    {"wfi", "", 0x10500073, 0xffffffff, X::I, Base},
};

} // namespace

// Hands out the whole table as a read-only span. The array has static storage duration, so the
// span stays valid for the life of the program and no copy is made. Callers see the rows in table
// order. That order matters to any caller that takes the first row fitting a word or a mnemonic:
// an alias placed before its base row, such as ret before jalr, is found first. Adding a row in
// the wrong place changes which name comes out.
std::span<const Opcode> opcodes() {
    return table;
}

// Maps an extension to the text used when an instruction needs that extension, in lower case as in
// an ISA string. The result views a string literal, so it never dangles and can be kept. Each
// enumerator has its own case, so adding an Extension value needs a case here too, or that value
// falls through to the empty result below.
std::string_view requiredText(Extension extension) {
    switch (extension) {
    case Extension::I: return "i";
    case Extension::M: return "m";
    // This text holds an inner closing and opening quote. Once a message wraps it in a `...' pair,
    // it reads as two choices. The multiply rows need Zmmul, and the M extension includes Zmmul,
    // so either m or zmmul satisfies them. The divide rows need M alone.
    case Extension::Zmmul: return "m' or `zmmul";
    case Extension::Zicsr: return "zicsr";
    case Extension::Zifencei: return "zifencei";
    case Extension::C: return "c";
    }
    // Reached only for a value outside the listed enumerators, such as an integer cast to
    // Extension. It returns an empty view instead of leaving the function without a return value.
    return {};
}

} // namespace isa
