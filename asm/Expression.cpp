#include "Expression.h"

#include "HexDigit.h"
#include "Registers.h"

#include <cstring>
#include <limits>

namespace assembler {

bool isNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '.' || c == '$';
}

bool isNameChar(char c) {
    return isNameStart(c) || (c >= '0' && c <= '9');
}

std::string localLabelName(std::string_view digits, uint32_t instance) {
    std::string name = ".L";
    name += digits;
    name += '\x02';
    name += std::to_string(instance);
    return name;
}

namespace {

bool isRegisterName(std::string_view name) {
    for (const char *abi : registers::abiName)
        if (name == abi) return true;
    if (name == "fp") return true;
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'x') {
        int n = 0;
        for (size_t i = 1; i < name.size(); ++i) {
            if (name[i] < '0' || name[i] > '9') return false;
            n = n * 10 + (name[i] - '0');
        }
        return n < 32 && (name.size() == 2 || name[1] != '0');
    }
    return false;
}

void skipBlanks(std::string_view text, size_t &pos) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
}

// A digit's value, past every radix when it is none.
int digitValue(char c) {
    const int d = hexDigitValue(static_cast<unsigned char>(c));
    return d < 0 ? 99 : d;
}

// Reads digits of `radix` into a 64-bit value (wrapping like a bignum's low
// bits); `big` tells when the number did not fit.
uint64_t readDigits(std::string_view text, size_t &pos, int radix, bool &big, size_t &count) {
    uint64_t v = 0;
    count = 0;
    while (pos < text.size() && digitValue(text[pos]) < radix) {
        const uint64_t next = v * uint64_t(radix) + uint64_t(digitValue(text[pos]));
        if (v > (std::numeric_limits<uint64_t>::max() - uint64_t(digitValue(text[pos]))) /
                    uint64_t(radix))
            big = true;
        v = next;
        ++pos;
        ++count;
    }
    return v;
}

} // namespace

char escapedChar(std::string_view text, size_t &pos) {
    const char e = text[pos++];
    switch (e) {
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'v': return '\v';
    case 'x':
    case 'X': {
        unsigned v = 0;
        while (pos < text.size() && digitValue(text[pos]) < 16)
            v = v * 16 + unsigned(digitValue(text[pos++]));
        return char(v);
    }
    default:
        if (e >= '0' && e <= '7') {
            unsigned v = unsigned(e - '0');
            for (int n = 0; n < 2 && pos < text.size() && text[pos] >= '0' && text[pos] <= '7'; ++n)
                v = v * 8 + unsigned(text[pos++] - '0');
            return char(v);
        }
        return e;
    }
}

int binaryRank(Op op) {
    switch (op) {
    case Op::Multiply:
    case Op::Divide:
    case Op::Modulus:
    case Op::ShiftLeft:
    case Op::ShiftRight: return 8;
    case Op::BitOr:
    case Op::BitOrNot:
    case Op::BitXor:
    case Op::BitAnd: return 7;
    case Op::Add:
    case Op::Subtract: return 5;
    case Op::Equal:
    case Op::NotEqual:
    case Op::Less:
    case Op::LessEqual:
    case Op::GreaterEqual:
    case Op::Greater: return 4;
    case Op::LogicalAnd: return 3;
    case Op::LogicalOr: return 2;
    default: return 0;
    }
}

int64_t applyOperator(Op op, int64_t l, int64_t r) {
    const auto ul = uint64_t(l), ur = uint64_t(r);
    switch (op) {
    case Op::Multiply: return int64_t(ul * ur);
    case Op::Divide:
        if (r == 0) r = 1; // "division by zero", a warning
        if (r == -1) return int64_t(0 - ul);
        return l / r;
    case Op::Modulus:
        if (r == 0) r = 1;
        if (r == -1) return 0;
        return l % r;
    case Op::ShiftLeft: return ur >= 64 ? 0 : int64_t(ul << ur);
    case Op::ShiftRight: return ur >= 64 ? 0 : int64_t(ul >> ur);
    case Op::BitOr: return l | r;
    case Op::BitOrNot: return l | ~r;
    case Op::BitXor: return l ^ r;
    case Op::BitAnd: return l & r;
    case Op::Add: return int64_t(ul + ur);
    case Op::Subtract: return int64_t(ul - ur);
    case Op::Equal: return l == r ? -1 : 0;
    case Op::NotEqual: return l != r ? -1 : 0;
    case Op::Less: return l < r ? -1 : 0;
    case Op::LessEqual: return l <= r ? -1 : 0;
    case Op::GreaterEqual: return l >= r ? -1 : 0;
    case Op::Greater: return l > r ? -1 : 0;
    case Op::LogicalAnd: return (l && r) ? 1 : 0;
    case Op::LogicalOr: return (l || r) ? 1 : 0;
    default: return 0;
    }
}

