#include "Parser.h"

#include "Arch.h"
#include "Hints.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <tuple>

namespace assembler {

namespace {

using MapState = Section::MapState;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

void skipBlanks(std::string_view text, size_t &pos) {
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// Register names packed into an integer, four characters at most.
constexpr uint32_t packName(std::string_view s) {
    uint32_t v = 0;
    for (char c : s)
        v = v << 8 | uint8_t(c);
    return v;
}

struct RegisterName {
    uint32_t key;
    int reg;
};

constexpr auto registerNames = [] {
    constexpr std::string_view abi[32] = {"zero", "ra", "sp",  "gp",  "tp", "t0", "t1", "t2",
                                          "s0",   "s1", "a0",  "a1",  "a2", "a3", "a4", "a5",
                                          "a6",   "a7", "s2",  "s3",  "s4", "s5", "s6", "s7",
                                          "s8",   "s9", "s10", "s11", "t3", "t4", "t5", "t6"};
    std::array<RegisterName, 65> names{};
    for (int i = 0; i < 32; ++i) {
        names[i] = {packName(abi[i]), i};
        const char digits[3] = {char('0' + i / 10), char('0' + i % 10), 0};
        std::string_view number =
            i < 10 ? std::string_view(digits + 1, 1) : std::string_view(digits, 2);
        uint32_t key = 'x';
        for (char c : number)
            key = key << 8 | uint8_t(c);
        names[32 + i] = {key, i};
    }
    names[64] = {packName("fp"), 8};
    std::sort(names.begin(), names.end(),
              [](const RegisterName &a, const RegisterName &b) { return a.key < b.key; });
    return names;
}();

// The register named at text[pos] (x0..x31, ABI names, fp); pos moves past it.
int registerAt(std::string_view text, size_t &pos) {
    size_t end = pos;
    if (end < text.size() && isNameStart(text[end])) ++end;
    while (end < text.size() && isNameChar(text[end]))
        ++end;
    if (end - pos < 2 || end - pos > 4) return -1;
    const uint32_t key = packName(text.substr(pos, end - pos));
    const auto found =
        std::lower_bound(registerNames.begin(), registerNames.end(), key,
                         [](const RegisterName &r, uint32_t k) { return r.key < k; });
    if (found == registerNames.end() || found->key != key) return -1;
    pos = end;
    return found->reg;
}

// GNU as's normalize_constant_expr: a value that fits 32 bits zero-extended
// is taken as its sign extension.
void normalize(Expr &e) {
    if (e.kind != Expr::Kind::Constant && e.kind != Expr::Kind::Symbol) return;
    const uint64_t high = uint64_t(e.value) & ~uint64_t(0xFFFFFFFF);
    if (high == 0 || high == ~uint64_t(0xFFFFFFFF)) e.value = int64_t(int32_t(uint32_t(e.value)));
}

bool fitsSigned32(int64_t v) {
    const uint64_t high = uint64_t(v) & ~uint64_t(0x7FFFFFFF);
    return high == 0 || high == ~uint64_t(0x7FFFFFFF);
}

constexpr std::string_view fenceSets[16] = {"",  "w",  "r",  "rw",  "o",  "ow",  "or",  "orw",
                                            "i", "iw", "ir", "irw", "io", "iow", "ior", "iorw"};

// Names of sections the memory map places or drops; anything else would be
// an orphan whose placement GNU ld decides by heuristics.
bool knownSection(std::string_view name) {
    static constexpr std::string_view families[] = {".text",  ".rodata", ".srodata", ".data",
                                                    ".sdata", ".sbss",   ".bss"};
    for (std::string_view f : families)
        if (name == f || (startsWith(name, f) && name.size() > f.size() && name[f.size()] == '.'))
            return true;
    return name == ".comment" || name == ".note.GNU-stack" || name == ".eh_frame";
}

} // namespace

void scrubStatement(std::string_view text, std::string &out) {
    text = trim(text);
    out.clear();
    size_t i = 0;
    // The mnemonic, then exactly one blank.
    while (i < text.size() && !isBlank(text[i]))
        out += text[i++];
    skipBlanks(text, i);
    if (i < text.size()) out += ' ';
    const size_t operandsStart = out.size();
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            out += text[i++];
            while (i < text.size() && text[i] != '"') {
                if (text[i] == '\\' && i + 1 < text.size()) out += text[i++];
                out += text[i++];
            }
            if (i < text.size()) out += text[i++];
            continue;
        }
        if (c == '\'') {
            out += text[i++];
            if (i < text.size()) {
                if (text[i] == '\\' && i + 1 < text.size()) out += text[i++];
                out += text[i++];
            }
            continue;
        }
        if (isBlank(c)) {
            skipBlanks(text, i);
            if (i >= text.size()) break;
            const char before = out.size() > operandsStart ? out.back() : ',';
            const char after = text[i];
            if ((isNameChar(before) || before == '"') && (isNameChar(after) || after == '"'))
                out += ' ';
            continue;
        }
        out += c;
        ++i;
    }
}

// ---- Mapping symbols -----------------------------------------------------------

int32_t makeMappingSymbol(Assembly &p, int section, int frag, bool code, uint64_t value,
                          const std::string *arch, bool oddPadding) {
    std::string_view name =
        code ? (arch ? p.keep("$x" + *arch) : std::string_view("$x")) : std::string_view("$d");
    const int32_t id = p.makeAnonymous(name, 0);
    {
        Symbol &s = p.symbols[id];
        s.kind = Symbol::Kind::Label;
        s.section = section;
        s.frag = frag;
        s.offset = uint32_t(value);
        s.mapping = true;
    }
    Section &sec = p.sections[section];
    if (code && arch) sec.archMapping = id;
    Fragment &f = sec.frags[frag];
    int32_t removed = -1;
    if (value == 0) {
        if (f.firstMapping >= 0) removed = f.firstMapping;
        f.firstMapping = id;
    } else if (f.lastMapping >= 0 && p.symbols[f.lastMapping].offset == value) {
        removed = f.lastMapping;
    }
    f.lastMapping = id;
    if (removed < 0) return id;
    if (oddPadding) {
        // A $x+arch taken back moves to the $x after the odd byte.
        const std::string_view old = p.symbols[removed].name;
        std::string kept;
        const bool isArch = startsWith(old, "$xrv");
        if (isArch) kept = std::string(old.substr(2));
        makeMappingSymbol(p, section, frag, true, f.fixed + 1, isArch ? &kept : nullptr, false);
    }
    p.symbols[removed].removed = true;
    return id;
}

void Parser::mappingState(MapState to, uint32_t back, bool alignCode) {
    Section &sec = p.section();
    if (!sec.exec) return;
    const MapState from = sec.mapState;
    bool resetArch = false;
    if (to == MapState::Code && sec.archMapping < 0) {
        resetArch = true;
    } else if (sec.archMapping >= 0 && to == MapState::Code && !alignCode &&
               p.symbols[sec.archMapping].name.substr(2) != p.arch) {
        resetArch = true;
    } else if (from == to) {
        return;
    }
    sec.mapState = to;
    const uint64_t value = sec.frags.back().fixed - back;
    makeMappingSymbol(p, p.currentSection, int(sec.frags.size() - 1), to == MapState::Code, value,
                      resetArch ? &p.arch : nullptr, false);
}

// ---- Output ------------------------------------------------------------------

void Parser::newFrag() {
    Section &sec = p.section();
    Fragment f;
    f.start = uint32_t(sec.bytes.size());
    f.line = line;
    sec.frags.push_back(f);
}

Fragment &Parser::closeFrag(Tail tail) {
    Fragment &f = p.frag();
    f.tail = tail;
    f.line = line;
    return f;
}

void Parser::emitBytes(const uint8_t *data, size_t n) {
    Section &sec = p.section();
    sec.bytes.insert(sec.bytes.end(), data, data + n);
    sec.frags.back().fixed += uint32_t(n);
}

void Parser::emitWord(uint32_t word) {
    const uint8_t b[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16),
                          uint8_t(word >> 24)};
    emitBytes(b, 4);
}

void Parser::addFixup(FixKind kind, const Expr &value, uint32_t offset) {
    Fixup f;
    f.kind = kind;
    f.section = p.currentSection;
    f.frag = int32_t(p.section().frags.size() - 1);
    f.offset = offset;
    f.value = value;
    f.line = line;
    p.fixups.push_back(f);
}

// ---- Sections ------------------------------------------------------------------

