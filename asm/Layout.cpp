#include "Layout.h"

#include "Assembler.h"
#include "Expression.h"
#include "Hints.h"
#include "Instructions.h"
#include "Merge.h"
#include "Parser.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace assembler {

namespace {

constexpr uint32_t shnAbs = 0xFFF1;

// ---- Fragments -------------------------------------------------------------------

// The distance GNU as's relaxed_branch_length measures: a conditional branch
// keeps 4 bytes only for a target in its own section within reach.
uint64_t branchLength(const Assembly &p, int section, const Fragment &f) {
    const Section &sec = p.sections[section];
    const TailInfo &b = sec.tails[f.info];
    if (b.jump) return 4;
    if (b.targetFrag < 0) return 8;
    const int64_t to = int64_t(sec.frags[b.targetFrag].address + b.targetOffset) + b.target.value;
    const int64_t from = int64_t(f.address + f.fixed);
    const uint64_t delta = uint64_t(to - from);
    return delta + 0x1000 < 0x2000 ? 4 : 8;
}

// A branch keeps 4 bytes only for a label in its own section, not weak.
void placeTarget(Assembly &p, int section, const Fragment &f) {
    if (f.tail != Tail::Branch) return;
    TailInfo &b = p.sections[section].tails[f.info];
    b.targetFrag = -1;
    if (b.jump || b.target.kind != Expr::Kind::Symbol) return;
    if (p.symbols[b.target.symbol].binding == Binding::Weak) return;
    const auto place = placeOf(p, b.target.symbol);
    if (!place || place->section != section) return;
    b.targetFrag = place->frag;
    b.targetOffset = uint32_t(place->offset);
}

uint64_t alignPadding(uint64_t address, unsigned power, uint32_t maxSkip) {
    const uint64_t mask = (uint64_t(1) << power) - 1;
    const uint64_t pad = ((address + mask) & ~mask) - address;
    return maxSkip != 0 && pad > maxSkip ? 0 : pad;
}

// The value of a .space or .fill count while the sections are laid out:
// labels count at the addresses their sections have so far, and must cancel
// in pairs of one section (a difference), as GNU as needs an absolute count.
struct Count {
    int64_t value = 0;
    int32_t section = -1; // of the labels that do not cancel
    int weight = 0;       // labels added minus labels subtracted
};

// `budget` bounds the nodes visited, as in Expression.cpp.
std::optional<Count> spaceCount(const Assembly &p, int32_t node, int &budget, int depth = 0) {
    if (depth > 64 || --budget < 0) return std::nullopt;
    const Node &n = p.nodes[node];
    if (n.op == Op::Constant) return Count{n.value};
    if (n.op == Op::Symbol) {
        const Symbol &s = p.symbols[n.symbol];
        if (s.kind == Symbol::Kind::Absolute) return Count{s.value};
        if (s.kind == Symbol::Kind::Equated) {
            const Expr &e = s.equated;
            if (e.kind == Expr::Kind::Constant) return Count{e.value};
            if (e.kind == Expr::Kind::Tree) return spaceCount(p, e.tree, budget, depth + 1);
        }
        const auto place = placeOf(p, n.symbol);
        if (!place) return std::nullopt;
        const Section &sec = p.sections[place->section];
        return Count{int64_t(sec.frags[place->frag].address + place->offset), place->section, 1};
    }
    const auto l = spaceCount(p, n.left, budget, depth + 1);
    if (!l) return std::nullopt;
    if (n.op == Op::Negate || n.op == Op::Complement || n.op == Op::LogicalNot) {
        if (l->weight != 0) return std::nullopt;
        return Count{n.op == Op::Negate       ? int64_t(0 - uint64_t(l->value))
                     : n.op == Op::Complement ? ~l->value
                                              : (l->value == 0 ? 1 : 0)};
    }
    const auto r = spaceCount(p, n.right, budget, depth + 1);
    if (!r) return std::nullopt;
    if (n.op == Op::Add || n.op == Op::Subtract) {
        const int rw = n.op == Op::Add ? r->weight : -r->weight;
        if (l->weight != 0 && rw != 0 && l->section != r->section) return std::nullopt;
        const int weight = l->weight + rw;
        return Count{applyOperator(n.op, l->value, r->value),
                     weight == 0 ? -1 : (l->weight != 0 ? l->section : r->section), weight};
    }
    if (l->weight != 0 || r->weight != 0) return std::nullopt;
    return Count{applyOperator(n.op, l->value, r->value)};
}

uint64_t tailSize(Assembly &p, int section, const Fragment &f) {
    const uint64_t end = f.address + f.fixed;
    switch (f.tail) {
    case Tail::None: return f.fillCount;
    case Tail::Align:
    case Tail::AlignCode: return alignPadding(end, f.alignPower, f.maxSkip);
    case Tail::Branch: return branchLength(p, section, f);
    case Tail::Space: {
        const Expr &target = p.sections[section].tails[f.info].target;
        std::optional<Count> count;
        int budget = 1 << 14;
        if (target.kind == Expr::Kind::Constant)
            count = Count{target.value};
        else if (target.kind == Expr::Kind::Tree)
            count = spaceCount(p, target.tree, budget);
        else if (target.kind == Expr::Kind::Symbol) {
            Node leaf{Op::Symbol, -1, -1, target.symbol, 0};
            count = spaceCount(p, p.addNode(leaf), budget);
            if (count) count->value += target.value;
        }
        return count && count->weight == 0 && count->value > 0 ? uint64_t(count->value) : 0;
    }
    }
    return 0;
}

// Whether a fragment's tail can change size with the addresses.
bool variable(const Section &sec, const Fragment &f) {
    return f.tail == Tail::Align || f.tail == Tail::AlignCode || f.tail == Tail::Space ||
           (f.tail == Tail::Branch && sec.tails[f.info].targetFrag >= 0);
}

// GNU as's relax_segment: sizes from the addresses of the pass before (0 for
// fragments not reached yet), until no size changes.
void relax(Assembly &p, int section) {
    Section &sec = p.sections[section];
    bool anyVariable = false;
    uint64_t address = 0;
    for (Fragment &f : sec.frags) {
        placeTarget(p, section, f);
        f.address = address;
        f.tailSize = tailSize(p, section, f);
        anyVariable = anyVariable || variable(sec, f);
        address += f.fixed + f.tailSize;
    }
    // Sizes that still change after this many passes never settle (a
    // .space whose size depends on a label after it, one way or the other).
    constexpr int passes = 200;
    int changedLine = 0;
    for (int pass = 0; anyVariable && pass <= passes; ++pass) {
        changedLine = 0;
        address = 0;
        for (Fragment &f : sec.frags) {
            f.address = address;
            if (variable(sec, f)) {
                const uint64_t size = tailSize(p, section, f);
                if (size != f.tailSize && changedLine == 0) changedLine = f.line;
                f.tailSize = size;
            }
            address += f.fixed + f.tailSize;
        }
        if (changedLine == 0) break;
    }
    if (changedLine != 0)
        p.error(changedLine,
                "Infinite loop encountered whilst attempting to compute the addresses of "
                "symbols in section " +
                    sec.name);
    sec.size = address;
}

// GNU as's riscv_make_nops: a zero byte for an odd count, at most one
// compressed nop, then 4-byte nops.
void makeNops(std::vector<uint8_t> &out, uint64_t bytes) {
    uint64_t i = 0;
    if (bytes % 2 == 1) {
        out.push_back(0);
        ++i;
    }
    if ((bytes - i) % 4 == 2) {
        out.push_back(uint8_t(compressedNop));
        out.push_back(uint8_t(compressedNop >> 8));
        i += 2;
    }
    for (; i < bytes; i += 4) {
        out.push_back(uint8_t(nopWord));
        out.push_back(uint8_t(nopWord >> 8));
        out.push_back(uint8_t(nopWord >> 16));
        out.push_back(uint8_t(nopWord >> 24));
    }
}

// riscv_handle_align's mapping symbols for padding of odd length.
void markOddPadding(Assembly &p) {
    for (size_t s = 0; s < p.sections.size(); ++s) {
        Section &sec = p.sections[s];
        if (!sec.exec) continue;
        for (size_t i = 0; i < sec.frags.size(); ++i) {
            const Fragment &f = sec.frags[i];
            if (f.tail != Tail::AlignCode || f.tailSize == 0) continue;
            if ((f.tailSize % 4) % 2 == 1)
                makeMappingSymbol(p, int(s), int(i), false, f.fixed, nullptr, true);
        }
    }
}

uint64_t mappingValue(const Assembly &p, int32_t id) {
    const Symbol &s = p.symbols[id];
    return p.sections[s.section].frags[s.frag].address + s.offset;
}

// riscv_check_mapping_symbols: a mapping symbol at a fragment's end goes when
// another follows at the same address, or when the section ends there.
void checkMappingSymbols(Assembly &p) {
    for (Section &sec : p.sections) {
        if (!sec.exec) continue;
        for (size_t i = 0; i + 1 < sec.frags.size(); ++i) {
            const int32_t last = sec.frags[i].lastMapping;
            if (last < 0) continue;
            size_t next = i + 1;
            if (mappingValue(p, last) < sec.frags[next].address) continue;
            for (;;) {
                const int32_t nextFirst = sec.frags[next].firstMapping;
                if (nextFirst >= 0) {
                    int32_t removed = last;
                    if (p.symbols[last].name.substr(0, 4) == "$xrv" &&
                        p.symbols[nextFirst].name == "$x")
                        removed = nextFirst;
                    p.symbols[removed].removed = true;
                    break;
                }
                if (next + 1 == sec.frags.size()) {
                    p.symbols[last].removed = true;
                    break;
                }
                if (sec.frags[next].address != sec.frags[next + 1].address) break;
                ++next;
            }
        }
    }
}

struct BranchFix {
    int section, frag;
};

// The bytes of a section, fragment by fragment; branches get their final
// form here and a fixup for their target. Zeros are only counted until a
// byte that is not zero follows them: memory starts zeroed, so the data
// sections end at their last such byte, however large their zero fill.
void buildContents(Assembly &p, int section) {
    Section &sec = p.sections[section];
    sec.image.clear();
    if (sec.nobits) return; // zeros that take no room until loaded
    std::vector<uint8_t> &out = sec.image;
    uint64_t zeros = 0;                        // owed to `out` before its next byte
    const bool trim = !sec.exec && !sec.merge; // merging reads whole entries
    const auto pay = [&] {
        out.insert(out.end(), zeros, 0);
        zeros = 0;
    };
    const auto fill = [&](uint64_t count, uint8_t byte) {
        if (byte == 0 && trim) {
            zeros += count;
            return;
        }
        pay();
        out.insert(out.end(), count, byte);
    };
    for (size_t i = 0; i < sec.frags.size(); ++i) {
        Fragment &f = sec.frags[i];
        if (f.fixed > 0) pay();
        out.insert(out.end(), sec.bytes.begin() + f.start, sec.bytes.begin() + f.start + f.fixed);
        const auto word = [&](uint32_t w) {
            for (int b = 0; b < 4; ++b)
                out.push_back(uint8_t(w >> (8 * b)));
        };
        switch (f.tail) {
        case Tail::None:
        case Tail::Align: fill(f.tailSize, f.fillByte); break;
        case Tail::Space: {
            // The pattern of a .fill repeated; of it at most four bytes are
            // the value, the rest zeros.
            const TailInfo &t = sec.tails[f.info];
            if (t.unit == 1 || t.word == 0) {
                fill(f.tailSize, t.unit == 1 ? f.fillByte : 0);
                break;
            }
            pay();
            for (uint64_t n = 0; n < f.tailSize; ++n) {
                const uint64_t k = n % t.unit;
                out.push_back(k < 4 ? uint8_t(t.word >> (8 * k)) : 0);
            }
            break;
        }
        case Tail::AlignCode: {
            pay();
            const uint64_t excess = f.tailSize % 4;
            makeNops(out, excess);
            makeNops(out, f.tailSize - excess);
            break;
        }
        case Tail::Branch: {
            pay();
            Fixup fix;
            fix.section = section;
            fix.frag = int32_t(i);
            const TailInfo &b = sec.tails[f.info];
            fix.value = b.target;
            fix.line = f.line;
            if (f.tailSize == 4) {
                word(b.word);
                fix.kind = b.jump ? FixKind::Jal : FixKind::Branch;
                fix.offset = f.fixed;
            } else {
                // The reversed condition jumps over a jal to the target.
                word((b.word ^ (matchBeq ^ matchBne)) | encodeB(8));
                word(matchJal);
                fix.kind = FixKind::Jal;
                fix.offset = f.fixed + 4;
            }
            p.fixups.push_back(fix);
            break;
        }
        }
    }
}

// ---- The memory map ------------------------------------------------------------

struct OutputRule {
    std::string_view name;
    std::string_view families[2];
};

// difftest/asm/link.ld, statement by statement.
constexpr OutputRule outputRules[] = {
    {".text", {".text", {}}}, // one row per output section, in the script's order
    {".rodata", {".rodata", ".srodata"}},
    {".data", {".data", {}}},
    {".sdata", {".sdata", {}}},
    {".sbss", {".sbss", {}}},
    {".bss", {".bss", "COMMON"}}, // *(.bss .bss.*) *(COMMON)
};

bool inFamily(std::string_view name, std::string_view family) {
    if (family.empty()) return false;
    return name == family ||
           (name.size() > family.size() && name.substr(0, family.size()) == family &&
            name[family.size()] == '.');
}

struct Output {
    std::string name;
    std::vector<int> members;
    bool alloc = false, write = false, exec = false, nobits = true;
    uint64_t address = 0, size = 0;
    uint8_t alignPower = 0;
    uint32_t index = 0; // in the linked file's section table
};

uint64_t alignUp(uint64_t v, unsigned power) {
    const uint64_t mask = (uint64_t(1) << power) - 1;
    return (v + mask) & ~mask;
}

// ---- Final values --------------------------------------------------------------

// A value twice: as the linked file has it, and as GNU as saw it in the
// object (offsets within sections, before merging and placement). GNU as
// settles a difference within one section itself; the rest goes to the
// linker as relocations, which only take a symbol plus a constant or the
// difference of two symbols.
struct Value {
    uint64_t value = 0;      // after the link
    int32_t section = -1;    // its input section after the link, -1 absolute
    uint64_t gasValue = 0;   // in the object: the offset in gasSection, or the value
    int32_t gasSection = -1; // -1 absolute, -2 undefined, -3 common, -4 a difference of two
    int32_t undefined = -1;  // a symbol without definition it needs
    bool undefinedWeak = false;
    std::string error; // GNU as's complaint
};

constexpr int32_t gasAbsolute = -1, gasUndefined = -2, gasCommon = -3, gasDifference = -4;

const char *operatorName(Op op) {
    switch (op) {
    case Op::Negate: return "-";
    case Op::Complement: return "~";
    case Op::LogicalNot: return "!";
    case Op::Multiply: return "*";
    case Op::Divide: return "/";
    case Op::Modulus: return "%";
    case Op::ShiftLeft: return "<<";
    case Op::ShiftRight: return ">>";
    case Op::BitOr: return "|";
    case Op::BitOrNot: return "!";
    case Op::BitXor: return "^";
    case Op::BitAnd: return "&";
    case Op::Add: return "+";
    case Op::Subtract: return "-";
    case Op::Equal: return "==";
    case Op::NotEqual: return "!=";
    case Op::Less: return "<";
    case Op::LessEqual: return "<=";
    case Op::GreaterEqual: return ">=";
    case Op::Greater: return ">";
    case Op::LogicalAnd: return "&&";
    case Op::LogicalOr: return "||";
    default: return "?";
    }
}

class Resolver {
public:
    explicit Resolver(Assembly &program) : p(program), state(program.symbols.size(), 0) {}