// ---- Parsing ----------------------------------------------------------------

// The common operand "123", "-32" or "0x7ff" followed by a separator: no
// tree needed.
bool plainNumber(std::string_view text, size_t &pos, int64_t &value) {
    size_t i = pos;
    const bool negative = i < text.size() && text[i] == '-';
    if (negative) ++i;
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    uint64_t v = 0;
    size_t digits = 0;
    if (text[i] == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        for (i += 2; i < text.size() && digitValue(text[i]) < 16 && digits < 15; ++i, ++digits)
            v = v * 16 + uint64_t(digitValue(text[i]));
    } else {
        if (text[i] == '0' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9')
            return false; // octal
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 18; ++i, ++digits)
            v = v * 10 + uint64_t(text[i] - '0');
    }
    if (digits == 0) return false;
    size_t end = i;
    skipBlanks(text, end);
    if (end < text.size() && text[end] != ',' && text[end] != '(' && text[end] != ')') return false;
    if (i < text.size() && isNameChar(text[i])) return false; // 1b, 2f, 12x
    value = negative ? int64_t(0 - v) : int64_t(v);
    pos = end;
    return true;
}

Expr ExpressionParser::parse(std::string_view text, size_t &pos, int line, bool probing,
                             bool evaluate) {
    line_ = line;
    probing_ = probing;
    nesting_ = 0;
    skipBlanks(text, pos);
    if (int64_t v; plainNumber(text, pos, v)) return Expr{Expr::Kind::Constant, v};
    const size_t begin = pos;
    const int32_t root = binary(text, pos, 0);
    if (root == -2) return Expr{Expr::Kind::Illegal};
    if (root == -1) {
        pos = begin;
        return Expr{};
    }
    return classify(p, root, evaluate);
}

void ExpressionParser::commitPending() {
    for (int32_t id : pending) {
        Symbol &s = p.symbols[id];
        // Another operand of the same statement may have made it already.
        const int32_t existing = p.findSymbol(s.name);
        if (existing >= 0) {
            s.internal = true;
            s.removed = true;
            continue;
        }
        s.order = p.nextOrder++;
        s.internal = false;
        p.symbolIndex.insert(s.name, id);
    }
    pending.clear();
}

void ExpressionParser::dropPending() {
    pending.clear();
}

int32_t ExpressionParser::symbolNode(std::string_view name) {
    int32_t id = p.findSymbol(name);
    if (id < 0) {
        if (probing_ && isRegisterName(name)) {
            for (int32_t held : pending)
                if (p.symbols[held].name == name) return p.addNode({Op::Symbol, -1, -1, held, 0});
            id = p.makeAnonymous(p.keep(name), line_);
            p.symbols[id].internal = true;
            p.symbols[id].order = 0;
            pending.push_back(id);
            return p.addNode({Op::Symbol, -1, -1, id, 0});
        }
        id = p.makeSymbol(name, line_);
    }
    p.symbols[id].used = true;
    if (!p.lazy.empty()) {
        const auto found = p.lazy.find(id);
        if (found != p.lazy.end() && found->second.symbolic && inOperand) {
            // GNU as keeps it a symbol there, which no immediate takes.
            const int32_t opaque = p.makeAnonymous(p.symbols[id].name, line_);
            p.symbols[opaque].internal = true;
            return p.addNode({Op::Symbol, -1, -1, opaque, 0});
        }
        if (found != p.lazy.end() && nesting_ < maxNesting) {
            const std::string text = found->second.text; // the table may grow meanwhile
            size_t pos = 0;
            ++nesting_;
            const int32_t root = binary(text, pos, 0);
            --nesting_;
            if (root >= 0) return root;
        }
    }
    return p.addNode({Op::Symbol, -1, -1, id, 0});
}