int Parser::sectionNamed(std::string_view name, std::string_view flags, std::string_view type,
                         uint32_t entrySize, bool explicitFlags) {
    const auto family = [&](std::string_view f) {
        return name == f ||
               (startsWith(name, f) && name.size() > f.size() && name[f.size()] == '.');
    };
    // The ELF names GNU as knows, whose defaults it only ever adds to.
    const bool special = family(".text") || family(".data") || family(".bss") || family(".rodata");
    if (const auto found = p.sectionIndex.find(std::string(name)); found != p.sectionIndex.end()) {
        const int i = found->second;
        const Section &old = p.sections[i];
        if (!special && !type.empty() && (type == "nobits") != old.nobits)
            p.error(line, "changed section type for " + std::string(name));
        if (!special && explicitFlags && !flags.empty()) {
            const auto has = [&](char c) { return flags.find(c) != std::string_view::npos; };
            if (has('a') != old.alloc || has('w') != old.write || has('x') != old.exec ||
                has('M') != old.merge || has('S') != old.strings)
                p.error(line, "changed section attributes for " + std::string(name));
        }
        return int(i);
    }
    if (!knownSection(name)) {
        p.error(line, "unsupported section `" + std::string(name) +
                          (startsWith(name, ".debug")
                               ? "' (debugging information: compile without -g)"
                               : "' (the memory map places .text, .rodata, .srodata, .data, "
                                 ".sdata, .sbss and .bss)"));
    }
    Section sec;
    sec.name = std::string(name);
    sec.firstLine = line;
    // The defaults of the ELF names GNU as knows; .sdata and friends have none.
    if (family(".text")) sec.alloc = sec.exec = true;
    if (family(".data")) sec.alloc = sec.write = true;
    if (family(".bss")) sec.alloc = sec.write = sec.nobits = true;
    if (family(".rodata")) sec.alloc = true;
    if (explicitFlags) {
        for (char c : flags) {
            switch (c) {
            case 'a': sec.alloc = true; break;
            case 'w': sec.write = true; break;
            case 'x': sec.exec = true; break;
            case 'M': sec.merge = true; break;
            case 'S': sec.strings = true; break;
            default: p.error(line, std::string("unsupported section flag `") + c + "'"); break;
            }
        }
    }
    if (type == "nobits")
        sec.nobits = true;
    else if (!type.empty() && type != "progbits" && type != "note")
        p.error(line, "unsupported section type `" + std::string(type) + "'");
    sec.entrySize = entrySize;
    p.sections.push_back(std::move(sec));
    const int index = int(p.sections.size() - 1);
    p.sectionIndex.emplace(name, index);
    const int saved = p.currentSection;
    p.currentSection = index;
    newFrag();
    p.currentSection = saved;
    return index;
}

void Parser::switchTo(int section) {
    p.currentSection = section;
}

// ---- Driver ------------------------------------------------------------------

Parser::Parser(Assembly &program, uint64_t limit, Dialect chosen)
    : p(program), expr(program), memoryLimit(limit), dialect(chosen) {
    // GNU as starts with .text, .data and .bss, in that order.
    sectionNamed(".text", "", "", 0, false);
    sectionNamed(".data", "", "", 0, false);
    sectionNamed(".bss", "", "", 0, false);
    p.sections[0].alignPower = 2;
    p.currentSection = 0;
}

// The offset in the current section of the next byte, as GNU as counts
// while reading (every fragment at its smallest size).
uint64_t Parser::sectionOffsetNow() const {
    const Section &sec = p.sections[p.currentSection];
    uint64_t offset = 0;
    for (const Fragment &f : sec.frags)
        offset += f.fixed + (f.tail == Tail::None ? f.fillCount : f.tail == Tail::Branch ? 4 : 0);
    return offset;
}

void Parser::run(std::string_view source, std::string_view fileName) {
    // Room for what a source of this size makes, so that nothing is copied
    // while it grows.
    // A label-heavy source has a symbol on nearly every line. One pass, in
    // blocks the compiler can widen.
    size_t lines = 1, labels = 0;
    for (size_t i = 0; i < source.size();) {
        const size_t end = std::min(source.size(), i + 4096);
        uint32_t newlines = 0, colons = 0;
        for (; i < end; ++i) {
            newlines += source[i] == '\n';
            colons += source[i] == ':';
        }
        lines += newlines;
        labels += colons;
    }
    p.symbols.reserve(std::min(lines, labels) + lines / 4);
    p.symbolIndex.reserve(std::min(lines, labels) + lines / 4);
    p.fixups.reserve(lines / 4);
    p.nodes.reserve(lines / 4);
    p.section().frags.reserve(lines / 2);
    p.section().bytes.reserve(lines * 4);
    const size_t slash = fileName.find_last_of('/');
    files.push_back({"",
                     std::string(slash == std::string_view::npos ? std::string_view()
                                                                 : fileName.substr(0, slash + 1)),
                     ""});
    Frame top;
    top.text = source;
    frames.push_back(std::move(top));
    readFrames();
    endConditionals(0, true);
    if (!assembled) checkPrivSpec();
    endSections();
    // GNU as reports its fixups' complaints after everything else.
    for (auto &[at, message] : lateErrors)
        p.error(at, std::move(message));
}

// One line: comments become blanks, ';' separates statements.
void Parser::sourceLine(std::string_view raw) {
    const size_t frame = readFrame;
    // Most lines hold one statement and nothing to clean.
    if (!frames[frame].inComment && std::none_of(raw.begin(), raw.end(), [](char c) {
            return c == '#' || c == '"' || c == '\'' || c == ';' || c == '/';
        })) {
        statement(raw);
        return;
    }
    std::string &cleaned = cleanedLine;
    cleaned.clear();
    bool inComment = frames[frame].inComment;
    size_t statementStart = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (inComment) {
            if (c == '*' && i + 1 < raw.size() && raw[i + 1] == '/') {
                inComment = false;
                ++i;
            }
            cleaned += ' ';
            continue;
        }
        if (c == '/' && i + 1 < raw.size() && raw[i + 1] == '*') {
            inComment = true;
            ++i;
            cleaned += ' ';
            continue;
        }
        if (c == '#') break;
        if (c == '"') {
            cleaned += c;
            while (++i < raw.size() && raw[i] != '"') {
                cleaned += raw[i];
                if (raw[i] == '\\' && i + 1 < raw.size()) cleaned += raw[++i];
            }
            if (i < raw.size()) cleaned += '"';
            continue;
        }
        if (c == '\'') {
            cleaned += c;
            if (i + 1 < raw.size()) {
                cleaned += raw[++i];
                if (raw[i] == '\\' && i + 1 < raw.size()) cleaned += raw[++i];
            }
            continue;
        }
        if (c == ';') {
            const size_t depth = frames.size();
            statement(std::string_view(cleaned).substr(statementStart));
            if (ended || frames.size() <= frame) return; // .end, .exitm
            if (frames.size() != depth || pending.kind != Body::None) {
                // What the statement began is read before the rest of the line.
                Frame rest;
                rest.kind = Frame::Kind::Repeat;
                rest.owned = std::make_shared<const std::string>(raw.substr(i + 1));
                rest.text = *rest.owned;
                rest.file = frames[frame].file;
                rest.firstLine = rest.line = frames[frame].line;
                --rest.line;
                rest.conditions = conditions.size();
                expansionBytes += rest.owned->size();
                frames[frame].inComment = false;
                frames.insert(frames.begin() + std::ptrdiff_t(depth), std::move(rest));
                return;
            }
            cleaned += ' ';
            statementStart = cleaned.size();
            continue;
        }
        cleaned += c;
    }
    if (frames.size() > frame) frames[frame].inComment = inComment;
    statement(std::string_view(cleaned).substr(statementStart));
}

namespace {

bool isOperatorChar(char c) {
    return std::string_view("+-*/%|&^<>=!~").find(c) != std::string_view::npos;
}

bool isRegisterName(std::string_view word) {
    size_t pos = 0;
    return registerAt(word, pos) >= 0 && pos == word.size();
}

// Operands as RARS and Venus take them, separated by commas or blanks:
// `lw a0 4(sp)` is `lw a0,4(sp)`. Blanks inside brackets, strings and
// around operators stay inside an operand (`j x + 4`, `lw a0, 4 (sp)`), so
// whatever GNU as reads keeps its meaning. A word with a sign after a word
// that is no register (`j x -4`) could be either: `ambiguous` gets it.
// Returns the operands with commas, or nothing when they need none.
std::optional<std::string> commaSeparated(std::string_view args, std::string_view &ambiguous,
                                          std::string_view &before) {
    struct Word {
        size_t start, end;
        bool afterComma;
    };
    std::vector<Word> words;
    const size_t n = args.size();
    bool comma = false;
    for (size_t i = 0; i < n;) {
        const char c = args[i];
        if (isBlank(c)) {
            ++i;
            continue;
        }
        if (c == ',') {
            comma = true;
            ++i;
            continue;
        }
        const size_t start = i;
        int depth = 0;
        while (i < n && (depth > 0 || (!isBlank(args[i]) && args[i] != ','))) {
            const char d = args[i];
            if (d == '"') {
                for (++i; i < n && args[i] != '"'; ++i)
                    if (args[i] == '\\') ++i;
                if (i < n) ++i;
                continue;
            }
            if (d == '\'') {
                i += i + 1 < n && args[i + 1] == '\\' ? 3 : 2;
                if (i < n && args[i] == '\'') ++i;
                continue;
            }
            if (d == '(') ++depth;
            if (d == ')' && depth > 0) --depth;
            ++i;
        }
        i = std::min(i, n);
        words.push_back({start, i, comma});
        comma = false;
    }
    std::string out;
    bool changed = false;
    for (size_t k = 0; k < words.size(); ++k) {
        const Word &w = words[k];
        if (k == 0) {
            out.append(args.substr(w.start, w.end - w.start));
            continue;
        }
        const Word &prev = words[k - 1];
        const std::string_view prevText = args.substr(prev.start, prev.end - prev.start);
        const std::string_view text = args.substr(w.start, w.end - w.start);
        if (w.afterComma) {
            out += ',';
            out.append(text);
            continue;
        }
        const char first = text[0];
        // `%` begins an operand only as %lo( and the like.
        const bool relocation =
            first == '%' && text.size() > 1 && std::isalpha(static_cast<unsigned char>(text[1]));
        const bool joins = isOperatorChar(prevText.back()) || first == '(' ||
                           (isOperatorChar(first) && first != '-' && first != '+' && first != '~' &&
                            !relocation) ||
                           ((first == '-' || first == '+') && text.size() == 1);
        if (joins) {
            out.append(args.substr(prev.end, w.end - prev.end));
            continue;
        }
        if ((first == '-' || first == '+') && !isRegisterName(prevText)) {
            ambiguous = text;
            before = prevText;
            return std::nullopt;
        }
        out += ',';
        out.append(text);
        changed = true;
    }
    if (!changed) return std::nullopt;
    return out;
}

// RARS' pseudo-instructions that GNU as lacks, as the GNU as instruction
// they stand for. Its others are GNU as's too (sgt, sgtu, bgt, ...), or
// need extensions the machine lacks (csrr, fmv.s, ...).
bool rarsPseudo(std::string &mnemonic) {
    if (mnemonic != "b") return false;
    mnemonic = "j"; // b label: jal x0, label
    return true;
}

} // namespace