    Value symbol(int32_t id) { return evaluate({Task::Symbol, id}); }

    Value expr(const Expr &e) {
        switch (e.kind) {
        case Expr::Kind::Constant: return constant(uint64_t(e.value));
        case Expr::Kind::Symbol: {
            Value v = symbol(e.symbol);
            v.value += uint64_t(e.value);
            v.gasValue += uint64_t(e.value);
            return v;
        }
        case Expr::Kind::Tree: return evaluate({Task::Node, e.tree});
        default: return Value{};
        }
    }

    std::string sectionName(int32_t section) const {
        switch (section) {
        case gasAbsolute: return "*ABS*";
        case gasUndefined: return "*UND*";
        case gasCommon: return "*COM*";
        case gasDifference: return "*ABS*";
        default: return p.sections[section].name;
        }
    }

private:
    Assembly &p;
    // Of the equated symbols only: the others cost no more to look at again,
    // and a label-heavy source has a million of them.
    std::vector<uint8_t> state; // 0 not yet, 1 resolving, 2 done
    std::unordered_map<int32_t, Value> cache;

    static Value constant(uint64_t v) {
        Value out;
        out.value = out.gasValue = v;
        return out;
    }

    // Trees and chains of symbols set to symbols are as deep as the source
    // makes them, so the walk keeps its own stack.
    struct Task {
        enum Kind : uint8_t { Node, Symbol, Apply, Finish, AddConstant } kind;
        int32_t id = -1;
        int64_t addend = 0;
    };