int32_t ExpressionParser::localLabelRef(std::string_view digits, bool forward) {
    Assembly::LocalLabel &label = p.localLabels[std::string(digits)];
    int32_t &id = forward ? label.forward : label.back;
    if (id < 0) {
        std::string name = localLabelName(digits, forward ? label.defined + 1 : label.defined);
        id = p.makeSymbol(p.keep(std::move(name)), line_);
        p.symbols[id].internal = true;
    }
    return p.addNode({Op::Symbol, -1, -1, id, 0});
}

// One operand: a number, a character, a symbol, dot, a bracketed expression
// or a unary operator applied to an operand. -1 when there is none.
int32_t ExpressionParser::operand(std::string_view text, size_t &pos) {
    skipBlanks(text, pos);
    if (pos >= text.size()) return -1;
    const char c = text[pos];
    if (c >= '0' && c <= '9') return number(text, pos);
    if (c == '\'') return character(text, pos);
    if (c == '(' || c == '-' || c == '~' || c == '!' || c == '+') return nested(text, pos);
    if (isNameStart(c)) return name(text, pos);
    if (c == '"') {
        // A symbol name in quotes.
        const size_t end = text.find('"', pos + 1);
        if (end != std::string_view::npos) {
            const std::string_view quoted = text.substr(pos + 1, end - pos - 1);
            pos = end + 1;
            return symbolNode(quoted);
        }
    }
    if (c == ',' || c == ')') return -1;
    return fail("bad expression", pos, true);
}

int32_t ExpressionParser::fail(const std::string &message, size_t &pos, bool skip) {
    p.error(line_, message);
    sawError = true;
    if (!skip) return -2;
    // Past the character that is no expression, read as 0.
    ++pos;
    return constant(0);
}

// A number in hex (0x), binary (0b), octal (a leading 0) or decimal, or a
// local label's reference (1b, 2f).
int32_t ExpressionParser::number(std::string_view text, size_t &pos) {
    const char c = text[pos];
    bool big = false;
    size_t count = 0;
    uint64_t v = 0;
    const char next = pos + 1 < text.size() ? text[pos + 1] : '\0';
    const char after = pos + 2 < text.size() ? text[pos + 2] : '\0';
    if (c == '0' && (next == 'x' || next == 'X')) {
        pos += 2;
        v = readDigits(text, pos, 16, big, count);
        if (count == 0) return fail("bad expression", pos, false);
    } else if (c == '0' && (next == 'b' || next == 'B') && (after == '0' || after == '1')) {
        pos += 2;
        v = readDigits(text, pos, 2, big, count);
    } else {
        const size_t start = pos;
        size_t decimalEnd = pos;
        while (decimalEnd < text.size() && text[decimalEnd] >= '0' && text[decimalEnd] <= '9')
            ++decimalEnd;
        const char suffix = decimalEnd < text.size() ? text[decimalEnd] : '\0';
        const bool suffixEnds = decimalEnd + 1 >= text.size() || !isNameChar(text[decimalEnd + 1]);
        if ((suffix == 'b' || suffix == 'f') && suffixEnds) {
            pos = decimalEnd + 1;
            return localLabelRef(text.substr(start, decimalEnd - start), suffix == 'f');
        }
        v = readDigits(text, pos, c == '0' ? 8 : 10, big, count);
    }
    if (big) return fail("bignum invalid", pos, false);
    return constant(int64_t(v));
}

// A character constant: 'a, 'a' or an escape.
int32_t ExpressionParser::character(std::string_view text, size_t &pos) {
    ++pos;
    if (pos >= text.size()) return constant(0);
    int64_t v = static_cast<unsigned char>(text[pos++]);
    if (v == '\\' && pos < text.size()) v = static_cast<unsigned char>(escapedChar(text, pos));
    if (pos < text.size() && text[pos] == '\'') ++pos;
    return constant(v);
}