void Parser::statement(std::string_view text) {
    text = trim(text);
    if (text.empty()) return;
    if (skipping) {
        skippedStatement(text);
        return;
    }
    if (p.section().exec) {
        Section &sec = p.section();
        const Section::LineMark mark{int32_t(sec.frags.size() - 1), sec.frags.back().fixed, line};
        if (sec.lineMarks.empty() || sec.lineMarks.back().frag != mark.frag ||
            sec.lineMarks.back().offset != mark.offset)
            sec.lineMarks.push_back(mark);
        else
            sec.lineMarks.back().line = line;
    }
    if (labelOrAssignment(text)) return;
    text = trim(text);
    if (text.empty()) return;
    if (!macros.empty() && text[0] != '.' && macroStatement(text)) return;
    if (text[0] == '.') {
        size_t end = 1;
        while (end < text.size() && !isBlank(text[end]))
            ++end;
        if (dialect != Dialect::Gnu) [[unlikely]]
            dialectDirective(lower(text.substr(0, end)), trim(text.substr(end)), text);
        else
            directive(lower(text.substr(0, end)), trim(text.substr(end)));
        return;
    }
    instruction(text);
}

// The dialects' data lists separated by blanks (`.word 1 2 3`), and
// `.asciiz` for `.asciz`.
void Parser::dialectDirective(std::string name, std::string_view args, std::string_view text) {
    if (name == ".asciiz") name = ".asciz";
    static constexpr std::string_view lists[] = {".byte",  ".half", ".short", ".2byte",
                                                 ".word",  ".long", ".int",   ".4byte",
                                                 ".dword", ".quad", ".8byte"};
    std::string separated;
    if (std::find(std::begin(lists), std::end(lists), name) != std::end(lists) &&
        !separateOperands(args, separated, text))
        return;
    directive(name, args);
}

// Operands separated by blanks, with commas (in `store`); false, with the
// error, when a blank leaves them ambiguous.
bool Parser::separateOperands(std::string_view &args, std::string &store, std::string_view text) {
    std::string_view ambiguous, before;
    if (std::optional<std::string> separated = commaSeparated(args, ambiguous, before)) {
        store = std::move(*separated);
        args = store;
    } else if (!ambiguous.empty()) {
        p.error(line, "ambiguous operands `" + std::string(text) + "': write `" +
                          std::string(before) + std::string(ambiguous) + "' for one operand or `" +
                          std::string(before) + ", " + std::string(ambiguous) + "' for two");
        return false;
    }
    return true;
}

// In a conditional's branch not taken, only the conditionals count.
void Parser::skippedStatement(std::string_view text) {
    if (text.size() < 3 || text[0] != '.' || ((text[1] | 0x20) != 'e' && (text[1] | 0x20) != 'i'))
        return;
    size_t end = 1;
    while (end < text.size() && isNameChar(text[end]))
        ++end;
    const std::string name = lower(text.substr(0, end));
    if (startsWith(name, ".if") || name == ".else" || name == ".elseif" || name == ".endif")
        directive(name, trim(text.substr(end)));
}

// A statement that may call a macro: true when it did.
bool Parser::macroStatement(std::string_view text) {
    size_t end = 0;
    while (end < text.size() && isNameChar(text[end]))
        ++end;
    return callMacro(text.substr(0, end), text.substr(end));
}

// Labels at the start of a statement ("name:", "1:"), or "name = value".
bool Parser::labelOrAssignment(std::string_view &text) {
    for (;;) {
        size_t i = 0;
        if (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            while (i < text.size() && text[i] >= '0' && text[i] <= '9')
                ++i;
            if (i < text.size() && text[i] == ':') {
                defineLocalLabel(text.substr(0, i));
                text = trim(text.substr(i + 1));
                continue;
            }
            // Only a numeric label may start with a digit.
            p.error(line, std::string("junk at end of line, first unrecognized character is `") +
                              text[0] + "'");
            return true;
        }
        if (i >= text.size() || !isNameStart(text[i])) return false;
        while (i < text.size() && isNameChar(text[i]))
            ++i;
        const std::string_view name = text.substr(0, i);
        if (i < text.size() && text[i] == ':') {
            defineLabel(name);
            text = trim(text.substr(i + 1));
            continue;
        }
        size_t j = i;
        skipBlanks(text, j);
        if (j < text.size() && text[j] == '=' && (j + 1 >= text.size() || text[j + 1] != '=')) {
            assign(name, trim(text.substr(j + 1)), true, false);
            return true;
        }
        return false;
    }
}

void Parser::defineLabel(std::string_view name) {
    int32_t id = p.findSymbol(name);
    if (id >= 0 && p.symbols[id].kind != Symbol::Kind::Undefined) {
        p.error(line, "symbol `" + std::string(name) + "' is already defined");
        return;
    }
    if (id < 0) id = p.makeSymbol(name, line);
    Symbol &s = p.symbols[id];
    s.kind = Symbol::Kind::Label;
    s.section = p.currentSection;
    s.frag = int32_t(p.section().frags.size() - 1);
    s.offset = p.frag().fixed;
    s.line = line;
}

void Parser::defineLocalLabel(std::string_view digits) {
    Assembly::LocalLabel &label = p.localLabels[std::string(digits)];
    ++label.defined;
    int32_t id = label.forward;
    if (id < 0) {
        id = p.makeSymbol(p.keep(localLabelName(digits, label.defined)), line);
        p.symbols[id].internal = true;
    }
    label.back = id;
    label.forward = -1;
    Symbol &s = p.symbols[id];
    s.kind = Symbol::Kind::Label;
    s.section = p.currentSection;
    s.frag = int32_t(p.section().frags.size() - 1);
    s.offset = p.frag().fixed;
    s.line = line;
}

void Parser::assign(std::string_view name, std::string_view value, bool redefinable, bool once) {
    size_t pos = 0;
    Expr e = expression(value, pos);
    if (e.kind == Expr::Kind::Tree) {
        if (const auto d = sameFragmentDifference(p, e.tree)) e = Expr{Expr::Kind::Constant, *d};
    }
    if (!expectEnd(value, pos)) return;
    int32_t id = p.findSymbol(name);
    if (id >= 0) {
        const Symbol &s = p.symbols[id];
        if (s.kind != Symbol::Kind::Undefined && (once || !s.redefinable)) {
            p.error(line, "symbol `" + std::string(name) + "' is already defined");
            return;
        }
        if (s.kind != Symbol::Kind::Undefined) id = p.redefine(id);
    } else {
        id = p.makeSymbol(name, line);
    }
    Symbol &s = p.symbols[id];
    s.redefinable = redefinable;
    s.line = line;
    if (e.kind == Expr::Kind::Absent || e.kind == Expr::Kind::Illegal) {
        p.error(line, "missing expression");
        return;
    }
    if (e.isConstant()) {
        s.kind = Symbol::Kind::Absolute;
        s.value = e.value;
        return;
    }
    if (e.kind == Expr::Kind::Symbol && e.symbol != id) {
        const Symbol &target = p.symbols[e.symbol];
        if (target.kind == Symbol::Kind::Label) {
            // An alias of a defined label: the same place, and its type and size.
            Symbol &alias = p.symbols[id];
            alias.kind = Symbol::Kind::Label;
            alias.section = target.section;
            alias.frag = target.frag;
            alias.offset = uint32_t(target.offset + uint64_t(e.value));
            if (target.type != 0) alias.type = target.type;
            if (alias.size.kind == Expr::Kind::Absent) alias.size = target.size;
            return;
        }
    }
    s.kind = Symbol::Kind::Equated;
    s.equated = e;
}

// ---- Helpers -------------------------------------------------------------------

Expr Parser::expression(std::string_view text, size_t &pos, bool evaluate) {
    return expr.parse(text, pos, line, false, evaluate);
}

std::string_view Parser::symbolName(std::string_view text, size_t &pos) {
    skipBlanks(text, pos);
    if (pos < text.size() && text[pos] == '"') {
        const size_t end = text.find('"', pos + 1);
        if (end == std::string_view::npos) return {};
        const std::string_view name = text.substr(pos + 1, end - pos - 1);
        pos = end + 1;
        return name;
    }
    const size_t start = pos;
    if (pos < text.size() && isNameStart(text[pos])) ++pos;
    while (pos < text.size() && isNameChar(text[pos]))
        ++pos;
    return text.substr(start, pos - start);
}

bool Parser::expectEnd(std::string_view text, size_t pos) {
    skipBlanks(text, pos);
    if (pos >= text.size()) return true;
    p.error(line, std::string("junk at end of line, first unrecognized character is `") +
                      text[pos] + "'");
    return false;
}