    // Reused from one evaluation to the next (they never nest).
    std::vector<Task> tasks;
    std::vector<Value> values;

    Value evaluate(Task first) {
        tasks.assign(1, first);
        values.clear();
        while (!tasks.empty()) {
            const Task t = tasks.back();
            tasks.pop_back();
            switch (t.kind) {
            case Task::Node: {
                const assembler::Node &n = p.nodes[t.id];
                if (n.op == Op::Constant) {
                    values.push_back(constant(uint64_t(n.value)));
                } else if (n.op == Op::Symbol) {
                    tasks.push_back({Task::Symbol, n.symbol});
                } else {
                    tasks.push_back({Task::Apply, t.id});
                    if (n.right >= 0) tasks.push_back({Task::Node, n.right});
                    tasks.push_back({Task::Node, n.left});
                }
                break;
            }
            case Task::Symbol: startSymbol(t.id); break;
            case Task::Finish:
                state[t.id] = 2;
                cache[t.id] = values.back();
                break;
            case Task::AddConstant:
                values.back().value += uint64_t(t.addend);
                values.back().gasValue += uint64_t(t.addend);
                break;
            case Task::Apply: {
                const assembler::Node &n = p.nodes[t.id];
                if (n.right < 0) {
                    values.back() = unary(n.op, std::move(values.back()));
                } else {
                    Value r = std::move(values.back());
                    values.pop_back();
                    values.back() = binary(n.op, values.back(), r);
                }
                break;
            }
            }
        }
        return values.back();
    }

