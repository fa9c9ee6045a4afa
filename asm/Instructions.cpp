#include "Instructions.h"

#include <algorithm>
#include <array>

namespace assembler {

namespace {

using M = Macro;
using C = RowCheck;

// GNU as's rows for RV32IM, same order within each mnemonic. Aliases carry
// the registers they fix in `match` (ret is jalr zero, 0(ra)).
constexpr InstructionRow table[] = {
    {"add", "d,s,t", 0x00000033},
    {"add", "d,s,j", 0x00000013},
    {"addi", "d,s,j", 0x00000013},
    {"and", "d,s,t", 0x00007033},
    {"and", "d,s,j", 0x00007013},
    {"andi", "d,s,j", 0x00007013},
    {"auipc", "d,u", 0x00000017},
    {"beq", "s,t,p", 0x00000063},
    {"beqz", "s,p", 0x00000063},
    {"bge", "s,t,p", 0x00005063},
    {"bgeu", "s,t,p", 0x00007063},
    {"bgez", "s,p", 0x00005063},
    {"bgt", "t,s,p", 0x00004063},
    {"bgtu", "t,s,p", 0x00006063},
    {"bgtz", "t,p", 0x00004063},
    {"ble", "t,s,p", 0x00005063},
    {"bleu", "t,s,p", 0x00007063},
    {"blez", "t,p", 0x00005063},
    {"blt", "s,t,p", 0x00004063},
    {"bltu", "s,t,p", 0x00006063},
    {"bltz", "s,p", 0x00004063},
    {"bne", "s,t,p", 0x00001063},
    {"bnez", "s,p", 0x00001063},
    {"call", "d,c", 6u << 15, M::Call},         // auipc t1; jalr rd, t1
    {"call", "c", 1u << 15 | 1u << 7, M::Call}, // auipc ra; jalr ra, ra
    {"div", "d,s,t", 0x02004033},
    {"divu", "d,s,t", 0x02005033},
    {"ebreak", "", 0x00100073},
    {"ecall", "", 0x00000073},
    {"fence", "", 0x0FF0000F},
    {"fence", "P,Q", 0x0000000F},
    {"fence.tso", "", 0x8330000F},
    {"j", "a", 0x0000006F},
    {"jal", "a", 0x000000EF},
    {"jal", "d,a", 0x0000006F},
    {"jalr", "s", 0x000000E7},
    {"jalr", "o(s)", 0x000000E7},
    {"jalr", "s,j", 0x000000E7},
    {"jalr", "d,s", 0x00000067},
    {"jalr", "d,o(s)", 0x00000067},
    {"jalr", "d,s,j", 0x00000067},
    {"jr", "s", 0x00000067},
    {"jr", "o(s)", 0x00000067},
    {"jr", "s,j", 0x00000067},
    {"jump", "c,s", 0, M::Call, C::Rs1NonZero}, // auipc rt; jalr zero, rt
    {"la", "d,B", 0, M::LoadAddress, C::RdNonZero},
    {"lb", "d,o(s)", 0x00000003},
    {"lb", "d,A", 0x00000003, M::LoadSymbol, C::RdNonZero},
    {"lbu", "d,o(s)", 0x00004003},
    {"lbu", "d,A", 0x00004003, M::LoadSymbol, C::RdNonZero},
    {"lh", "d,o(s)", 0x00001003},
    {"lh", "d,A", 0x00001003, M::LoadSymbol, C::RdNonZero},
    {"lhu", "d,o(s)", 0x00005003},
    {"lhu", "d,A", 0x00005003, M::LoadSymbol, C::RdNonZero},
    {"li", "d,j", 0x00000013},
    {"li", "d,I", 0, M::LoadImmediate},
    {"lla", "d,B", 0, M::LoadAddress},
    {"lui", "d,u", 0x00000037},
    {"lw", "d,o(s)", 0x00002003},
    {"lw", "d,A", 0x00002003, M::LoadSymbol, C::RdNonZero},
    {"move", "d,s", 0x00000013},
    {"mul", "d,s,t", 0x02000033},
    {"mulh", "d,s,t", 0x02001033},
    {"mulhsu", "d,s,t", 0x02002033},
    {"mulhu", "d,s,t", 0x02003033},
    {"mv", "d,s", 0x00000013},
    {"neg", "d,t", 0x40000033},
    {"nop", "", 0x00000013},
    {"not", "d,s", 0xFFF04013},
    {"or", "d,s,j", 0x00006013},
    {"or", "d,s,t", 0x00006033},
    {"ori", "d,s,j", 0x00006013},
    {"rem", "d,s,t", 0x02006033},
    {"remu", "d,s,t", 0x02007033},
    {"ret", "", 0x00008067},
    {"sb", "t,q(s)", 0x00000023},
    {"sb", "t,A,s", 0x00000023, M::StoreSymbol, C::Rs1NonZero},
    {"sbreak", "", 0x00100073},
    {"scall", "", 0x00000073},
    {"seqz", "d,s", 0x00103013},
    {"sext.b", "d,s", 0, M::SignExtendByte},
    {"sext.h", "d,s", 0, M::SignExtendHalf},
    {"sgt", "d,t,s", 0x00002033},
    {"sgtu", "d,t,s", 0x00003033},
    {"sgtz", "d,t", 0x00002033},
    {"sh", "t,q(s)", 0x00001023},
    {"sh", "t,A,s", 0x00001023, M::StoreSymbol, C::Rs1NonZero},
    {"sll", "d,s,t", 0x00001033},
    {"sll", "d,s,>", 0x00001013},
    {"slli", "d,s,>", 0x00001013},
    {"slt", "d,s,t", 0x00002033},
    {"slt", "d,s,j", 0x00002013},
    {"slti", "d,s,j", 0x00002013},
    {"sltiu", "d,s,j", 0x00003013},
    {"sltu", "d,s,t", 0x00003033},
    {"sltu", "d,s,j", 0x00003013},
    {"sltz", "d,s", 0x00002033},
    {"snez", "d,t", 0x00003033},
    {"sra", "d,s,t", 0x40005033},
    {"sra", "d,s,>", 0x40005013},
    {"srai", "d,s,>", 0x40005013},
    {"srl", "d,s,t", 0x00005033},
    {"srl", "d,s,>", 0x00005013},
    {"srli", "d,s,>", 0x00005013},
    {"sub", "d,s,t", 0x40000033},
    {"sw", "t,q(s)", 0x00002023},
    {"sw", "t,A,s", 0x00002023, M::StoreSymbol, C::Rs1NonZero},
    {"tail", "c", 6u << 15, M::Call}, // auipc t1; jalr zero, t1
    {"unimp", "", 0xC0001073},        // csrrw zero, cycle, zero
    {"xor", "d,s,j", 0x00004013},
    {"xor", "d,s,t", 0x00004033},
    {"xori", "d,s,j", 0x00004013},
    {"zext.b", "d,s", 0x0FF07013},
    {"zext.h", "d,s", 0, M::ZeroExtendHalf},
};

constexpr bool sortedByName() {
    for (size_t i = 1; i < std::size(table); ++i)
        if (table[i - 1].name > table[i].name) return false;
    return true;
}
static_assert(sortedByName(), "rows of one mnemonic must be together, mnemonics in order");

struct Foreign {
    std::string_view name, extension;
};

// Mnemonics of other extensions, for GNU as's "extension `x' required".
constexpr Foreign foreign[] = {
    {"csrc", "zicsr"},     {"csrci", "zicsr"},      {"csrr", "zicsr"},        {"csrrc", "zicsr"},
    {"csrrci", "zicsr"},   {"csrrs", "zicsr"},      {"csrrsi", "zicsr"},      {"csrrw", "zicsr"},
    {"csrrwi", "zicsr"},   {"csrs", "zicsr"},       {"csrsi", "zicsr"},       {"csrw", "zicsr"},
    {"csrwi", "zicsr"},    {"fence.i", "zifencei"}, {"pause", "zihintpause"}, {"rdcycle", "zicsr"},
    {"rdcycleh", "zicsr"}, {"rdinstret", "zicsr"},  {"rdinstreth", "zicsr"},  {"rdtime", "zicsr"},
    {"rdtimeh", "zicsr"},
};

} // namespace

std::span<const InstructionRow> rowsOf(std::string_view mnemonic) {
    const auto byName = [](const InstructionRow &row, std::string_view name) {
        return row.name < name;
    };
    const auto first = std::lower_bound(std::begin(table), std::end(table), mnemonic, byName);
    auto last = first;
    while (last != std::end(table) && last->name == mnemonic)
        ++last;
    return {first, last};
}

std::string_view extensionOf(std::string_view mnemonic) {
    for (const Foreign &f : foreign)
        if (f.name == mnemonic) return f.extension;
    return {};
}

} // namespace assembler