// A symbol name, then a comma: the start of .size, .equ, .comm and the like.
// GNU as's message for a missing comma is `before` NAME `after`.
bool Parser::nameThenComma(std::string_view args, size_t &pos, std::string_view &name,
                           std::string_view before, std::string_view after) {
    name = symbolName(args, pos);
    if (name.empty()) {
        p.error(line, "expected symbol name");
        return false;
    }
    skipBlanks(args, pos);
    if (pos >= args.size() || args[pos] != ',') {
        p.error(line, std::string(before) + std::string(name) + std::string(after));
        return false;
    }
    ++pos;
    return true;
}

// An expression that must be a constant now, as GNU as's
// get_absolute_expression wants it.
std::optional<int64_t> Parser::absolute(std::string_view args, size_t &pos) {
    const Expr e = expression(args, pos, true);
    if (e.isConstant()) return e.value;
    p.error(line, "bad or irreducible absolute expression");
    return std::nullopt;
}

// ---- Directives ------------------------------------------------------------

const Parser::Directive Parser::directives[] = {
    {".2byte", &Parser::doData, 2},
    {".4byte", &Parser::doData, 4},
    {".8byte", &Parser::doData, 8},
    {".addrsig", &Parser::doIgnore, 0},
    {".addrsig_sym", &Parser::doIgnore, 0},
    {".align", &Parser::doAlign, 0},
    {".altmacro", &Parser::doUnsupported, 0},
    {".ascii", &Parser::doString, 0},
    {".asciz", &Parser::doString, 1},
    {".attribute", &Parser::doAttribute, 0},
    {".balign", &Parser::doAlign, 1},
    {".balignl", &Parser::doUnsupported, 0},
    {".balignw", &Parser::doUnsupported, 0},
    {".bss", &Parser::doNamedSection, 2},
    {".byte", &Parser::doData, 1},
    {".comm", &Parser::doCommon, 0},
    {".data", &Parser::doNamedSection, 1},
    {".double", &Parser::doUnsupported, 0},
    {".dtprelword", &Parser::doUnsupported, 0},
    {".dword", &Parser::doData, 8},
    {".else", &Parser::doElse, 0},
    {".elseif", &Parser::doElseIf, 0},
    {".end", &Parser::doEnd, 0},
    {".endif", &Parser::doEndIf, 0},
    {".endm", &Parser::doIgnore, 0},
    {".endr", &Parser::doIgnore, 0},
    {".equ", &Parser::doEquate, 0},
    {".equiv", &Parser::doEquate, 1},
    {".eqv", &Parser::doEquivalent, 0},
    {".err", &Parser::doErrorDirective, 0},
    {".error", &Parser::doErrorDirective, 1},
    {".exitm", &Parser::doExitMacro, 0},
    {".file", &Parser::doFile, 0},
    {".fill", &Parser::doFill, 0},
    {".float", &Parser::doUnsupported, 0},
    {".global", &Parser::doGlobal, int(Binding::Global)},
    {".globl", &Parser::doGlobal, int(Binding::Global)},
    {".half", &Parser::doData, 2},
    {".hidden", &Parser::doUnsupported, 0},
    {".ident", &Parser::doIgnore, 0},
    {".if", &Parser::doIf, 0},
    {".ifb", &Parser::doIf, 1},
    {".ifc", &Parser::doIf, 2},
    {".ifdef", &Parser::doIf, 3},
    {".ifeq", &Parser::doIf, 4},
    {".ifeqs", &Parser::doIf, 5},
    {".ifge", &Parser::doIf, 6},
    {".ifgt", &Parser::doIf, 7},
    {".ifle", &Parser::doIf, 8},
    {".iflt", &Parser::doIf, 9},
    {".ifnb", &Parser::doIf, 10},
    {".ifnc", &Parser::doIf, 11},
    {".ifndef", &Parser::doIf, 12},
    {".ifne", &Parser::doIf, 13},
    {".ifnes", &Parser::doIf, 14},
    {".ifnotdef", &Parser::doIf, 12},
    {".incbin", &Parser::doIncludeBinary, 0},
    {".include", &Parser::doInclude, 0},
    {".insn", &Parser::doUnsupported, 0},
    {".int", &Parser::doData, 4},
    {".internal", &Parser::doUnsupported, 0},
    {".irp", &Parser::doMacro, int(Body::Irp)},
    {".irpc", &Parser::doMacro, int(Body::Irpc)},
    {".lcomm", &Parser::doCommon, 1},
    {".local", &Parser::doGlobal, int(Binding::Local)},
    {".long", &Parser::doData, 4},
    {".macro", &Parser::doMacro, int(Body::Macro)},
    {".noaltmacro", &Parser::doUnsupported, 0},
    {".nops", &Parser::doUnsupported, 0},
    {".option", &Parser::doOption, 0},
    {".org", &Parser::doUnsupported, 0},
    {".p2align", &Parser::doAlign, 2},
    {".p2alignl", &Parser::doUnsupported, 0},
    {".p2alignw", &Parser::doUnsupported, 0},
    {".popsection", &Parser::doUnsupported, 0},
    {".previous", &Parser::doUnsupported, 0},
    {".print", &Parser::doUnsupported, 0},
    {".protected", &Parser::doUnsupported, 0},
    {".purgem", &Parser::doPurgeMacro, 0},
    {".pushsection", &Parser::doUnsupported, 0},
    {".quad", &Parser::doData, 8},
    {".rept", &Parser::doMacro, int(Body::Repeat)},
    {".rodata", &Parser::doNamedSection, 3},
    {".section", &Parser::doSection, 0},
    {".set", &Parser::doEquate, 0},
    {".short", &Parser::doData, 2},
    {".size", &Parser::doSize, 0},
    {".skip", &Parser::doSpace, 0},
    {".sleb128", &Parser::doUnsupported, 0},
    {".space", &Parser::doSpace, 0},
    {".string", &Parser::doString, 1},
    {".subsection", &Parser::doUnsupported, 0},
    {".symver", &Parser::doUnsupported, 0},
    {".text", &Parser::doNamedSection, 0},
    {".type", &Parser::doType, 0},
    {".uleb128", &Parser::doUnsupported, 0},
    {".variant_cc", &Parser::doUnsupported, 0},
    {".warning", &Parser::doErrorDirective, 2},
    {".weak", &Parser::doGlobal, int(Binding::Weak)},
    {".weakref", &Parser::doUnsupported, 0},
    {".word", &Parser::doData, 4},
    {".zero", &Parser::doSpace, 0},
};

void Parser::directive(std::string_view name, std::string_view args) {
    currentDirective = name;
    expr.inOperand = false;
    if (startsWith(name, ".cfi_") || name == ".loc" || name == ".loc_mark_labels") {
        return; // frame and line information: no bytes in the loaded sections
    }
    const Directive *found = recentDirectives[0];
    if (found->name != name) {
        found = recentDirectives[1];
        if (found->name != name) {
            const auto at =
                std::lower_bound(std::begin(directives), std::end(directives), name,
                                 [](const Directive &d, std::string_view n) { return d.name < n; });
            found = at != std::end(directives) && at->name == name ? &*at : nullptr;
        }
        if (found != nullptr) {
            recentDirectives[1] = recentDirectives[0];
            recentDirectives[0] = found;
        }
    }
    if (found != nullptr) {
        (this->*found->handler)(args, found->arg);
        return;
    }
    if (!macros.empty() && callMacro(name, args)) return;
    p.error(line, "unknown pseudo-op: `" + std::string(name) + "'");
}

void Parser::doUnsupported(std::string_view, int) {
    p.error(line, "unsupported directive `" + std::string(currentDirective) + "'");
}

void Parser::doIgnore(std::string_view, int) {}

void Parser::doEnd(std::string_view, int) {
    ended = true;
}

void Parser::doNamedSection(std::string_view args, int which) {
    static constexpr std::string_view names[] = {".text", ".data", ".bss", ".rodata"};
    if (!args.empty()) {
        size_t pos = 0;
        const Expr e = expression(args, pos);
        if (!expectEnd(args, pos)) return;
        if (!e.isConstant() || e.value != 0) {
            p.error(line, "unsupported subsection");
            return;
        }
    }
    switchTo(sectionNamed(names[which], "", "", 0, false));
}

void Parser::doSection(std::string_view args, int) {
    size_t pos = 0;
    std::string_view name = symbolName(args, pos);
    if (name.empty()) {
        // Section names may hold characters symbols may not, e.g. '-'.
        size_t end = pos;
        while (end < args.size() && args[end] != ',' && !isBlank(args[end]))
            ++end;
        name = args.substr(pos, end - pos);
        pos = end;
    } else {
        while (pos < args.size() && args[pos] != ',' && !isBlank(args[pos]))
            ++pos;
        name = std::string_view(args.data() + (name.data() - args.data()),
                                size_t(args.data() + pos - name.data()));
        if (!name.empty() && name.back() == '"') name.remove_suffix(1);
    }
    if (name.empty()) {
        p.error(line, "missing name");
        return;
    }
    std::string_view flags, type;
    uint32_t entrySize = 0;
    bool explicitFlags = false;
    skipBlanks(args, pos);
    if (pos < args.size() && args[pos] == ',') {
        ++pos;
        skipBlanks(args, pos);
        if (pos < args.size() && args[pos] == '"') {
            const size_t end = args.find('"', pos + 1);
            if (end == std::string_view::npos) {
                p.error(line, "missing closing `\"'");
                return;
            }
            flags = args.substr(pos + 1, end - pos - 1);
            explicitFlags = true;
            pos = end + 1;
        }
        skipBlanks(args, pos);
        if (pos < args.size() && args[pos] == ',') {
            ++pos;
            skipBlanks(args, pos);
            if (pos < args.size() && (args[pos] == '@' || args[pos] == '%')) ++pos;
            const size_t start = pos;
            while (pos < args.size() && isNameChar(args[pos]))
                ++pos;
            type = args.substr(start, pos - start);
            skipBlanks(args, pos);
            if (pos < args.size() && args[pos] == ',') {
                ++pos;
                const Expr e = expression(args, pos);
                if (e.isConstant()) entrySize = uint32_t(e.value);
            }
        }
    }
    if (!expectEnd(args, pos)) return;
    switchTo(sectionNamed(name, flags, type, entrySize, explicitFlags));
}