    // A symbol's value, or the tasks that make it: an equated symbol's
    // expression is evaluated first, then cached by Finish.
    void startSymbol(int32_t id) {
        if (state[id] == 2) {
            values.push_back(cache[id]);
            return;
        }
        Value v;
        if (state[id] == 1) {
            v.undefined = id;
            v.gasSection = gasUndefined;
            values.push_back(v);
            return;
        }
        const Symbol &s = p.symbols[id];
        switch (s.kind) {
        case Symbol::Kind::Label: {
            const Section &sec = p.sections[s.section];
            const uint64_t offset = sec.frags[s.frag].address + s.offset;
            const MergedPlace at = mergedPlace(p, s.section, offset);
            v.value = p.sections[at.section].address + at.offset;
            v.section = at.section;
            // GNU as holds a common symbol's size as its value.
            v.gasSection = s.commonAlign > 0 ? gasCommon : s.section;
            v.gasValue = s.commonAlign > 0 ? uint64_t(s.size.value) : offset;
            break;
        }
        case Symbol::Kind::Absolute: v.value = v.gasValue = uint64_t(s.value); break;
        case Symbol::Kind::Equated: {
            const Expr &e = s.equated;
            state[id] = 1;
            tasks.push_back({Task::Finish, id});
            if (e.kind == Expr::Kind::Symbol) {
                tasks.push_back({Task::AddConstant, -1, e.value});
                tasks.push_back({Task::Symbol, e.symbol});
            } else if (e.kind == Expr::Kind::Tree) {
                tasks.push_back({Task::Node, e.tree});
            } else {
                values.push_back(expr(e)); // a constant, or nothing
            }
            return;
        }
        case Symbol::Kind::Common: // placed by allocateCommons
        case Symbol::Kind::Undefined:
            v.gasSection = gasUndefined;
            v.undefined = id;
            if (s.binding == Binding::Weak) { // undefined weak is 0
                v.undefined = -1;
                v.undefinedWeak = true;
            }
            break;
        }
        values.push_back(v);
    }

    Value unary(Op op, Value v) const {
        if (v.gasSection != gasAbsolute && v.error.empty() && v.undefined < 0)
            v.error = "invalid operands (" + sectionName(v.gasSection) +
                      " and *ABS* sections) for `" + operatorName(op) + "'";
        const auto x = int64_t(v.value);
        v.value = v.gasValue = uint64_t(op == Op::Negate       ? int64_t(0 - uint64_t(x))
                                        : op == Op::Complement ? ~x
                                                               : (x == 0 ? 1 : 0));
        v.section = v.gasSection = gasAbsolute;
        return v;
    }

    Value binary(Op op, const Value &l, const Value &r) const {
        Value v;
        v.undefined = l.undefined >= 0 ? l.undefined : r.undefined;
        v.error = !l.error.empty() ? l.error : r.error;
        const bool lAbs = l.gasSection == gasAbsolute, rAbs = r.gasSection == gasAbsolute;
        const auto invalid = [&] {
            if (v.error.empty() && v.undefined < 0)
                v.error = "invalid operands (" + sectionName(l.gasSection) + " and " +
                          sectionName(r.gasSection) + " sections) for `" + operatorName(op) + "'";
        };
        if (op == Op::Add && (lAbs || rAbs)) {
            const Value &rel = lAbs ? r : l;
            v.value = l.value + r.value;
            v.gasValue = l.gasValue + r.gasValue;
            v.section = rel.section;
            v.gasSection = rel.gasSection;
            return v;
        }
        if (op == Op::Subtract && rAbs) {
            v.value = l.value - r.value;
            v.gasValue = l.gasValue - r.gasValue;
            v.section = l.section;
            v.gasSection = l.gasSection;
            return v;
        }
        if (op == Op::Subtract && l.gasSection >= 0 && l.gasSection == r.gasSection) {
            // Within one section: GNU as's own difference, merging unseen.
            v.value = v.gasValue = l.gasValue - r.gasValue;
            return v;
        }
        if (op == Op::Subtract && l.gasSection == gasCommon && r.gasSection == gasCommon) {
            // Two commons: GNU as takes their sizes for its own arithmetic,
            // but leaves a plain difference to the linker's addresses.
            v.value = l.value - r.value;
            v.gasValue = l.gasValue - r.gasValue;
            return v;
        }
        if (op == Op::Subtract && !lAbs && l.gasSection != gasDifference &&
            r.gasSection != gasDifference) {
            // Across sections: a pair of relocations the linker resolves.
            v.value = v.gasValue = l.value - r.value;
            v.gasSection = gasDifference;
            invalid(); // unless nothing but a constant is added to it
            return v;
        }
        v.value = v.gasValue =
            uint64_t(applyOperator(op, int64_t(l.gasValue), int64_t(r.gasValue)));
        if (!lAbs || !rAbs) invalid();
        return v;
    }
};

std::string hex(uint64_t v) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    do {
        s.insert(s.begin(), digits[v & 15]);
        v >>= 4;
    } while (v);
    return "0x" + s;
}

void putLittle(std::vector<uint8_t> &image, uint64_t at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        image[at + i] = uint8_t(value >> (8 * i));
}

uint32_t getWord(const std::vector<uint8_t> &image, uint64_t at) {
    return uint32_t(image[at]) | uint32_t(image[at + 1]) << 8 | uint32_t(image[at + 2]) << 16 |
           uint32_t(image[at + 3]) << 24;
}

// The line of the statement whose bytes hold `address`, or the last one
// before it.
int lineAt(const Assembly &p, const std::vector<int> &members, uint64_t address) {
    int line = 0;
    for (int m : members) {
        const Section &sec = p.sections[m];
        for (const Section::LineMark &mark : sec.lineMarks) {
            if (sec.address + sec.frags[mark.frag].address + mark.offset > address) return line;
            line = mark.line;
        }
    }
    return line;
}

// A program that needs more than the largest memory can never load, and is
// refused before its bytes are made.

void refuseTooLarge(Assembly &p, uint64_t needed) {
    int line = 0;
    uint64_t biggest = 0;
    for (const Section &sec : p.sections)
        for (const Fragment &f : sec.frags)
            if (f.size() > biggest) {
                biggest = f.size();
                line = f.line;
            }
    p.error(line, "program too large: it needs " + hex(needed) +
                      " bytes of memory, more than the largest memory size (" + hex(largestMemory) +
                      ")");
}

