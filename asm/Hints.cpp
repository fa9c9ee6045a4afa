#include "Hints.h"

#include "Expression.h"
#include "Opcodes.h"

#include <algorithm>
#include <array>
#include <vector>

namespace assembler {

namespace {

// Edit distance with swaps of neighbours ("lwu" for "luw"), as typos go.
size_t typoDistance(std::string_view a, std::string_view b) {
    std::vector<size_t> before(b.size() + 1), previous(b.size() + 1), now(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        previous[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        now[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            now[j] = std::min({previous[j] + 1, now[j - 1] + 1, previous[j - 1] + change});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                now[j] = std::min(now[j], before[j - 2] + 1);
        }
        std::swap(before, previous);
        std::swap(previous, now);
    }
    return previous[b.size()];
}

} // namespace

std::string_view nearestMnemonic(std::string_view mnemonic) {
    // One typo in a short name, two in a longer one: further off, a guess
    // misleads more than it helps.
    const size_t allowed = mnemonic.size() <= 4 ? 1 : 2;
    std::string_view best;
    size_t bestDistance = allowed + 1;
    for (const isa::Opcode &row : isa::opcodes()) {
        if (row.extension != isa::Extension::I && row.extension != isa::Extension::M) continue;
        // Lengths further apart than the typos allowed: no need to count.
        if (row.name == best || row.name.size() + allowed < mnemonic.size() ||
            mnemonic.size() + allowed < row.name.size())
            continue;
        const size_t d = typoDistance(mnemonic, row.name);
        // The same distance: the shorter name, then the first in the alphabet.
        if (d < bestDistance ||
            (d == bestDistance && (row.name.size() < best.size() ||
                                   (row.name.size() == best.size() && row.name < best)))) {
            best = row.name;
            bestDistance = d;
        }
    }
    return bestDistance <= allowed ? best : std::string_view();
}

std::string registerHint(std::string_view text, size_t pos) {
    size_t end = pos;
    while (end < text.size() && isNameChar(text[end]))
        ++end;
    if (end == pos || !isNameStart(text[pos])) return {};
    return " (" + std::string(text.substr(pos, end - pos)) +
           " is not a register: x0..x31, or zero ra sp gp tp t0..t6 s0..s11 a0..a7 fp)";
}

std::string distanceHint(bool branch, int64_t distance) {
    return std::string(branch ? " (branch distance " : " (jump distance ") +
           std::to_string(distance) + " is outside " +
           (branch ? "-4096..4094)" : "-1048576..1048574)");
}

} // namespace assembler