// A bracketed expression or a unary operator and its operand: the levels
// the input can nest, bounded.
int32_t ExpressionParser::nested(std::string_view text, size_t &pos) {
    const char c = text[pos];
    if (++nesting_ > maxNesting) {
        // Each level costs stack here; the trees themselves are walked
        // without recursion.
        return fail("expression nested too deeply (more than " + std::to_string(maxNesting) +
                        " brackets and unary operators)",
                    pos, false);
    }
    struct Unnest {
        int &n;
        ~Unnest() { --n; }
    } unnest{nesting_};
    ++pos;
    if (c == '(') {
        const int32_t inner = binary(text, pos, 0);
        if (inner < 0) return inner == -2 ? -2 : -1;
        skipBlanks(text, pos);
        if (pos >= text.size() || text[pos] != ')') return fail("missing ')'", pos, false);
        ++pos;
        return inner;
    }
    const int32_t inner = operand(text, pos);
    if (inner < 0) return inner;
    if (c == '+') return inner;
    const Op op = c == '-' ? Op::Negate : c == '~' ? Op::Complement : Op::LogicalNot;
    const Node &n = p.nodes[inner];
    if (n.op == Op::Constant) {
        const int64_t v = n.value;
        return constant(op == Op::Negate       ? int64_t(0 - uint64_t(v))
                        : op == Op::Complement ? ~v
                                               : (v == 0 ? 1 : 0));
    }
    return p.addNode({op, inner, -1, -1, 0});
}

// A symbol's name, or dot: a fresh label at the current position.
int32_t ExpressionParser::name(std::string_view text, size_t &pos) {
    size_t end = pos + 1;
    while (end < text.size() && isNameChar(text[end]))
        ++end;
    const std::string_view symbol = text.substr(pos, end - pos);
    pos = end;
    if (symbol != ".") return symbolNode(symbol);
    Section &sec = p.section();
    const int32_t id = p.makeAnonymous(".", line_);
    Symbol &s = p.symbols[id];
    s.internal = true;
    s.kind = Symbol::Kind::Label;
    s.section = p.currentSection;
    s.frag = int32_t(sec.frags.size() - 1);
    s.offset = sec.frags.back().fixed;
    return p.addNode({Op::Symbol, -1, -1, id, 0});
}

namespace {

// The binary operator at text[pos], if any, and its length.
std::optional<Op> binaryOperator(std::string_view text, size_t pos, size_t &length) {
    if (pos >= text.size()) return std::nullopt;
    const char c = text[pos];
    const char n = pos + 1 < text.size() ? text[pos + 1] : '\0';
    length = 1;
    switch (c) {
    case '+': return Op::Add;
    case '-': return Op::Subtract;
    case '*': return Op::Multiply;
    case '/': return Op::Divide;
    case '%': return Op::Modulus;
    case '^': return Op::BitXor;
    case '<':
        if (n == '<') return length = 2, Op::ShiftLeft;
        if (n == '=') return length = 2, Op::LessEqual;
        if (n == '>') return length = 2, Op::NotEqual;
        return Op::Less;
    case '>':
        if (n == '>') return length = 2, Op::ShiftRight;
        if (n == '=') return length = 2, Op::GreaterEqual;
        return Op::Greater;
    case '=':
        if (n == '=') return length = 2, Op::Equal;
        return std::nullopt;
    case '!':
        if (n == '=') return length = 2, Op::NotEqual;
        return Op::BitOrNot;
    case '&':
        if (n == '&') return length = 2, Op::LogicalAnd;
        return Op::BitAnd;
    case '|':
        if (n == '|') return length = 2, Op::LogicalOr;
        return Op::BitOr;
    default: return std::nullopt;
    }
}

} // namespace

// Operators of a rank above `rank`, left to right, as GNU as's expr() takes them.
int32_t ExpressionParser::binary(std::string_view text, size_t &pos, int rank) {
    int32_t left = operand(text, pos);
    if (left == -2) return -2;
    if (left == -1) return -1;
    skipBlanks(text, pos);
    size_t length = 0;
    for (auto op = binaryOperator(text, pos, length); op && binaryRank(*op) > rank;
         op = binaryOperator(text, pos, length)) {
        pos += length;
        int32_t right = binary(text, pos, binaryRank(*op));
        if (right == -2) return -2;
        if (right == -1) right = constant(0); // "missing operand; zero assumed"
        const Node &l = p.nodes[left], &r = p.nodes[right];
        if (l.op == Op::Constant && r.op == Op::Constant)
            left = constant(applyOperator(*op, l.value, r.value));
        else
            left = p.addNode({*op, left, right, -1, 0});
        skipBlanks(text, pos);
    }
    return left;
}

