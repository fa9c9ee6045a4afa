// The shared instruction table: what a slip in one of its rows would break
// for both tools at once.
#include "Opcodes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

bool isMacro(const isa::Opcode &row) {
    return row.macro != isa::Macro::None;
}

TEST(Opcodes, EveryEncodedRowFixesOnlyBitsItsMaskHolds) {
    for (const isa::Opcode &row : isa::opcodes()) {
        if (isMacro(row)) {
            EXPECT_EQ(row.mask, 0u) << row.name << ' ' << row.operands;
            continue;
        }
        EXPECT_EQ(row.match & ~row.mask, 0u) << row.name << ' ' << row.operands;
        EXPECT_NE(row.mask & 0x7F, 0u) << row.name << ' ' << row.operands;
    }
}

// An alias is another name for words a base instruction already has: every
// word it matches, some base row matches too.
TEST(Opcodes, EveryAliasNamesWordsOfABaseInstruction) {
    for (const isa::Opcode &alias : isa::opcodes()) {
        if (alias.form != isa::Form::Alias || isMacro(alias) || (alias.match & 3) != 3) continue;
        bool covered = false;
        for (const isa::Opcode &base : isa::opcodes())
            if (base.form == isa::Form::Base && !isMacro(base) && (base.mask & ~alias.mask) == 0 &&
                (alias.match & base.mask) == base.match)
                covered = true;
        EXPECT_TRUE(covered) << alias.name << ' ' << alias.operands;
    }
}

TEST(Opcodes, NoRowTwice) {
    std::set<std::string> seen;
    for (const isa::Opcode &row : isa::opcodes())
        EXPECT_TRUE(seen.insert(std::string(row.name) + ' ' + std::string(row.operands)).second)
            << row.name << ' ' << row.operands;
}

} // namespace