// The global symbols in the order of the object's symbol table, which is
// the order GNU ld enters them into its hash table.
void globalSymbols(const Assembly &p, std::vector<std::string_view> &names,
                   std::vector<int32_t> &ids) {
    std::vector<int32_t> order;
    for (size_t i = 0; i < p.symbols.size(); ++i)
        if (p.symbols[i].binding != Binding::Local && !p.symbols[i].internal &&
            !p.symbols[i].removed)
            order.push_back(int32_t(i));
    std::stable_sort(order.begin(), order.end(),
                     [&](int32_t a, int32_t b) { return p.symbols[a].order < p.symbols[b].order; });
    for (int32_t id : order) {
        names.push_back(p.symbols[id].name);
        ids.push_back(id);
    }
}

// The symbols GNU as leaves out of the object: a weak one never defined nor
// named in an expression, and one set to a symbol that is undefined or
// common (its references go to that symbol).
void dropUnlisted(Assembly &p) {
    for (Symbol &s : p.symbols) {
        if (s.kind == Symbol::Kind::Undefined && s.binding == Binding::Weak && !s.used)
            s.removed = true;
        if (s.kind != Symbol::Kind::Equated || s.equated.kind != Expr::Kind::Symbol) continue;
        const Symbol *target = &p.symbols[s.equated.symbol];
        for (int depth = 0; depth < 64 && target->kind == Symbol::Kind::Equated &&
                            target->equated.kind == Expr::Kind::Symbol;
             ++depth)
            target = &p.symbols[target->equated.symbol];
        if (target->kind == Symbol::Kind::Undefined || target->kind == Symbol::Kind::Common)
            s.removed = true;
    }
}

// Whether an expression names a symbol that was set again after it: GNU as
// has no relocation against the old one.
bool namesReplaced(const Assembly &p, const Expr &e) {
    if (e.kind == Expr::Kind::Symbol) return p.symbols[e.symbol].replaced;
    if (e.kind != Expr::Kind::Tree) return false;
    std::vector<int32_t> pending{e.tree};
    while (!pending.empty()) {
        const Node &n = p.nodes[pending.back()];
        pending.pop_back();
        if (n.op == Op::Symbol && p.symbols[n.symbol].replaced) return true;
        if (n.left >= 0) pending.push_back(n.left);
        if (n.right >= 0) pending.push_back(n.right);
    }
    return false;
}

// Common symbols: GNU ld puts them after the .bss of the object (the
// script's *(COMMON)), each at its alignment, in its hash table's order.
void allocateCommons(Assembly &p) {
    std::vector<std::string_view> names;
    std::vector<int32_t> ids;
    globalSymbols(p, names, ids);
    uint64_t size = 0;
    uint8_t power = 0;
    int32_t section = -1;
    for (size_t i : linkerHashOrder(names)) {
        Symbol &s = p.symbols[ids[i]];
        if (s.kind != Symbol::Kind::Common) continue;
        if (section < 0) {
            Section common;
            common.name = "COMMON";
            common.alloc = common.write = common.nobits = true;
            common.frags.emplace_back();
            p.sections.push_back(std::move(common));
            section = int32_t(p.sections.size() - 1);
        }
        uint8_t align = 0;
        while ((uint64_t(1) << (align + 1)) <= s.commonAlign && align < 31)
            ++align;
        size = alignUp(size, align);
        power = std::max(power, align);
        s.kind = Symbol::Kind::Label;
        s.section = section;
        s.frag = 0;
        s.offset = uint32_t(size);
        size += uint64_t(s.size.value);
    }
    if (section >= 0) {
        p.sections[section].alignPower = power;
        p.sections[section].frags[0].fillCount = size;
    }
}

// .size as GNU as sets it: from the offsets in the object, before the
// linker merges or places anything.
void evaluateSizes(Assembly &p) {
    Resolver resolve(p);
    for (Symbol &s : p.symbols) {
        if (s.size.kind == Expr::Kind::Absent || s.kind == Symbol::Kind::Undefined) continue;
        const Value v = resolve.expr(s.size);
        if (v.undefined >= 0 || v.gasSection != gasAbsolute || !v.error.empty())
            p.error(s.line, ".size expression for " + std::string(s.name) +
                                " does not evaluate to a constant");
        s.size = Expr{Expr::Kind::Constant, int64_t(v.gasValue)};
    }
}

// ---- The phases of the layout --------------------------------------------------

// The fragments sized, the sections with them; false when they never
// settle, or the program cannot fit the largest memory or `memoryLimit`
// (then the image holds only the least memory it needs).
bool sizeSections(Assembly &p, uint64_t memoryLimit, program::Image &image) {
    dropUnlisted(p);
    allocateCommons(p);
    // What the program needs at least: its text, from 0 up to the data at
    // the least, then the data; other sections only have to fit.
    uint64_t text = 0, data = 0, other = 0;
    const size_t errorsBefore = p.errors.size();
    for (size_t s = 0; s < p.sections.size(); ++s) {
        relax(p, int(s));
        const Section &sec = p.sections[s];
        if (!sec.alloc)
            other = std::max(other, sec.size);
        else if (inFamily(sec.name, ".text"))
            text += sec.size;
        else
            data += sec.size;
    }
    if (p.errors.size() != errorsBefore) return false; // sizes that never settled
    if (const uint64_t needed = std::max(std::max<uint64_t>(text, dataBase) + data, other);
        needed > largestMemory) {
        refuseTooLarge(p, needed);
        return false;
    } else if (needed > memoryLimit) {
        // No byte made for a program that cannot load: the loader refuses
        // it by its size.
        image = program::Image{};
        image.memoryNeeded = needed;
        return false;
    }
    return true;
}

// The bytes of every section, with the mapping symbols GNU as keeps, and
// the sizes that .size gave.
void fillSections(Assembly &p) {
    markOddPadding(p);
    checkMappingSymbols(p);
    for (size_t s = 0; s < p.sections.size(); ++s)
        buildContents(p, int(s));
    evaluateSizes(p);
}

