// Expressions in GNU as's grammar and arithmetic: 64-bit values, its operator
// ranks (* / % << >> above & | ^ ! above + - above comparisons above && ||),
// unsigned shifts, comparisons giving -1, division by zero dividing by 1.
// An expression is resolved while parsing when GNU as would resolve it then
// (constants, symbols set to constants earlier, differences of labels with a
// fixed distance); the rest waits for the final addresses.
#pragma once

#include "Assembly.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace assembler {

// The deepest nesting of brackets and unary operators an expression may
// have; deeper ones are refused at their line.
inline constexpr int maxNesting = 1000;

class ExpressionParser {
public:
    explicit ExpressionParser(Assembly &program) : p(program) {}

    // Parses from text[pos], leaves pos after the expression (and the blanks
    // after it). Register names met while `probing` an instruction's
    // operands become symbols only when the caller commits them. With
    // `evaluate`, a difference of labels a fixed distance apart is folded
    // into a constant, as GNU as does for the absolute expressions of
    // directives; without it, as for operands and data, it waits.
    Expr parse(std::string_view text, size_t &pos, int line, bool probing = false,
               bool evaluate = false);

    // The symbols parse() held back while probing, in the order met.
    std::vector<int32_t> pending;
    void commitPending();
    void dropPending();

    // Warnings GNU as would print are not reported; errors go to the program.
    bool sawError = false;

    // While an instruction's operands are read, a .eqv symbol whose
    // expression names a symbol stays a symbol, as in GNU as.
    bool inOperand = false;

private:
    Assembly &p;
    int line_ = 0;
    bool probing_ = false;
    int nesting_ = 0;

    int32_t operand(std::string_view text, size_t &pos);
    // The kinds of operand, each from text[pos] on.
    int32_t number(std::string_view text, size_t &pos);
    int32_t character(std::string_view text, size_t &pos);
    int32_t nested(std::string_view text, size_t &pos);
    int32_t name(std::string_view text, size_t &pos);
    // Reports an error at the line: -2, or with `skip` the character at pos
    // passed over and read as 0.
    int32_t fail(const std::string &message, size_t &pos, bool skip);
    int32_t binary(std::string_view text, size_t &pos, int rank);
    int32_t symbolNode(std::string_view name);
    int32_t localLabelRef(std::string_view digits, bool forward);
    int32_t constant(int64_t v) { return p.addNode({Op::Constant, -1, -1, -1, v}); }
};

// A label reduced to its place: section, fragment and offset.
struct Place {
    int32_t section = -1;
    int32_t frag = -1;
    uint64_t offset = 0;
};

// Resolution while parsing: a constant when GNU as knows it now, else the
// expression as a symbol plus addend or a tree. `evaluate` as in parse().
Expr classify(Assembly &p, int32_t root, bool evaluate = false);

// GNU as's assignment of `b - a` (plus any constant) to a symbol: when both
// labels lie in one fragment it takes their distance and drops the
// constant, as GNU as 2.40 does.
std::optional<int64_t> sameFragmentDifference(const Assembly &p, int32_t root);

// The distance from `a` to `b` when both lie in one section with only
// fixed-size fragments between them.
std::optional<int64_t> fixedDistance(const Assembly &p, const Place &a, const Place &b);

// The place of a label symbol (following equated symbols), if it has one now.
std::optional<Place> placeOf(const Assembly &p, int32_t symbol);

// GNU as's constant folding of one operator.
int64_t applyOperator(Op op, int64_t left, int64_t right);

int binaryRank(Op op);

// The character of the escape sequence after a backslash at text[pos]
// (\n \t \x41 \101 ...); pos moves past it.
char escapedChar(std::string_view text, size_t &pos);

bool isNameStart(char c);
bool isNameChar(char c);

// The numeric labels "N:" count their definitions; references resolve to the
// instance before (Nb) or after (Nf) the current point.
std::string localLabelName(std::string_view digits, uint32_t instance);

} // namespace assembler