void Parser::doGlobal(std::string_view args, int binding) {
    size_t pos = 0;
    for (;;) {
        const std::string_view name = symbolName(args, pos);
        if (name.empty()) {
            p.error(line, "expected symbol name");
            return;
        }
        Symbol &s = p.symbols[p.symbol(name, line)];
        s.binding = Binding(binding);
        if (Binding(binding) == Binding::Local) s.declaredLocal = true;
        skipBlanks(args, pos);
        if (pos < args.size() && args[pos] == ',') {
            ++pos;
            continue;
        }
        expectEnd(args, pos);
        return;
    }
}

void Parser::doType(std::string_view args, int) {
    size_t pos = 0;
    const std::string_view name = symbolName(args, pos);
    if (name.empty()) {
        p.error(line, "expected symbol name");
        return;
    }
    skipBlanks(args, pos);
    if (pos < args.size() && args[pos] == ',') ++pos;
    skipBlanks(args, pos);
    if (pos < args.size() &&
        (args[pos] == '@' || args[pos] == '%' || args[pos] == '#' || args[pos] == '"'))
        ++pos;
    const size_t start = pos;
    while (pos < args.size() && (isNameChar(args[pos])))
        ++pos;
    const std::string_view type = args.substr(start, pos - start);
    if (pos < args.size() && args[pos] == '"') ++pos;
    uint8_t value;
    if (type == "function" || type == "STT_FUNC")
        value = 2;
    else if (type == "object" || type == "STT_OBJECT")
        value = 1;
    else if (type == "notype" || type == "STT_NOTYPE")
        value = 0;
    else {
        p.error(line, "unrecognized symbol type \"" + std::string(type) + "\"");
        return;
    }
    if (!expectEnd(args, pos)) return;
    p.symbols[p.symbol(name, line)].type = value;
}

void Parser::doSize(std::string_view args, int) {
    size_t pos = 0;
    std::string_view name;
    if (!nameThenComma(args, pos, name, "expected comma after name `", "' in .size directive"))
        return;
    const int32_t id = p.symbol(name, line);
    const Expr e = expression(args, pos);
    if (!expectEnd(args, pos)) return;
    p.symbols[id].size = e;
}

void Parser::doEquate(std::string_view args, int once) {
    size_t pos = 0;
    std::string_view name;
    if (!nameThenComma(args, pos, name, "expected comma after \"", "\"")) return;
    assign(name, args.substr(pos), true, once != 0);
}

void Parser::doFile(std::string_view args, int) {
    size_t pos = 0;
    skipBlanks(args, pos);
    if (pos < args.size() && args[pos] >= '0' && args[pos] <= '9') return; // DWARF file table
    if (pos >= args.size() || args[pos] != '"') {
        p.error(line, "expected string");
        return;
    }
    const size_t end = args.find('"', pos + 1);
    if (end == std::string_view::npos) {
        p.error(line, "missing closing `\"'");
        return;
    }
    p.fileSymbol = std::string(args.substr(pos + 1, end - pos - 1));
    p.hasFileSymbol = true;
}

// .comm NAME, SIZE[, ALIGN] and .lcomm NAME, SIZE: zero-filled storage, in
// .bss when local, else a common symbol that the link allocates.
void Parser::doCommon(std::string_view args, int local) {
    size_t pos = 0;
    std::string_view name;
    if (!nameThenComma(args, pos, name, "expected comma after symbol-name", "")) return;
    const Expr size = expression(args, pos, true);
    int64_t align = 0;
    bool alignGiven = false;
    skipBlanks(args, pos);
    if (!local && pos < args.size() && args[pos] == ',') {
        ++pos;
        const auto a = absolute(args, pos);
        if (!a) return;
        align = *a;
        alignGiven = align > 0;
    }
    if (!expectEnd(args, pos)) return;
    if (!size.isConstant() || size.value < 0) {
        p.error(line, "bad or irreducible absolute expression");
        return;
    }
    const int32_t id = p.symbol(name, line);
    Symbol &s = p.symbols[id];
    if (s.kind != Symbol::Kind::Undefined && s.kind != Symbol::Kind::Common) {
        p.error(line, "symbol `" + std::string(name) + "' is already defined");
        return;
    }
    s.type = 1; // STT_OBJECT
    s.size = Expr{Expr::Kind::Constant, size.value};
    const auto log2 = [](uint64_t v) {
        uint8_t n = 0;
        while ((uint64_t(1) << (n + 1)) <= v && n < 31)
            ++n;
        return n;
    };
    if (local || s.declaredLocal) {
        uint8_t power = 0;
        if (local) // .lcomm: what the size suggests
            power = size.value >= 8 ? 3 : size.value >= 4 ? 2 : size.value >= 2 ? 1 : 0;
        else if (alignGiven)
            power = log2(uint64_t(align));
        s.binding = Binding::Local;
        localCommons.push_back({id, uint64_t(size.value), power, line});
        return;
    }
    // The smallest power of two that holds it, 16 at most, unless given.
    uint64_t bytes = 1;
    while (bytes < uint64_t(size.value) && bytes < 16)
        bytes <<= 1;
    s.kind = Symbol::Kind::Common;
    s.binding = Binding::Global;
    s.commonAlign = uint32_t(alignGiven ? uint64_t(align) : bytes);
}

void Parser::doOption(std::string_view args, int) {
    const std::string_view option = trim(args);
    if (option == "rvc" || option == "pic" || option == "relax") {
        p.error(line, "unsupported .option " + std::string(option) +
                          " (the machine runs uncompressed, non-PIC code linked without "
                          "relaxation)");
        return;
    }
    if (startsWith(option, "arch,")) {
        std::string error;
        if (!updateArch(p.arch, trim(option.substr(5)), hasM, error)) p.error(line, error);
        return;
    }
    if (option == "push") {
        savedArch.emplace_back(p.arch, hasM);
    } else if (option == "pop") {
        if (savedArch.empty()) {
            p.error(line, ".option pop with no .option push");
            return;
        }
        std::tie(p.arch, hasM) = savedArch.back();
        savedArch.pop_back();
    }
    // norvc, nopic, norelax, csr-check: nothing changes here.
}

void Parser::doAttribute(std::string_view args, int) {
    size_t pos = 0;
    skipBlanks(args, pos);
    const size_t start = pos;
    while (pos < args.size() && args[pos] != ',' && !isBlank(args[pos]))
        ++pos;
    const std::string_view tag = args.substr(start, pos - start);
    skipBlanks(args, pos);
    if (pos >= args.size() || args[pos] != ',') {
        p.error(line, "expected comma");
        return;
    }
    ++pos;
    skipBlanks(args, pos);
    // The privileged spec version: major, minor, revision.
    static constexpr std::string_view privTags[3][3] = {
        {"priv_spec", "Tag_RISCV_priv_spec", "8"},
        {"priv_spec_minor", "Tag_RISCV_priv_spec_minor", "10"},
        {"priv_spec_revision", "Tag_RISCV_priv_spec_revision", "12"}};
    for (int k = 0; k < 3; ++k) {
        if (tag != privTags[k][0] && tag != privTags[k][1] && tag != privTags[k][2]) continue;
        const Expr value = expression(args, pos);
        if (!value.isConstant()) {
            p.error(line, "expected numeric constant");
            return;
        }
        if (!expectEnd(args, pos)) return;
        if (assembled) {
            p.error(line, "privileged elf attributes must set before any instructions");
            return;
        }
        p.privSpec[k] = uint32_t(value.value);
        p.privSpecGiven = true;
        return;
    }
    if (tag != "arch" && tag != "Tag_RISCV_arch" && tag != "5") return;
    if (pos >= args.size() || args[pos] != '"') {
        p.error(line, "expected string");
        return;
    }
    const size_t end = args.find('"', pos + 1);
    if (end == std::string_view::npos) {
        p.error(line, "missing closing `\"'");
        return;
    }
    if (assembled) {
        p.error(line, "architecture elf attributes must set before any instructions");
        return;
    }
    std::string error;
    if (!setArch(p.arch, args.substr(pos + 1, end - pos - 1), hasM, error)) p.error(line, error);
}

// The privileged spec versions GNU as knows, checked when the first
// instruction fixes them (or at the end).
void Parser::checkPrivSpec() {
    static constexpr uint32_t known[][3] = {{1, 9, 1}, {1, 10, 0}, {1, 11, 0}, {1, 12, 0}};
    if (!p.privSpecGiven) return;
    for (const auto &k : known)
        if (std::equal(k, k + 3, p.privSpec)) return;
    p.error(line, "unknown default privileged spec `" + std::to_string(p.privSpec[0]) + "." +
                      std::to_string(p.privSpec[1]) + "." + std::to_string(p.privSpec[2]) +
                      "' set by privileged elf attributes");
}

