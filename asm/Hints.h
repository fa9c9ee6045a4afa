// What a student needs after GNU as's words in a message: the nearest
// mnemonic for one that does not exist, the registers for a name that is
// not one, the reach of a branch or jump that cannot get there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace assembler {

// The known mnemonic (instructions and pseudo-instructions of RV32IM) within
// a typo or two of `mnemonic`, or empty when none is that close.
std::string_view nearestMnemonic(std::string_view mnemonic);

// " (NAME is not a register: x0..x31, or ...)" for the word at text[pos],
// where a register was expected; empty when no word stands there.
std::string registerHint(std::string_view text, size_t pos);

// " (branch distance D is outside -4096..4094)", or the jump's.
std::string distanceHint(bool branch, int64_t distance);

} // namespace assembler