// The output sections and where each input section went.
struct Placement {
    std::vector<Output> outputs, dropped; // dropped: empty ones, kept for their addresses
    std::vector<int> droppedOf;           // an input section's index in dropped, or -1
    uint32_t attributesIndex = 0;         // .riscv.attributes, after the outputs
};

// Output sections, by the rules of the linker script. An empty one is
// dropped from the file, but still gets the address it would have had.
Placement placeSections(Assembly &p) {
    Placement placed;
    std::vector<Output> &outputs = placed.outputs, &dropped = placed.dropped;
    std::vector<int> &droppedOf = placed.droppedOf;
    droppedOf.assign(p.sections.size(), -1);
    uint64_t dot = textBase;
    for (const OutputRule &rule : outputRules) {
        Output out;
        out.name = std::string(rule.name);
        for (size_t s = 0; s < p.sections.size(); ++s) {
            const Section &sec = p.sections[s];
            if (inFamily(sec.name, rule.families[0]) || inFamily(sec.name, rule.families[1]))
                out.members.push_back(int(s));
        }
        if (rule.name == ".rodata") dot = dataBase; // ". = 0x1000;"
        if (out.members.empty()) continue;
        mergeSections(p, out.members);
        uint64_t size = 0;
        for (int m : out.members) {
            Section &sec = p.sections[m];
            // A merged section whose entities all live elsewhere is gone.
            if (sec.mergeGroup >= 0 && sec.firstEntry < 0) {
                sec.outputOffset = size;
                continue;
            }
            size = alignUp(size, sec.alignPower);
            sec.outputOffset = size;
            size += sec.size;
            out.alignPower = std::max(out.alignPower, sec.alignPower);
            out.alloc = out.alloc || sec.alloc;
            out.write = out.write || sec.write;
            out.exec = out.exec || sec.exec;
            out.nobits = out.nobits && sec.nobits;
        }
        out.size = size;
        out.address = alignUp(dot, out.alignPower);
        if (out.alloc && size != 0) dot = out.address + out.size;
        for (int m : out.members)
            p.sections[m].address = out.address + p.sections[m].outputOffset;
        if (size == 0) {
            out.index = uint32_t(outputs.size()); // the kept section before it
            for (int m : out.members)
                droppedOf[m] = int(dropped.size());
            dropped.push_back(std::move(out));
            continue;
        }
        if (out.name == ".text" && out.address + out.size > dataBase) {
            p.error(lineAt(p, out.members, dataBase),
                    "text too large: " + std::to_string(out.size) + " bytes (" + hex(out.size) +
                        "), but it must end by " + hex(dataBase) + " (" + std::to_string(dataBase) +
                        " bytes), where the data begins");
        }
        for (int m : out.members)
            p.sections[m].output = int(outputs.size());
        outputs.push_back(std::move(out));
    }
    for (size_t i = 0; i < outputs.size(); ++i)
        outputs[i].index = uint32_t(i + 1);
    placed.attributesIndex = uint32_t(outputs.size() + 1);
    return placed;
}

// GNU ld's _bfd_nearby_section: the section a global symbol of a dropped
// section names instead, the one of its neighbours most like it.
uint32_t nearbySection(const Placement &placed, const Output &gone) {
    const std::vector<Output> &outputs = placed.outputs;
    const uint32_t attributesIndex = placed.attributesIndex;
    const Output *prev = gone.index > 0 ? &outputs[gone.index - 1] : nullptr;
    const Output *next = gone.index < outputs.size() ? &outputs[gone.index] : nullptr;
    const uint32_t nextIndex = next ? next->index : attributesIndex;
    if (!prev) return nextIndex;
    struct Flags {
        bool alloc, load, readonly, code;
    };
    const auto flags = [](const Output *o) {
        if (!o) return Flags{false, false, false, false}; // .riscv.attributes
        return Flags{o->alloc, o->alloc && !o->nobits, o->alloc && !o->write, o->exec};
    };
    const Flags a = flags(prev), b = flags(next), s = flags(&gone);
    if (a.alloc != b.alloc || a.load != b.load) {
        if (b.alloc != s.alloc || (a.load && !b.load)) return prev->index;
        return nextIndex;
    }
    if (a.readonly != b.readonly) return b.readonly != s.readonly ? prev->index : nextIndex;
    if (a.code != b.code) return b.code != s.code ? prev->index : nextIndex;
    return gone.address < (next ? next->address : 0) ? prev->index : nextIndex;
}