void Parser::doAlign(std::string_view args, int kind) {
    // kind: 0 .align (power of two), 1 .balign (bytes), 2 .p2align
    Section &sec = p.section();
    int64_t align = 0;
    size_t pos = 0;
    bool fillGiven = false;
    int64_t fill = 0, max = 0;
    if (!args.empty()) {
        const auto e = absolute(args, pos);
        if (!e) return;
        align = *e;
        skipBlanks(args, pos);
        if (pos < args.size() && args[pos] == ',') {
            ++pos;
            skipBlanks(args, pos);
            if (pos < args.size() && args[pos] != ',') {
                const auto f = absolute(args, pos);
                if (!f) return;
                fill = *f;
                fillGiven = true;
            }
            skipBlanks(args, pos);
            if (pos < args.size() && args[pos] == ',') {
                ++pos;
                const Expr m = expression(args, pos, true);
                if (m.kind != Expr::Kind::Absent && !m.isConstant()) {
                    p.error(line, "bad or irreducible absolute expression");
                    return;
                }
                max = m.value;
            }
        }
        if (!expectEnd(args, pos)) return;
    }
    uint64_t power = uint64_t(align);
    if (kind == 1 && align != 0) {
        power = 0;
        uint64_t a = uint64_t(align);
        while ((a & 1) == 0) {
            a >>= 1;
            ++power;
        }
        if (a != 1) {
            p.error(line, "alignment not a power of 2");
            return;
        }
    }
    if (power > 31) power = 31;        // "alignment too large: 31 assumed"
    if (sec.nobits) fillGiven = false; // "ignoring fill value"
    if (power == 0) return;
    // .align 2 and below in code only records the alignment: every
    // instruction is already there.
    if (!fillGiven && sec.exec && power <= 2) {
        sec.alignPower = std::max<uint8_t>(sec.alignPower, uint8_t(power));
        return;
    }
    const bool code = !fillGiven && sec.exec;
    mappingState(code ? MapState::Code : MapState::Data, 0, code);
    Fragment &f = closeFrag(code ? Tail::AlignCode : Tail::Align);
    f.alignPower = uint8_t(power);
    f.fillByte = uint8_t(fill);
    f.maxSkip = max < 0 ? 0 : uint32_t(std::min<int64_t>(max, 0xFFFFFFFF));
    newFrag();
    sec.alignPower = std::max<uint8_t>(p.section().alignPower, uint8_t(power));
}

void Parser::doData(std::string_view args, int size) {
    if (args.empty()) return;
    dataState();
    Section &sec = p.section();
    size_t pos = 0;
    for (;;) {
        skipBlanks(args, pos);
        Expr e;
        if (pos < args.size() && args[pos] != ',') e = expression(args, pos);
        if (e.kind == Expr::Kind::Illegal) return;
        if (e.kind == Expr::Kind::Absent) {
            if (pos < args.size() && args[pos] != ',') {
                p.error(line,
                        std::string("junk at end of line, first unrecognized character is `") +
                            args[pos] + "'");
                return;
            }
            e = Expr{Expr::Kind::Constant, 0}; // "zero assumed for missing expression"
        }
        uint8_t bytes[8] = {};
        if (e.isConstant()) {
            if (sec.nobits && e.value != 0) {
                p.error(line, "attempt to store non-zero value in section `" + sec.name + "'");
            }
            for (int i = 0; i < size; ++i)
                bytes[i] = uint8_t(uint64_t(e.value) >> (8 * i));
        } else {
            if (sec.nobits)
                p.error(line, "attempt to store non-zero value in section `" + sec.name + "'");
            static constexpr FixKind kinds[9] = {FixKind::Data8,  FixKind::Data8,  FixKind::Data16,
                                                 FixKind::Data32, FixKind::Data32, FixKind::Data64,
                                                 FixKind::Data64, FixKind::Data64, FixKind::Data64};
            addFixup(kinds[size], e, p.frag().fixed);
        }
        emitBytes(bytes, size_t(size));
        skipBlanks(args, pos);
        if (pos < args.size() && args[pos] == ',') {
            ++pos;
            continue;
        }
        expectEnd(args, pos);
        return;
    }
}

