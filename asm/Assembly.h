// The assembler's working state: sections cut into fragments the way GNU as
// cuts them, symbols, expressions kept for later, and fixups. Pass one
// (Parser) fills it statement by statement; Layout sizes the fragments,
// places the sections on the memory map and resolves the fixups.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace assembler {

// ---- Expressions ---------------------------------------------------------

enum class Op : uint8_t {
    Constant,
    Symbol, // leaves
    Negate,
    Complement,
    LogicalNot, // unary
    Multiply,
    Divide,
    Modulus,
    ShiftLeft,
    ShiftRight, // rank 8
    BitOr,
    BitOrNot,
    BitXor,
    BitAnd, // rank 7
    Add,
    Subtract, // rank 5
    Equal,
    NotEqual,
    Less,
    LessEqual,
    GreaterEqual,
    Greater,    // rank 4
    LogicalAnd, // rank 3
    LogicalOr,  // rank 2
};

struct Node {
    Op op = Op::Constant;
    int32_t left = -1, right = -1; // operand nodes
    int32_t symbol = -1;           // Op::Symbol
    int64_t value = 0;             // Op::Constant
};

// An expression as GNU as holds one after parsing: absent, a constant, a
// symbol plus a constant, or a tree that only the final addresses resolve.
struct Expr {
    enum class Kind : uint8_t { Absent, Constant, Symbol, Tree, Illegal };
    Kind kind = Kind::Absent;
    int64_t value = 0;   // the constant, or the addend of a symbol
    int32_t symbol = -1; // Kind::Symbol
    int32_t tree = -1;   // Kind::Tree: the root node
    bool isConstant() const { return kind == Kind::Constant; }
};

// ---- Sections and fragments ---------------------------------------------

// What follows a fragment's fixed bytes (GNU as's frag types).
enum class Tail : uint8_t {
    None,      // rs_fill: fixed bytes, then `fillCount` copies of `fillByte`
    Branch,    // relaxable branch or jump: 4 or 8 bytes
    Align,     // data alignment with a fill byte
    AlignCode, // code alignment, filled with nops
    Space,     // .space whose size is an expression resolved at layout
};

// What a Branch or Space tail needs beyond the fragment itself.
struct TailInfo {
    uint32_t word = 0;       // Branch: the instruction; Space: the fill pattern
    bool jump = false;       // Branch: jal, never expanded
    uint8_t unit = 1;        // Space: the bytes of the pattern
    Expr target;             // Branch: the target; Space: the size
    int32_t targetFrag = -1; // layout: the target's fragment when in this section
    uint32_t targetOffset = 0;
};

struct Fragment {
    uint32_t start = 0; // its fixed bytes: Section::bytes[start, start + fixed)
    uint32_t fixed = 0;
    Tail tail = Tail::None;
    uint8_t fillByte = 0;
    uint8_t alignPower = 0; // Align, AlignCode
    uint32_t maxSkip = 0;   // Align, AlignCode: 0 for no limit
    uint64_t fillCount = 0; // None: copies of fillByte after the fixed bytes
    int32_t info = -1;      // Branch, Space: index in Section::tails
    int line = 0;
    // Layout results, relative to the section's start.
    uint64_t address = 0;
    uint64_t tailSize = 0;
    uint64_t size() const { return fixed + tailSize; }
    // The mapping symbols made while this fragment was the current one.
    int32_t firstMapping = -1, lastMapping = -1;
};

struct Section {
    std::string name;
    bool alloc = false, write = false, exec = false, nobits = false;
    bool merge = false, strings = false;
    uint32_t entrySize = 0;
    uint8_t alignPower = 0; // the alignment GNU as records for it
    std::vector<uint8_t> bytes;
    std::vector<Fragment> frags;
    std::vector<TailInfo> tails;
    // Mapping symbols: the state and the symbol carrying the ISA string.
    enum class MapState : uint8_t { None, Data, Code } mapState = MapState::None;
    int32_t archMapping = -1;
    int firstLine = 0;
    // Where each statement's bytes begin, for messages about places.
    struct LineMark {
        int32_t frag;
        uint32_t offset;
        int line;
    };
    std::vector<LineMark> lineMarks;
    // Layout results.
    uint64_t size = 0;
    int32_t output = -1;        // its output section, or -1 when discarded
    uint64_t outputOffset = 0;  // its place inside the output section
    uint64_t address = 0;       // final address of its start
    std::vector<uint8_t> image; // the laid-out content
    // Merging: its group, its content before, and its first entry.
    int32_t mergeGroup = -1;
    std::vector<uint8_t> unmerged;
    int32_t firstEntry = -1;
};

// ---- Merged sections -----------------------------------------------------------