// The fixups, with the final addresses: the words they patch, or GNU as's
// and ld's complaints.
void applyFixups(Assembly &p, Resolver &resolve) {
    std::unordered_map<uint64_t, uint64_t> pcrelHi; // auipc address -> its pc-relative value
    std::vector<uint64_t> hiValue(p.fixups.size()); // each %pcrel_hi's pc-relative value
    const auto targetName = [&](const Fixup &f) -> std::string {
        if (f.value.kind == Expr::Kind::Symbol) {
            const Symbol &s = p.symbols[f.value.symbol];
            if (!s.internal) return std::string(s.name);
            if (s.section >= 0) return std::string(p.sections[s.section].name);
        }
        return "*ABS*";
    };
    for (int round = 0; round < 2; ++round) {
        for (size_t index = 0; index < p.fixups.size(); ++index) {
            const Fixup &f = p.fixups[index];
            const bool lo = f.kind == FixKind::PcrelLo12I || f.kind == FixKind::PcrelLo12S;
            if (lo != (round == 1)) continue;
            if (namesReplaced(p, f.value)) {
                p.error(f.line, "redefined symbol cannot be used on reloc");
                continue;
            }
            Section &sec = p.sections[f.section];
            if (sec.output < 0) continue;
            const uint64_t at = sec.frags[f.frag].address + f.offset;
            const uint64_t pc = sec.address + at;
            if (f.pairedHi >= 0) {
                if (sec.nobits) continue;
                const uint32_t word = getWord(sec.image, at);
                putLittle(sec.image, at,
                          word | (f.kind == FixKind::PcrelLo12I ? encodeI(hiValue[f.pairedHi])
                                                                : encodeS(hiValue[f.pairedHi])),
                          4);
                continue;
            }
            const Value v = resolve.expr(f.value);
            const bool narrow = f.kind == FixKind::Data8 || f.kind == FixKind::Data16;
            if (narrow && v.gasSection != gasAbsolute && v.gasSection != gasDifference) {
                // No 8- or 16-bit relocation for a symbol in RISC-V ELF.
                p.error(f.line, std::string("cannot represent ") +
                                    (f.kind == FixKind::Data8 ? "BFD_RELOC_8" : "BFD_RELOC_16") +
                                    " relocation in object file");
                continue;
            }
            if (v.undefined >= 0) {
                const Symbol &s = p.symbols[v.undefined];
                p.error(f.line,
                        "undefined reference to `" +
                            std::string(s.internal ? std::string_view("local label") : s.name) +
                            "'");
                continue;
            }
            if (!v.error.empty() && v.gasSection != gasDifference) {
                p.error(f.line, v.error);
                continue;
            }
            if (sec.nobits) continue;
            const uint64_t s = v.value;
            uint32_t word = 0;
            const bool isWord = f.kind != FixKind::Data8 && f.kind != FixKind::Data16 &&
                                f.kind != FixKind::Data32 && f.kind != FixKind::Data64;
            if (isWord) word = getWord(sec.image, at);
            switch (f.kind) {
            case FixKind::Data8: putLittle(sec.image, at, s, 1); break;
            case FixKind::Data16: putLittle(sec.image, at, s, 2); break;
            case FixKind::Data32: putLittle(sec.image, at, s, 4); break;
            case FixKind::Data64: putLittle(sec.image, at, s, 8); break;
            case FixKind::Hi20: word |= encodeU(highPart(s)); break;
            case FixKind::Lo12I: word |= encodeI(s); break;
            case FixKind::Lo12S: word |= encodeS(s); break;
            case FixKind::PcrelHi20:
                word |= encodeU(highPart(s - pc));
                pcrelHi[pc & 0xFFFFFFFF] = s - pc;
                hiValue[index] = s - pc;
                break;
            case FixKind::PcrelLo12I:
            case FixKind::PcrelLo12S: {
                const auto hi = pcrelHi.find(s & 0xFFFFFFFF);
                if (hi == pcrelHi.end()) {
                    p.error(f.line, "dangerous relocation: %pcrel_lo missing matching %pcrel_hi");
                    continue;
                }
                word |= f.kind == FixKind::PcrelLo12I ? encodeI(hi->second) : encodeS(hi->second);
                break;
            }
            case FixKind::Call: {
                uint64_t delta = s - pc;
                word = getWord(sec.image, at + 4);
                if (v.undefinedWeak) {
                    // GNU ld calls address 0 itself: jalr from x0.
                    delta = 0;
                    word &= ~encodeRs1(31);
                }
                putLittle(sec.image, at, getWord(sec.image, at) | encodeU(highPart(delta)), 4);
                putLittle(sec.image, at + 4, word | encodeI(delta), 4);
                continue;
            }
            case FixKind::Branch:
            case FixKind::Jal: {
                const int64_t delta = int64_t(int32_t(uint32_t(s - pc)));
                const bool branch = f.kind == FixKind::Branch;
                const int64_t reach = branch ? 4096 : 1048576;
                if ((delta & 1) || delta < -reach || delta >= reach) {
                    p.error(f.line, std::string("relocation truncated to fit: ") +
                                        (branch ? "R_RISCV_BRANCH" : "R_RISCV_JAL") + " against `" +
                                        targetName(f) + "'" +
                                        ((delta & 1) ? " (misaligned branch target " +
                                                           hex(uint32_t(s)) + ")"
                                                     : distanceHint(branch, delta)));
                    continue;
                }
                word |= branch ? encodeB(uint64_t(delta)) : encodeJ(uint64_t(delta));
                break;
            }
            }
            if (isWord) putLittle(sec.image, at, word, 4);
        }
    }
}

// The image's sections, from the output sections' members.
void buildSections(Assembly &p, const Placement &placed, program::Image &image) {
    image = program::Image{};
    const std::vector<Output> &outputs = placed.outputs;
    bool haveText = false;
    for (const Output &out : outputs) {
        if (!out.alloc) continue;
        program::Section section;
        section.name = out.name;
        section.index = out.index;
        section.address = uint32_t(out.address);
        section.size = uint32_t(out.size);
        section.executable = out.exec;
        section.writable = out.write;
        section.nobits = out.nobits;
        // Up to the last byte of its members that is not zero fill.
        uint64_t made = 0;
        for (int m : out.members) {
            const Section &sec = p.sections[m];
            if (!sec.nobits && !sec.image.empty())
                made = std::max(made, sec.outputOffset + sec.image.size());
        }
        if (!out.nobits && out.members.size() == 1 &&
            p.sections[out.members[0]].outputOffset == 0) {
            section.bytes = std::move(p.sections[out.members[0]].image);
        } else if (!out.nobits) {
            section.bytes.assign(made, 0);
            for (int m : out.members) {
                Section &sec = p.sections[m];
                if (sec.nobits) continue;
                std::copy(sec.image.begin(), sec.image.end(),
                          section.bytes.begin() + int64_t(sec.outputOffset));
                std::vector<uint8_t>().swap(sec.image); // no second copy of a big program
            }
        }
        if (out.exec) {
            if (!haveText) {
                image.textStart = section.address;
                image.textEnd = section.address + section.size;
                haveText = true;
            }
            image.textStart = std::min(image.textStart, section.address);
            image.textEnd = std::max(image.textEnd, section.address + section.size);
        }
        image.memoryNeeded = std::max<uint64_t>(image.memoryNeeded, out.address + out.size);
        image.sections.push_back(std::move(section));
    }
    if (image.memoryNeeded > largestMemory) refuseTooLarge(p, image.memoryNeeded);
}