void Parser::doString(std::string_view args, int terminate) {
    if (args.empty()) return;
    dataState();
    Section &sec = p.section();
    size_t pos = 0;
    std::string bytes;
    for (;;) {
        skipBlanks(args, pos);
        if (pos >= args.size() || args[pos] != '"') {
            expectEnd(args, pos);
            return;
        }
        ++pos;
        bytes.clear();
        while (pos < args.size() && args[pos] != '"') {
            char c = args[pos++];
            if (c == '\\' && pos < args.size()) c = escapedChar(args, pos);
            bytes += c;
        }
        if (pos >= args.size()) {
            p.error(line, "missing closing `\"'");
            return;
        }
        ++pos;
        if (terminate) bytes += '\0';
        if (sec.nobits && !bytes.empty()) {
            p.error(line, "attempt to store non-empty string in section `" + sec.name + "'");
        } else {
            emitBytes(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
        }
        skipBlanks(args, pos);
        if (pos < args.size() && args[pos] == ',') {
            ++pos;
            continue;
        }
        expectEnd(args, pos);
        return;
    }
}

void Parser::doSpace(std::string_view args, int) {
    dataState();
    size_t pos = 0;
    const Expr count = expression(args, pos);
    int64_t fill = 0;
    skipBlanks(args, pos);
    if (pos < args.size() && args[pos] == ',') {
        ++pos;
        const auto f = absolute(args, pos);
        if (!f) return;
        fill = *f;
    }
    if (!expectEnd(args, pos)) return;
    if (count.kind == Expr::Kind::Absent || count.kind == Expr::Kind::Illegal) {
        p.error(line, "missing expression");
        return;
    }
    if (p.section().nobits) fill = 0; // "ignoring fill value"
    if (count.isConstant()) {
        if (count.value <= 0) return; // ".space repeat count is zero, ignored"
        dataState();
        Fragment &f = closeFrag(Tail::None);
        f.fillByte = uint8_t(fill);
        f.fillCount = uint64_t(count.value);
        newFrag();
        return;
    }
    Section &sec = p.section();
    sec.tails.push_back({0, false, 1, count, -1, 0});
    Fragment &f = closeFrag(Tail::Space);
    f.fillByte = uint8_t(fill);
    f.info = int32_t(sec.tails.size() - 1);
    newFrag();
}

void Parser::doFill(std::string_view args, int) {
    dataState();
    size_t pos = 0;
    const Expr repeat = expression(args, pos);
    int64_t size = 1, value = 0;
    skipBlanks(args, pos);
    if (pos < args.size() && args[pos] == ',') {
        ++pos;
        const auto s = absolute(args, pos);
        if (!s) return;
        size = *s;
        skipBlanks(args, pos);
        if (pos < args.size() && args[pos] == ',') {
            ++pos;
            const auto v = absolute(args, pos);
            if (!v) return;
            value = *v;
        }
    }
    if (!expectEnd(args, pos)) return;
    if (repeat.kind == Expr::Kind::Absent || repeat.kind == Expr::Kind::Illegal) {
        p.error(line, "missing expression");
        return;
    }
    if (size > 8) size = 8; // ".fill size clamped to 8"
    if (size <= 0 || (repeat.isConstant() && repeat.value <= 0)) return;
    if (p.section().nobits && value != 0) {
        p.error(line, "attempt to fill section `" + p.section().name + "' with non-zero value");
        return;
    }
    if (!repeat.isConstant()) {
        // Known only from the final addresses: REPEAT * SIZE bytes of the pattern.
        Expr count = repeat;
        if (size != 1) {
            int32_t left = -1;
            if (repeat.kind == Expr::Kind::Tree) {
                left = repeat.tree;
            } else {
                left = p.addNode({Op::Symbol, -1, -1, repeat.symbol, 0});
                if (repeat.value != 0)
                    left = p.addNode({Op::Add, left,
                                      p.addNode({Op::Constant, -1, -1, -1, repeat.value}), -1, 0});
            }
            count = Expr{Expr::Kind::Tree};
            count.tree =
                p.addNode({Op::Multiply, left, p.addNode({Op::Constant, -1, -1, -1, size}), -1, 0});
        }
        Section &sec = p.section();
        sec.tails.push_back({uint32_t(uint64_t(value)), false, uint8_t(size), count, -1, 0});
        Fragment &f = closeFrag(Tail::Space);
        f.fillByte = uint8_t(value);
        f.info = int32_t(sec.tails.size() - 1);
        newFrag();
        return;
    }
    if (repeat.value * size > (1 << 24)) {
        p.error(line, ".fill too large");
        return;
    }
    uint8_t bytes[8] = {};
    for (int i = 0; i < size && i < 4; ++i)
        bytes[i] = uint8_t(uint64_t(value) >> (8 * i));
    for (int64_t r = 0; r < repeat.value; ++r)
        emitBytes(bytes, size_t(size));
    closeFrag(Tail::None); // GNU as ends the fragment after a fill
    newFrag();
}

// ---- Instructions ------------------------------------------------------------

void Parser::refuse(std::string_view what, std::string_view mnemonic, std::string_view extension) {
    std::string message = std::string(what) + " `" + shownStatement(mnemonic) + "'";
    if (!extension.empty()) message += ", extension `" + std::string(extension) + "' required";
    p.error(line, message);
}

bool Parser::supports(isa::Extension extension) const {
    switch (extension) {
    case isa::Extension::I: return true;
    case isa::Extension::M: return hasM;
    // m brings zmmul, which stays when m alone is taken off
    case isa::Extension::Zmmul: return hasM || p.arch.find("_zmmul") != std::string::npos;
    case isa::Extension::Zicsr:
    case isa::Extension::Zifencei:
    case isa::Extension::C: return false; // only RV32IM is assembled, whatever the ISA adds
    }
    return false;
}

// The statement as GNU as shows it in messages: its spacing, the mnemonic
// in lower case.
std::string Parser::shownStatement(std::string_view mnemonic) const {
    std::string shown;
    scrubStatement(statementText, shown);
    shown.replace(0, mnemonic.size(), mnemonic);
    return shown;
}

void Parser::instruction(std::string_view text) {
    // Operands are matched as written: every operand skips the blanks before
    // it, which is what GNU as's own spacing leaves of them.
    size_t end = 0;
    while (end < text.size() && !isBlank(text[end]))
        ++end;
    const std::string mnemonic = lower(text.substr(0, end));
    std::string_view args = trim(text.substr(end));
    statementText = text;
    // The dialects' operands and pseudo-instructions, in GNU as's terms;
    // messages show the statement as written.
    std::string dialectArgs, dialectMnemonic;
    std::string_view lookup = mnemonic;
    if (dialect != Dialect::Gnu) [[unlikely]] {
        if (!separateOperands(args, dialectArgs, text)) return;
        dialectMnemonic = mnemonic;
        if (dialect == Dialect::Rars && rarsPseudo(dialectMnemonic)) lookup = dialectMnemonic;
    }
    expr.inOperand = true;
    outOfRange.reset();
    notRegister.clear();
    if (!assembled) checkPrivSpec();
    assembled = true;
    mappingState(MapState::Code, 0, false);

    const auto rows = rowsOf(lookup);
    if (rows.empty()) {
        const std::string_view extension = extensionOf(mnemonic);
        refuse("unrecognized opcode", mnemonic, extension);
        if (const auto near = nearestMnemonic(mnemonic); extension.empty() && !near.empty())
            p.errors.back().message += " (did you mean `" + std::string(near) + "`?)";
        return;
    }
    // As GNU as, a message names the extension of the last row passed over
    // for it (jal's compressed form).
    std::string_view missing;
    bool anySupported = false;
    for (const isa::Opcode *row : rows) {
        if (row->extension != isa::Extension::I && !supports(row->extension)) {
            missing = isa::requiredText(row->extension);
            continue;
        }
        anySupported = true;
        missing = {};
        Operands ops;
        if (matchRow(*row, args, ops)) {
            expr.commitPending();
            if (row->macro == isa::Macro::None)
                appendInstruction(ops.word, ops.imm, ops.reloc);
            else
                expand(*row, ops);
            return;
        }
        expr.dropPending();
    }
    if (!anySupported || !outOfRange) {
        refuse(anySupported ? "illegal operands" : "unrecognized opcode", mnemonic, missing);
        if (anySupported) p.errors.back().message += notRegister;
        return;
    }
    // What a student needs after GNU as's words: the range, and the way round.
    const auto [kind, value] = *outOfRange;
    std::string hint = std::string(kind == 'j' ? " (immediate " : " (offset ") +
                       std::to_string(value) + " is outside -2048..2047";
    static constexpr std::string_view withRegister[][2] = {{"addi", "add"}, {"andi", "and"},
                                                           {"ori", "or"},   {"xori", "xor"},
                                                           {"slti", "slt"}, {"sltiu", "sltu"}};
    for (const auto &[immediate, registerForm] : withRegister)
        if (mnemonic == immediate) hint += ": use li and " + std::string(registerForm);
    refuse("illegal operands", mnemonic, missing);
    p.errors.back().message += hint + ")";
}

namespace {

struct PercentOp {
    std::string_view name;
    int reloc; // Operands::Reloc, or -1 for relocations the machine cannot take
};

} // namespace

// GNU as's my_getSmallExpression: an optional %reloc( ... ) around the
// expression. Returns whether a relocation operator was there.
bool Parser::smallExpression(std::string_view text, size_t &pos, Operands &out, char kind,
                             bool &hadOperator) {
    using R = Operands::Reloc;
    static constexpr PercentOp itype[] = {
        {"lo", int(R::Lo12I)}, {"tprel_lo", -1}, {"pcrel_lo", int(R::PcrelLo12I)}};
    static constexpr PercentOp stype[] = {
        {"lo", int(R::Lo12S)}, {"tprel_lo", -1}, {"pcrel_lo", int(R::PcrelLo12S)}};
    static constexpr PercentOp utype[] = {{"tprel_hi", -1},        {"pcrel_hi", int(R::PcrelHi20)},
                                          {"got_pcrel_hi", -1},    {"tls_ie_pcrel_hi", -1},
                                          {"tls_gd_pcrel_hi", -1}, {"hi", int(R::Hi20)}};
    std::span<const PercentOp> ops = kind == 'q'   ? std::span<const PercentOp>(stype)
                                     : kind == 'u' ? std::span<const PercentOp>(utype)
                                                   : std::span<const PercentOp>(itype);
    const size_t n = text.size();
    int relocIndex = -1;
    unsigned depth = 0, cruxDepth = 0;
    size_t s = pos, crux = pos;
    bool unsupported = false;
    std::string_view unsupportedName;
    for (;;) {
        ++relocIndex;
        crux = s;
        cruxDepth = depth;
        while (s < n && (text[s] == ' ' || text[s] == '\t' || text[s] == '('))
            if (text[s++] == '(') ++depth;
        if (!(s < n && text[s] == '%' && relocIndex < 1)) break;
        bool found = false;
        for (const PercentOp &op : ops) {
            if (n - s - 1 < op.name.size()) continue;
            bool same = true;
            for (size_t k = 0; k < op.name.size() && same; ++k) {
                char c = text[s + 1 + k];
                if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
                same = c == op.name[k];
            }
            if (!same) continue;
            size_t len = 1 + op.name.size();
            while (s + len < n && isBlank(text[s + len]))
                ++len;
            if (s + len >= n || text[s + len] != '(') continue;
            s += len;
            if (op.reloc < 0) {
                unsupported = true;
                unsupportedName = op.name;
            } else {
                out.reloc = R(op.reloc);
            }
            found = true;
            break;
        }
        if (!found) break;
    }
    hadOperator = relocIndex > 0;
    if (unsupported)
        p.error(line, "unsupported relocation %" + std::string(unsupportedName) +
                          " (no thread-local storage or GOT here)");
    size_t e = crux;
    out.imm = expr.parse(text, e, line, depth == 0 && relocIndex == 0);
    while (cruxDepth > 0 && e < n && (text[e] == ')' || text[e] == ' ' || text[e] == '\t'))
        if (text[e++] == ')') --cruxDepth;
    if (cruxDepth > 0) p.error(line, "unclosed '('");
    pos = e;
    return hadOperator;
}

// One row of the table against the operand text: GNU as's riscv_ip loop,
// one operand letter at a time, each after the blanks before it.
bool Parser::matchRow(const isa::Opcode &row, std::string_view text, Operands &out) {
    using R = Operands::Reloc;
    out.word = row.match;
    size_t pos = 0;
    const size_t n = text.size();
    for (size_t k = 0;; ++k) {
        const char kind = k < row.operands.size() ? row.operands[k] : '\0';
        while (pos < n && (text[pos] == ' ' || text[pos] == '\t'))
            ++pos;
        bool fits = true;
        switch (kind) {
        case '\0': return pos == n;
        case ',':
        case '(':
        case ')': fits = pos < n && text[pos++] == kind; break;
        case 'd':
        case 's':
        case 't': fits = registerOperand(kind, text, pos, out); break;
        case 'j':
        case 'o':
        case 'q': fits = lowImmediate(kind, text, pos, out); break;
        case 'u': fits = upperImmediate(text, pos, out); break;
        case '>': shiftAmount(row, text, pos, out); break;
        case 'p':
        case 'a':
        case 'c':
            out.imm = expr.parse(text, pos, line, true);
            if (kind == 'c' && text.substr(pos) == "@plt") pos += 4; // "call f @plt"
            out.reloc = kind == 'p' ? R::Branch : kind == 'a' ? R::Jal : R::Call;
            break;
        case 'I':
        case 'B':
        case 'A': fits = macroValue(kind, text, pos, out); break;
        case 'P':
        case 'Q': fits = fenceSet(kind, text, pos, out); break;
        default: fits = false;
        }
        if (!fits) return false;
    }
}

bool Parser::registerOperand(char kind, std::string_view text, size_t &pos, Operands &out) {
    const int reg = registerAt(text, pos);
    if (reg < 0) {
        if (notRegister.empty()) notRegister = registerHint(text, pos);
        return false;
    }
    if (pos < text.size() && text[pos] == ' ') ++pos;
    out.word |= kind == 'd'   ? encodeRd(uint32_t(reg))
                : kind == 's' ? encodeRs1(uint32_t(reg))
                              : encodeRs2(uint32_t(reg));
    return true;
}

// A 12-bit immediate, an offset before (s), or %lo / %pcrel_lo of a symbol.
bool Parser::lowImmediate(char kind, std::string_view text, size_t &pos, Operands &out) {
    if (kind != 'j' && pos < text.size() && text[pos] == '(' &&
        text.find('(', pos + 1) == std::string_view::npos) {
        out.imm = Expr{Expr::Kind::Constant, 0}; // "lw t0, (t1)"
        return true;
    }
    out.reloc = kind == 'q' ? Operands::Reloc::Lo12S : Operands::Reloc::Lo12I;
    bool hadOperator = false;
    smallExpression(text, pos, out, kind, hadOperator);
    if (hadOperator) return true;
    normalize(out.imm);
    if (!out.imm.isConstant()) return false;
    if (out.imm.value < 2048 && out.imm.value >= -2048) return true;
    outOfRange = {kind, out.imm.value};
    return false;
}

// lui's and auipc's 20 bits, or %hi / %pcrel_hi of a symbol.
bool Parser::upperImmediate(std::string_view text, size_t &pos, Operands &out) {
    bool hadOperator = false;
    smallExpression(text, pos, out, 'u', hadOperator);
    if (hadOperator) return true;
    if (!out.imm.isConstant()) return false;
    if (out.imm.value < 0 || out.imm.value >= 0x100000) {
        p.error(line, "lui expression not in range 0..1048575");
        if (out.imm.value >= 0x100000) {
            // What GNU as's fixup then says of the shifted value.
            char buffer[96];
            std::snprintf(
                buffer, sizeof buffer, "value of %08llx too large for field of 4 bytes at %08llx",
                static_cast<unsigned long long>((uint64_t(out.imm.value) << 12) & 0xFFFFFFFF),
                static_cast<unsigned long long>(sectionOffsetNow()));
            lateErrors.push_back({line, buffer});
        }
    }
    out.reloc = Operands::Reloc::Hi20;
    out.imm.value = int64_t(uint64_t(out.imm.value) << 12);
    return true;
}

// A shift amount always fits; a bad one is an error of its own.
void Parser::shiftAmount(const isa::Opcode &row, std::string_view text, size_t &pos,
                         Operands &out) {
    Expr e = expr.parse(text, pos, line, true);
    if (e.kind != Expr::Kind::Constant)
        p.error(line, "instruction " + std::string(row.name) + " requires absolute expression");
    normalize(e);
    if (uint64_t(e.value) >= 32)
        p.error(line, "improper shift amount (" + std::to_string(uint64_t(e.value)) +
                          ") (a shift takes 0..31)");
    out.word |= uint32_t(e.value & 0x3F) << 20;
}

// What a macro takes: li's constant (I), la's symbol or constant (B), the
// symbol of a load or store by address (A).
bool Parser::macroValue(char kind, std::string_view text, size_t &pos, Operands &out) {
    out.imm = expr.parse(text, pos, line, true);
    normalize(out.imm);
    if (kind == 'I') return out.imm.isConstant();
    if (out.imm.kind != Expr::Kind::Symbol && (kind == 'A' || out.imm.kind != Expr::Kind::Constant))
        return false;
    if (out.imm.kind == Expr::Kind::Symbol) out.reloc = Operands::Reloc::Symbol;
    return true;
}

// fence's predecessor (P) or successor (Q) set: "rw", "iorw", ...
bool Parser::fenceSet(char kind, std::string_view text, size_t &pos, Operands &out) {
    size_t end = text.find(',', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view set = trim(text.substr(pos, end - pos));
    if (set.empty()) return false;
    int found = -1;
    for (int i = 1; i < 16 && found < 0; ++i)
        if (set == fenceSets[i]) found = i;
    if (found < 0) return false;
    out.word |= uint32_t(found) << (kind == 'P' ? 24 : 20);
    pos = end;
    return true;
}

void Parser::appendInstruction(uint32_t word, const Expr &imm, Operands::Reloc reloc) {
    using R = Operands::Reloc;
    const auto fixupOrConstant = [&](FixKind kind) {
        if (imm.isConstant()) {
            const auto v = uint64_t(imm.value);
            word |= kind == FixKind::Lo12I   ? encodeI(v)
                    : kind == FixKind::Lo12S ? encodeS(v)
                                             : encodeU(highPart(v));
        } else {
            addFixup(kind, imm, p.frag().fixed);
        }
        emitWord(word);
    };
    switch (reloc) {
    case R::None:
    case R::Symbol: emitWord(word); return;
    case R::Lo12I: fixupOrConstant(FixKind::Lo12I); return;
    case R::Lo12S: fixupOrConstant(FixKind::Lo12S); return;
    case R::Hi20:
        fixupOrConstant(FixKind::Hi20);
        newFrag();
        return;
    case R::PcrelHi20:
        addFixup(FixKind::PcrelHi20, imm, p.frag().fixed);
        emitWord(word);
        newFrag();
        return;
    case R::PcrelLo12I:
    case R::PcrelLo12S:
        if (imm.isConstant()) {
            p.error(line, "%pcrel_lo needs the label of its %pcrel_hi");
            return;
        }
        addFixup(reloc == R::PcrelLo12I ? FixKind::PcrelLo12I : FixKind::PcrelLo12S, imm,
                 p.frag().fixed);
        emitWord(word);
        return;
    case R::Branch:
    case R::Jal: {
        // Relaxable: 4 bytes, or a reversed branch over a jal when too far.
        Section &sec = p.section();
        sec.tails.push_back({word, reloc == R::Jal, 1, imm, -1, 0});
        closeFrag(Tail::Branch).info = int32_t(sec.tails.size() - 1);
        newFrag();
        return;
    }
    case R::Call: return; // only through expand()
    }
}

void Parser::loadConstant(int reg, int64_t value) {
    const int64_t lower = int64_t(((uint64_t(value) & 0xFFF) ^ 0x800)) - 0x800;
    const int64_t upper = int64_t(uint64_t(value) - uint64_t(lower));
    uint32_t hiReg = 0;
    if (upper != 0) {
        const uint32_t upperImm = uint32_t(uint64_t(upper)) >> 12;
        emitWord(matchLui | encodeRd(uint32_t(reg)) | upperImm << 12);
        newFrag(); // after every %hi-type instruction, as GNU as cuts its frags
        hiReg = uint32_t(reg);
    }
    if (lower != 0 || hiReg == 0)
        emitWord(matchAddi | encodeRd(uint32_t(reg)) | encodeRs1(hiReg) | encodeI(uint64_t(lower)));
}

void Parser::pcrelAccess(uint32_t hiReg, uint32_t loWord, const Expr &target, bool store) {
    // The %pcrel_lo half refers to the auipc directly, as GNU as's label on it.
    addFixup(FixKind::PcrelHi20, target, p.frag().fixed);
    const auto hi = int32_t(p.fixups.size() - 1);
    emitWord(matchAuipc | encodeRd(hiReg));
    newFrag();
    addFixup(store ? FixKind::PcrelLo12S : FixKind::PcrelLo12I, Expr{}, p.frag().fixed);
    p.fixups.back().pairedHi = hi;
    emitWord(loWord);
}

// The pseudo-instructions that become more than one word, as GNU as's macro().
void Parser::expand(const isa::Opcode &row, const Operands &ops) {
    const uint32_t rd = (ops.word >> 7) & 31, rs1 = (ops.word >> 15) & 31,
                   rs2 = (ops.word >> 20) & 31;
    const auto shiftPair = [&](uint32_t second, uint32_t shift) {
        emitWord(matchSlli | encodeRd(rd) | encodeRs1(rs1) | shift << 20);
        emitWord(second | encodeRd(rd) | encodeRs1(rd) | shift << 20);
    };
    using M = isa::Macro;
    switch (row.macro) {
    case M::None: return;
    case M::LoadImmediate: loadConstant(int(rd), ops.imm.value); return;
    case M::LoadAddress:
        if (!fitsSigned32(ops.imm.value)) p.error(line, "offset too large");
        if (ops.imm.isConstant())
            loadConstant(int(rd), ops.imm.value);
        else
            pcrelAccess(rd, matchAddi | encodeRd(rd) | encodeRs1(rd), ops.imm, false);
        return;
    case M::LoadSymbol:
        pcrelAccess(rd, row.match | encodeRd(rd) | encodeRs1(rd), ops.imm, false);
        return;
    case M::StoreSymbol:
        pcrelAccess(rs1, row.match | encodeRs2(rs2) | encodeRs1(rs1), ops.imm, true);
        return;
    case M::Call:
        addFixup(FixKind::Call, ops.imm, p.frag().fixed);
        emitWord(matchAuipc | encodeRd(rs1));
        emitWord(matchJalr | encodeRd(rd) | encodeRs1(rs1));
        newFrag();
        return;
    case M::SignExtendByte: shiftPair(matchSrai, 24); return;
    case M::SignExtendHalf: shiftPair(matchSrai, 16); return;
    case M::ZeroExtendHalf: shiftPair(matchSrli, 16); return;
    }
}

// ---- End of input ------------------------------------------------------------

// GNU as pads the end of every code section to its alignment with nops.
void Parser::endSections() {
    // Local commons after everything else in .bss.
    for (const LocalCommon &c : localCommons) {
        p.currentSection = 2; // .bss
        line = c.line;
        Section &bss = p.section();
        if (c.alignPower > 0) {
            bss.alignPower = std::max(bss.alignPower, c.alignPower);
            closeFrag(Tail::Align).alignPower = c.alignPower;
            newFrag();
        }
        Symbol &s = p.symbols[c.symbol];
        if (s.kind != Symbol::Kind::Undefined) {
            p.error(c.line, "symbol `" + std::string(s.name) + "' is already defined");
            continue;
        }
        s.kind = Symbol::Kind::Label;
        s.section = p.currentSection;
        s.frag = int32_t(bss.frags.size() - 1);
        s.offset = bss.frags.back().fixed;
        closeFrag(Tail::None).fillCount = c.size;
        newFrag();
    }
    for (size_t i = 0; i < p.sections.size(); ++i) {
        if (!p.sections[i].exec) continue;
        p.currentSection = int(i);
        mappingState(MapState::Code, 0, true);
        Fragment &f = closeFrag(Tail::AlignCode);
        f.alignPower = p.sections[i].alignPower;
        newFrag();
    }
}

} // namespace assembler