// One string or constant of the merged sections of a kind (ld's
// sec_merge_hash_entry).
struct MergeEntry {
    std::string text;       // its bytes, terminator included
    uint32_t len = 0;       // 0 once replaced by a better aligned copy
    uint32_t alignment = 0; // 0 once merged into a longer string
    int32_t section = -1;
    int32_t suffix = -1; // the string it is the tail of
    uint64_t index = 0;  // its offset in its section after merging
};

struct MergeGroup {
    bool strings = false;
    uint32_t entrySize = 0;
    std::vector<MergeEntry> entries;
    std::vector<int32_t> list; // ld's chain: entries in the order they were added
    std::unordered_map<std::string, int32_t> lookup;
};

// ---- Symbols ---------------------------------------------------------------

enum class Binding : uint8_t { Local, Global, Weak };

struct Symbol {
    std::string_view name;
    enum class Kind : uint8_t {
        Undefined,
        Label,
        Absolute,
        Equated,
        Common
    } kind = Kind::Undefined;
    int32_t section = -1; // Label
    int32_t frag = -1;    // Label
    uint32_t offset = 0;  // Label: offset in the fragment
    int64_t value = 0;    // Absolute
    Expr equated;         // Equated
    Binding binding = Binding::Local;
    uint8_t type = 0;         // STT_*
    Expr size;                // .size, Absent when never given
    bool redefinable = false; // made by .set/.equ/=
    bool internal = false;    // never in the symbol table (.L names, fb labels, dot)
    bool mapping = false;     // $x/$d mapping symbol
    bool removed = false;     // not in the table: a mapping symbol GNU as took back, a replaced one
    bool referenced = false;  // by a fixup or a relaxable branch
    bool used = false;        // named in an expression
    bool replaced = false;    // set again: earlier uses keep this one, the name moves on
    bool declaredLocal = false; // by .local: a .comm of it stays in .bss
    uint32_t commonAlign = 0;   // Common: its alignment in bytes
    uint32_t order = 0;         // creation order, GNU as's symbol list
    int line = 0;               // where it was defined, else first referenced
};

// ---- Fixups ---------------------------------------------------------------

enum class FixKind : uint8_t {
    Data8,
    Data16,
    Data32,
    Data64, // .byte .half .word .dword
    Hi20,
    Lo12I,
    Lo12S, // %hi, %lo
    PcrelHi20,
    PcrelLo12I,
    PcrelLo12S,
    Call, // auipc + jalr pair
    Branch,
    Jal, // B and J immediates (relaxed branches)
};

struct Fixup {
    FixKind kind;
    int32_t section = 0, frag = 0;
    uint32_t offset = 0; // from the fragment's start
    Expr value;
    int line = 0;
    int32_t pairedHi = -1; // a %pcrel_lo of la/lw/sw: the index of its auipc's fixup
};

struct Diagnostic {
    int line;
    std::string message;
    uint32_t order;
    int32_t place = -1; // in Assembly::places when the error lies in what a line read
};

// Where GNU as places an error that lies in an included file or in the
// lines of a macro or repetition; files are named as opened, "" for the
// source itself.
struct ErrorPlace {
    std::string file;
    int line = 0;
    std::vector<std::pair<std::string, int>> calledFrom; // macro calls, innermost first
};

// ---- Names -------------------------------------------------------------------

// Symbol names to their index: open addressing, the names held elsewhere.
// A slot is 16 bytes, as a label-heavy source has a name on every line.
class NameTable {
public:
    int32_t find(std::string_view name) const {
        if (slots.empty()) return -1;
        for (size_t i = hash(name) & mask;; i = (i + 1) & mask) {
            const Slot &slot = slots[i];
            if (slot.id < 0) return -1;
            if (slot.size == name.size() && std::memcmp(slot.data, name.data(), name.size()) == 0)
                return slot.id;
        }
    }

    void insert(std::string_view name, int32_t id) {
        if ((count + 1) * 4 > slots.size() * 3) grow(slots.empty() ? 64 : slots.size() * 2);
        place({name.data(), uint32_t(name.size()), id});
        ++count;
    }

    // Room for `n` names without growing.
    void reserve(size_t n) {
        size_t size = 64;
        while (size * 3 < n * 4)
            size *= 2;
        if (size > slots.size()) grow(size);
    }

    // Points a name that is there at another symbol.
    void replace(std::string_view name, int32_t id) {
        for (size_t i = hash(name) & mask; slots[i].id >= 0; i = (i + 1) & mask)
            if (slots[i].size == name.size() &&
                std::memcmp(slots[i].data, name.data(), name.size()) == 0) {
                slots[i].id = id;
                return;
            }
    }

private:
    struct Slot {
        const char *data = nullptr;
        uint32_t size = 0;
        int32_t id = -1;
    };
    std::vector<Slot> slots;
    size_t count = 0, mask = 0;

