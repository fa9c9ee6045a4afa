#include "Instructions.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

namespace assembler {

namespace {

struct Foreign {
    std::string_view name, extension;
};

// Mnemonics of extensions the table leaves out, for GNU as's "extension
// `x' required".
constexpr Foreign foreign[] = {
    {"amoadd.w", "a"},
    {"amoadd.w.aq", "a"},
    {"amoadd.w.aqrl", "a"},
    {"amoadd.w.rl", "a"},
    {"amoand.w", "a"},
    {"amoand.w.aq", "a"},
    {"amoand.w.aqrl", "a"},
    {"amoand.w.rl", "a"},
    {"amomax.w", "a"},
    {"amomax.w.aq", "a"},
    {"amomax.w.aqrl", "a"},
    {"amomax.w.rl", "a"},
    {"amomaxu.w", "a"},
    {"amomaxu.w.aq", "a"},
    {"amomaxu.w.aqrl", "a"},
    {"amomaxu.w.rl", "a"},
    {"amomin.w", "a"},
    {"amomin.w.aq", "a"},
    {"amomin.w.aqrl", "a"},
    {"amomin.w.rl", "a"},
    {"amominu.w", "a"},
    {"amominu.w.aq", "a"},
    {"amominu.w.aqrl", "a"},
    {"amominu.w.rl", "a"},
    {"amoor.w", "a"},
    {"amoor.w.aq", "a"},
    {"amoor.w.aqrl", "a"},
    {"amoor.w.rl", "a"},
    {"amoswap.w", "a"},
    {"amoswap.w.aq", "a"},
    {"amoswap.w.aqrl", "a"},
    {"amoswap.w.rl", "a"},
    {"amoxor.w", "a"},
    {"amoxor.w.aq", "a"},
    {"amoxor.w.aqrl", "a"},
    {"amoxor.w.rl", "a"},
    {"andn", "zbb' or `zbkb"},
    {"bclr", "zbs"},
    {"bclri", "zbs"},
    {"bext", "zbs"},
    {"bexti", "zbs"},
    {"binv", "zbs"},
    {"binvi", "zbs"},
    {"bset", "zbs"},
    {"bseti", "zbs"},
    {"c.add", "c"},
    {"c.addi", "c"},
    {"c.addi16sp", "c"},
    {"c.addi4spn", "c"},
    {"c.and", "c"},
    {"c.andi", "c"},
    {"c.beqz", "c"},
    {"c.bnez", "c"},
    {"c.ebreak", "c"},
    {"c.j", "c"},
    {"c.jal", "c"},
    {"c.jalr", "c"},
    {"c.jr", "c"},
    {"c.li", "c"},
    {"c.lui", "c"},
    {"c.lw", "c"},
    {"c.lwsp", "c"},
    {"c.mv", "c"},
    {"c.nop", "c"},
    {"c.or", "c"},
    {"c.slli", "c"},
    {"c.srai", "c"},
    {"c.srli", "c"},
    {"c.sub", "c"},
    {"c.sw", "c"},
    {"c.swsp", "c"},
    {"c.xor", "c"},
    {"clmul", "zbc' or `zbkc"},
    {"clmulh", "zbc' or `zbkc"},
    {"clmulr", "zbc"},
    {"clz", "zbb"},
    {"cpop", "zbb"},
    {"ctz", "zbb"},
    {"fabs.d", "d' or `zdinx"},
    {"fabs.s", "f' or `zfinx"},
    {"fadd.d", "d' or `zdinx"},
    {"fadd.s", "f' or `zfinx"},
    {"fclass.s", "f' or `zfinx"},
    {"fcvt.d.s", "d' or `zdinx"},
    {"fcvt.d.w", "d' or `zdinx"},
    {"fcvt.s.d", "d' or `zdinx"},
    {"fcvt.s.w", "f' or `zfinx"},
    {"fcvt.s.wu", "f' or `zfinx"},
    {"fcvt.w.d", "d' or `zdinx"},
    {"fcvt.w.s", "f' or `zfinx"},
    {"fcvt.wu.s", "f' or `zfinx"},
    {"fdiv.d", "d' or `zdinx"},
    {"fdiv.s", "f' or `zfinx"},
    {"feq.d", "d' or `zdinx"},
    {"feq.s", "f' or `zfinx"},
    {"fld", "d"},
    {"fle.d", "d' or `zdinx"},
    {"fle.s", "f' or `zfinx"},
    {"flt.d", "d' or `zdinx"},
    {"flt.s", "f' or `zfinx"},
    {"flw", "f"},
    {"fmadd.d", "d' or `zdinx"},
    {"fmadd.s", "f' or `zfinx"},
    {"fmax.d", "d' or `zdinx"},
    {"fmax.s", "f' or `zfinx"},
    {"fmin.d", "d' or `zdinx"},
    {"fmin.s", "f' or `zfinx"},
    {"fmsub.s", "f' or `zfinx"},
    {"fmul.d", "d' or `zdinx"},
    {"fmul.s", "f' or `zfinx"},
    {"fmv.d", "d' or `zdinx"},
    {"fmv.s", "f' or `zfinx"},
    {"fmv.s.x", "f"},
    {"fmv.w.x", "f"},
    {"fmv.x.s", "f"},
    {"fmv.x.w", "f"},
    {"fneg.d", "d' or `zdinx"},
    {"fneg.s", "f' or `zfinx"},
    {"fnmadd.s", "f' or `zfinx"},
    {"fnmsub.s", "f' or `zfinx"},
    {"frcsr", "f' or `zfinx"},
    {"frflags", "f' or `zfinx"},
    {"frrm", "f' or `zfinx"},
    {"fscsr", "f' or `zfinx"},
    {"fsd", "d"},
    {"fsflags", "f' or `zfinx"},
    {"fsgnj.s", "f' or `zfinx"},
    {"fsgnjn.s", "f' or `zfinx"},
    {"fsgnjx.s", "f' or `zfinx"},
    {"fsqrt.d", "d' or `zdinx"},
    {"fsqrt.s", "f' or `zfinx"},
    {"fsrm", "f' or `zfinx"},
    {"fsub.d", "d' or `zdinx"},
    {"fsub.s", "f' or `zfinx"},
    {"fsw", "f"},
    {"lr.w", "a"},
    {"lr.w.aq", "a"},
    {"lr.w.aqrl", "a"},
    {"lr.w.rl", "a"},
    {"max", "zbb"},
    {"maxu", "zbb"},
    {"min", "zbb"},
    {"minu", "zbb"},
    {"orc.b", "zbb"},
    {"orn", "zbb' or `zbkb"},
    {"pause", "zihintpause"},
    {"rev8", "zbb' or `zbkb"},
    {"rol", "zbb' or `zbkb"},
    {"ror", "zbb' or `zbkb"},
    {"rori", "zbb' or `zbkb"},
    {"sc.w", "a"},
    {"sc.w.aq", "a"},
    {"sc.w.aqrl", "a"},
    {"sc.w.rl", "a"},
    {"sh1add", "zba"},
    {"sh2add", "zba"},
    {"sh3add", "zba"},
    {"xnor", "zbb' or `zbkb"},
};

} // namespace

std::span<const isa::Opcode *const> rowsOf(std::string_view mnemonic) {
    // The rows of each mnemonic side by side, in table order.
    struct Index {
        std::vector<const isa::Opcode *> rows;
        std::unordered_map<std::string_view, std::span<const isa::Opcode *const>> byName;
        Index() {
            for (const isa::Opcode &row : isa::opcodes())
                rows.push_back(&row);
            std::stable_sort(
                rows.begin(), rows.end(),
                [](const isa::Opcode *a, const isa::Opcode *b) { return a->name < b->name; });
            for (size_t i = 0, j = 0; i < rows.size(); i = j) {
                while (j < rows.size() && rows[j]->name == rows[i]->name)
                    ++j;
                byName.emplace(rows[i]->name, std::span<const isa::Opcode *const>(&rows[i], j - i));
            }
        }
    };
    static const Index index;
    const auto found = index.byName.find(mnemonic);
    return found == index.byName.end() ? std::span<const isa::Opcode *const>() : found->second;
}

std::string_view extensionOf(std::string_view mnemonic) {
    const auto found =
        std::lower_bound(std::begin(foreign), std::end(foreign), mnemonic,
                         [](const Foreign &f, std::string_view name) { return f.name < name; });
    return found != std::end(foreign) && found->name == mnemonic ? found->extension
                                                                 : std::string_view();
}

} // namespace assembler