// ---- Resolution while parsing ------------------------------------------------

std::optional<Place> placeOf(const Assembly &p, int32_t symbol) {
    for (int depth = 0; depth < 64; ++depth) {
        const Symbol &s = p.symbols[symbol];
        if (s.kind == Symbol::Kind::Label) return Place{s.section, s.frag, s.offset};
        if (s.kind != Symbol::Kind::Equated || s.equated.kind != Expr::Kind::Symbol ||
            s.equated.value != 0)
            return std::nullopt;
        symbol = s.equated.symbol;
    }
    return std::nullopt;
}

std::optional<int64_t> fixedDistance(const Assembly &p, const Place &a, const Place &b) {
    if (a.section != b.section || a.section < 0) return std::nullopt;
    const Section &sec = p.sections[a.section];
    const Place &lo = a.frag <= b.frag ? a : b;
    const Place &hi = a.frag <= b.frag ? b : a;
    int64_t distance = 0;
    for (int32_t f = lo.frag; f < hi.frag; ++f) {
        const Fragment &frag = sec.frags[f];
        if (frag.tail != Tail::None) return std::nullopt;
        distance += int64_t(frag.fixed + frag.fillCount);
    }
    distance += int64_t(hi.offset) - int64_t(lo.offset);
    return a.frag <= b.frag ? distance : -distance;
}