// The symbol table: section symbols, the file, locals in GNU as's order,
// then the globals in the order of GNU ld's hash table.
void buildSymbolTable(Assembly &p, const Placement &placed, Resolver &resolve,
                      std::string_view objectName, program::Image &image) {
    const std::vector<Output> &outputs = placed.outputs;
    std::vector<program::Symbol> &table = image.symbols;
    table.reserve(outputs.size() + 2 + p.symbols.size());
    for (const Output &out : outputs)
        table.push_back({"", uint32_t(out.address), 0, 3, 0, 0, out.index});
    table.push_back({"", 0, 0, 3, 0, 0, placed.attributesIndex});

    std::vector<int32_t> order(p.symbols.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int32_t(i);
    const auto byOrder = [&](int32_t a, int32_t b) {
        return p.symbols[a].order < p.symbols[b].order;
    };
    if (!std::is_sorted(order.begin(), order.end(), byOrder)) // as it mostly is
        std::stable_sort(order.begin(), order.end(), byOrder);
    const auto entryOf = [&](int32_t id) -> std::optional<program::Symbol> {
        Symbol &s = p.symbols[id];
        if (s.internal || s.removed || s.kind == Symbol::Kind::Undefined) return std::nullopt;
        const Value v = resolve.symbol(id);
        if (v.undefined >= 0) return std::nullopt;
        program::Symbol out;
        out.name = std::string(s.name);
        out.value = uint32_t(v.value);
        out.size = s.size.kind == Expr::Kind::Constant ? uint32_t(s.size.value) : 0;
        out.type = s.type;
        out.binding = uint8_t(s.binding);
        if (v.section < 0) {
            out.section = shnAbs;
        } else {
            const Section &sec = p.sections[v.section];
            if (sec.output >= 0) {
                out.section = outputs[sec.output].index;
            } else if (placed.droppedOf[v.section] >= 0 && s.binding != Binding::Local) {
                out.section = nearbySection(placed, placed.dropped[placed.droppedOf[v.section]]);
            } else {
                return std::nullopt; // gone with its section
            }
        }
        return out;
    };
    bool fileDone = false;
    const auto fileSymbol = [&] {
        if (fileDone) return;
        fileDone = true;
        std::string name = p.hasFileSymbol ? p.fileSymbol : std::string(objectName);
        table.push_back({std::move(name), 0, 0, 4, 0, 0, shnAbs});
    };
    if (p.hasFileSymbol) fileSymbol();
    // GNU ld reads an object's local symbols while copying its contents:
    // an object with nothing but zero-filled or empty sections has none.
    const bool hasContents =
        std::any_of(p.sections.begin(), p.sections.end(), [](const Section &sec) {
            return !sec.nobits && sec.size > 0 && sec.output >= 0;
        });
    for (int32_t id : order) {
        if (p.symbols[id].binding != Binding::Local || !hasContents) continue;
        if (auto entry = entryOf(id)) {
            fileSymbol();
            table.push_back(std::move(*entry));
        }
    }
    std::vector<std::string_view> globalNames;
    std::vector<int32_t> globalIds;
    globalSymbols(p, globalNames, globalIds);
    for (size_t i : linkerHashOrder(globalNames))
        if (auto entry = entryOf(globalIds[i])) table.push_back(std::move(*entry));
}

} // namespace

// ---- BFD's hash table order --------------------------------------------------------

std::vector<size_t> linkerHashOrder(const std::vector<std::string_view> &names) {
    struct Entry {
        uint64_t hash;
        size_t name;
        int next;
    };
    // libiberty's primes near powers of two.
    static constexpr uint64_t primes[] = {
        7,         13,        31,        61,         127,        251,       509,      1021,
        2039,      4093,      8191,      16381,      32749,      65521,     131071,   262139,
        524287,    1048573,   2097143,   4194301,    8388593,    16777213,  33554393, 67108859,
        134217689, 268435399, 536870909, 1073741789, 2147483647, 4294967291};
    std::vector<Entry> entries;
    uint64_t size = 4051;
    std::vector<int> table(size, -1);
    size_t count = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        uint64_t hash = 0;
        for (unsigned char c : names[i]) {
            hash += c + (uint64_t(c) << 17);
            hash ^= hash >> 2;
        }
        const uint64_t len = names[i].size();
        hash += len + (len << 17);
        hash ^= hash >> 2;
        // A name already there is found, not added.
        bool found = false;
        for (int e = table[hash % size]; e >= 0 && !found; e = entries[e].next)
            found = entries[e].hash == hash && names[entries[e].name] == names[i];
        if (found) continue;
        entries.push_back({hash, i, table[hash % size]});
        table[hash % size] = int(entries.size() - 1);
        ++count;
        if (count > size * 3 / 4) {
            uint64_t newSize = 0;
            for (uint64_t prime : primes)
                if (prime > size) {
                    newSize = prime;
                    break;
                }
            if (newSize == 0) continue;
            std::vector<int> grown(newSize, -1);
            for (uint64_t b = 0; b < size; ++b)
                while (table[b] >= 0) {
                    // A run of equal hashes moves together, keeping its order.
                    const int chain = table[b];
                    int chainEnd = chain;
                    while (entries[chainEnd].next >= 0 &&
                           entries[entries[chainEnd].next].hash == entries[chain].hash)
                        chainEnd = entries[chainEnd].next;
                    table[b] = entries[chainEnd].next;
                    const uint64_t index = entries[chain].hash % newSize;
                    entries[chainEnd].next = grown[index];
                    grown[index] = chain;
                }
            table = std::move(grown);
            size = newSize;
        }
    }
    std::vector<size_t> order;
    order.reserve(count);
    for (uint64_t b = 0; b < size; ++b)
        for (int e = table[b]; e >= 0; e = entries[e].next)
            order.push_back(entries[e].name);
    return order;
}

// ---- Layout ----------------------------------------------------------------------

void layout(Assembly &p, std::string_view objectName, uint64_t memoryLimit, program::Image &image) {
    if (!sizeSections(p, memoryLimit, image)) return;
    fillSections(p);
    const Placement placed = placeSections(p);
    Resolver resolve(p);
    applyFixups(p, resolve);
    if (!p.errors.empty()) return;
    buildSections(p, placed, image);
    buildSymbolTable(p, placed, resolve, objectName, image);

    // The attributes ld copies from the object: the ISA at the end of the
    // source, the privileged spec version when given.
    image.arch = p.arch;
    image.privSpecMajor = p.privSpec[0];
    image.privSpecMinor = p.privSpec[1];
    image.privSpecRevision = p.privSpec[2];

    // The entry point.
    image.entry = image.textStart;
    for (std::string_view name : {std::string_view("main"), std::string_view("_start")}) {
        const int32_t id = p.findSymbol(name);
        if (id < 0 || p.symbols[id].kind == Symbol::Kind::Undefined) continue;
        const Value v = resolve.symbol(id);
        if (v.undefined < 0) image.entry = uint32_t(v.value);
    }
}

} // namespace assembler