    static uint64_t hash(std::string_view s) {
        uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
        for (char c : s)
            h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
        return h ^ (h >> 29);
    }

    void place(const Slot &slot) {
        size_t i = hash({slot.data, slot.size}) & mask;
        while (slots[i].id >= 0)
            i = (i + 1) & mask;
        slots[i] = slot;
    }

    void grow(size_t size) {
        std::vector<Slot> old = std::move(slots);
        slots.assign(size, Slot{});
        mask = slots.size() - 1;
        for (const Slot &slot : old)
            if (slot.id >= 0) place(slot);
    }
};

// Storage for names that outlive the statement they were read from: blocks
// of characters, never moved.
class NameStore {
public:
    std::string_view keep(std::string_view name) {
        if (name.size() > room) {
            const size_t size = std::max(name.size(), blockSize);
            blocks.push_back(std::make_unique<char[]>(size));
            next = blocks.back().get();
            room = size;
        }
        char *at = next;
        if (!name.empty()) std::memcpy(at, name.data(), name.size());
        next += name.size();
        room -= name.size();
        return {at, name.size()};
    }

private:
    static constexpr size_t blockSize = 64 * 1024;
    std::vector<std::unique_ptr<char[]>> blocks;
    char *next = nullptr;
    size_t room = 0;
};

// ---- The program -----------------------------------------------------------

struct Assembly {
    std::vector<Node> nodes;
    std::vector<Section> sections;
    std::unordered_map<std::string, int> sectionIndex; // by name
    std::vector<MergeGroup> mergeGroups;
    std::vector<Symbol> symbols;
    std::vector<Fixup> fixups;
    std::vector<Diagnostic> errors;
    std::vector<ErrorPlace> places;
    // Symbols of .eqv: their expression, read again at every use; `symbolic`
    // when it names a symbol, which GNU as then leaves out of operands.
    struct Lazy {
        std::string text;
        bool symbolic = false;
    };
    std::unordered_map<int32_t, Lazy> lazy;
    NameTable symbolIndex;
    NameStore names; // for names not in the source
    // Numeric labels: how often each was defined, and the symbols that its
    // "b" (the last definition) and "f" (the next one) refer to now.
    struct LocalLabel {
        uint32_t defined = 0;
        int32_t back = -1, forward = -1;
    };
    std::unordered_map<std::string, LocalLabel> localLabels;
    std::string fileSymbol; // from .file
    bool hasFileSymbol = false;
    std::string arch = "rv32i2p1_m2p0_zmmul1p0";
    // The privileged spec version of .attribute priv_spec, _minor, _revision.
    uint32_t privSpec[3] = {0, 0, 0};
    bool privSpecGiven = false;
    uint32_t nextOrder = 1;
    int currentSection = 0;

    void error(int line, std::string message) {
        errors.push_back({line, std::move(message), uint32_t(errors.size())});
    }

    int32_t addNode(const Node &node) {
        nodes.push_back(node);
        return int32_t(nodes.size() - 1);
    }

    std::string_view keep(std::string_view name) { return names.keep(name); }

    // The symbol called `name`, made (undefined) when it does not exist.
    int32_t symbol(std::string_view name, int line) {
        const int32_t found = symbolIndex.find(name);
        return found >= 0 ? found : makeSymbol(name, line);
    }

    int32_t findSymbol(std::string_view name) const { return symbolIndex.find(name); }

    // Names are copied: statements are read from a reused buffer.
    int32_t makeSymbol(std::string_view name, int line) {
        Symbol s;
        s.name = keep(name);
        s.order = nextOrder++;
        s.line = line;
        s.internal = name.size() >= 2 && name[0] == '.' && name[1] == 'L';
        symbols.push_back(s);
        const auto id = int32_t(symbols.size() - 1);
        symbolIndex.insert(s.name, id);
        return id;
    }

    // A symbol outside the name table: mapping symbols, dot, internal labels.
    // `name` must outlive the program (a literal, or kept).
    // A symbol set again (.set, =) is copied, as GNU as clones it: the copy
    // takes the name and its place in the symbol list, and what referred to
    // the symbol before keeps the old value. Returns the copy.
    int32_t redefine(int32_t id) {
        symbols.push_back(symbols[id]);
        const auto copy = int32_t(symbols.size() - 1);
        symbols[id].replaced = symbols[id].removed = true;
        symbols[id].binding = Binding::Local;
        symbolIndex.replace(symbols[copy].name, copy);
        return copy;
    }

    int32_t makeAnonymous(std::string_view name, int line) {
        Symbol s;
        s.name = name;
        s.order = nextOrder++;
        s.line = line;
        symbols.push_back(s);
        return int32_t(symbols.size() - 1);
    }

    Section &section() { return sections[currentSection]; }
    Fragment &frag() { return sections[currentSection].frags.back(); }
};

} // namespace assembler