namespace {

// An expression in the form constant + plus - minus, the symbols optional.
struct Linear {
    int64_t constant = 0;
    int32_t plus = -1, minus = -1;
};

// A walk over an expression: whether it follows symbols set to expressions,
// whether it folds differences of labels a fixed distance apart, and a
// budget of nodes, as symbols set to sums of earlier ones (.set K, K + K)
// can name the same nodes exponentially often.
struct Walk {
    const Assembly &p;
    bool follow = false;
    bool fold = false;
    int budget = 1 << 14;
};

// Folds plus - minus into the constant when their distance is fixed now.
bool foldDifference(const Assembly &p, Linear &l) {
    if (l.plus < 0 || l.minus < 0) return false;
    if (l.plus == l.minus) {
        l.plus = l.minus = -1;
        return true;
    }
    const auto a = placeOf(p, l.minus), b = placeOf(p, l.plus);
    if (!a || !b) return false;
    const auto d = fixedDistance(p, *a, *b);
    if (!d) return false;
    l.constant = int64_t(uint64_t(l.constant) + uint64_t(*d));
    l.plus = l.minus = -1;
    return true;
}

// One operator applied to the values of its operands.
std::optional<Linear> combine(const Walk &w, Op op, const Linear &l, const Linear &r) {
    if (op == Op::Add) {
        if ((l.plus >= 0 && r.plus >= 0) || (l.minus >= 0 && r.minus >= 0)) return std::nullopt;
        Linear out{int64_t(uint64_t(l.constant) + uint64_t(r.constant)),
                   l.plus >= 0 ? l.plus : r.plus, l.minus >= 0 ? l.minus : r.minus};
        if (w.fold && out.plus >= 0 && out.minus >= 0) foldDifference(w.p, out);
        return out;
    }
    if (op == Op::Subtract) {
        if ((l.plus >= 0 && r.minus >= 0) || (l.minus >= 0 && r.plus >= 0)) return std::nullopt;
        Linear out{int64_t(uint64_t(l.constant) - uint64_t(r.constant)),
                   l.plus >= 0 ? l.plus : r.minus, l.minus >= 0 ? l.minus : r.plus};
        if (w.fold && out.plus >= 0 && out.minus >= 0) foldDifference(w.p, out);
        return out;
    }
    if (l.plus >= 0 || l.minus >= 0) return std::nullopt;
    if (op == Op::Negate || op == Op::Complement || op == Op::LogicalNot) {
        const int64_t x = l.constant;
        return Linear{op == Op::Negate       ? int64_t(0 - uint64_t(x))
                      : op == Op::Complement ? ~x
                                             : (x == 0 ? 1 : 0),
                      -1, -1};
    }
    if (r.plus >= 0 || r.minus >= 0) return std::nullopt;
    return Linear{applyOperator(op, l.constant, r.constant), -1, -1};
}

// The walk with a stack of its own: a tree may be as deep as its source
// line is long (x+1+1+...), and symbols may be set to symbols in a chain.
// `depth` counts the equated symbols followed, up to 32.
std::optional<Linear> linear(Walk &w, int32_t root) {
    const Assembly &p = w.p;
    struct Task {
        enum Kind : uint8_t { Node, Symbol, Combine, AddConstant } kind;
        int32_t id;
        int depth;
        int64_t addend = 0;
    };
    std::vector<Task> tasks{{Task::Node, root, 0}};
    std::vector<Linear> values;
    while (!tasks.empty()) {
        const Task t = tasks.back();
        tasks.pop_back();
        switch (t.kind) {
        case Task::Node: {
            if (--w.budget < 0) return std::nullopt;
            const assembler::Node &n = p.nodes[t.id];
            if (n.op == Op::Constant) {
                values.push_back({n.value, -1, -1});
            } else if (n.op == Op::Symbol) {
                tasks.push_back({Task::Symbol, n.symbol, t.depth});
            } else {
                tasks.push_back({Task::Combine, t.id, t.depth});
                if (n.right >= 0) tasks.push_back({Task::Node, n.right, t.depth});
                tasks.push_back({Task::Node, n.left, t.depth});
            }
            break;
        }
        case Task::Symbol: {
            const assembler::Symbol &s = p.symbols[t.id];
            if (s.kind == assembler::Symbol::Kind::Absolute) {
                values.push_back({s.value, -1, -1});
            } else if (w.follow && s.kind == assembler::Symbol::Kind::Equated && t.depth < 32) {
                const Expr &e = s.equated;
                if (e.kind == Expr::Kind::Constant) {
                    values.push_back({e.value, -1, -1});
                } else if (e.kind == Expr::Kind::Symbol) {
                    tasks.push_back({Task::AddConstant, -1, 0, e.value});
                    tasks.push_back({Task::Symbol, e.symbol, t.depth + 1});
                } else if (e.kind == Expr::Kind::Tree) {
                    tasks.push_back({Task::Node, e.tree, t.depth + 1});
                } else {
                    return std::nullopt;
                }
            } else {
                values.push_back({0, t.id, -1});
            }
            break;
        }
        case Task::AddConstant:
            values.back().constant = int64_t(uint64_t(values.back().constant) + uint64_t(t.addend));
            break;
        case Task::Combine: {
            const assembler::Node &n = p.nodes[t.id];
            const bool unary = n.right < 0;
            const Linear r = unary ? Linear{} : values.back();
            if (!unary) values.pop_back();
            const auto out = combine(w, n.op, values.back(), r);
            if (!out) return std::nullopt;
            values.back() = *out;
            break;
        }
        }
    }
    return values.back();
}

} // namespace

Expr classify(Assembly &p, int32_t root, bool evaluate) {
    Expr e;
    const Node &n = p.nodes[root];
    if (n.op == Op::Constant) {
        e.kind = Expr::Kind::Constant;
        e.value = n.value;
        return e;
    }
    // A constant when every symbol it names is known now.
    Walk full{p, true, evaluate};
    if (auto l = linear(full, root); l && l->plus < 0 && l->minus < 0) {
        e.kind = Expr::Kind::Constant;
        e.value = l->constant;
        return e;
    }
    // Otherwise the symbols stay as written.
    Walk shallow{p, false, evaluate};
    if (auto l = linear(shallow, root); l && l->minus < 0 && l->plus >= 0) {
        e.kind = Expr::Kind::Symbol;
        e.symbol = l->plus;
        e.value = l->constant;
        return e;
    }
    e.kind = Expr::Kind::Tree;
    e.tree = root;
    return e;
}

std::optional<int64_t> sameFragmentDifference(const Assembly &p, int32_t root) {
    Walk walk{p};
    const auto l = linear(walk, root);
    if (!l || l->plus < 0 || l->minus < 0) return std::nullopt;
    const auto a = placeOf(p, l->plus), b = placeOf(p, l->minus);
    if (!a || !b || a->section != b->section || a->frag != b->frag) return std::nullopt;
    return int64_t(a->offset) - int64_t(b->offset);
}

} // namespace assembler
