// Pass one: reads the source statement by statement as GNU as does, and
// fills the Assembly with fragments, symbols and fixups. Instructions are
// matched against the table row by row (GNU as's riscv_ip), and the
// pseudo-instructions that need several words expand in expand() only.
#pragma once

#include "Assembly.h"
#include "Expression.h"
#include "Instructions.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace assembler {

class Parser {
public:
    explicit Parser(Assembly &program);

    void run(std::string_view source);

private:
    Assembly &p;
    ExpressionParser expr;
    int line = 0;
    bool ended = false;     // after .end
    bool assembled = false; // an instruction was seen (fixes the ISA)
    bool hasM = true;       // the M extension is on
    // .option push saves the ISA, .option pop restores it.
    std::vector<std::pair<std::string, bool>> savedArch;
    void checkPrivSpec();

    // Statements.
    void statement(std::string_view text);
    bool labelOrAssignment(std::string_view &text);
    void defineLabel(std::string_view name);
    void defineLocalLabel(std::string_view digits);
    void assign(std::string_view name, std::string_view value, bool redefinable, bool once);

    // Directives.
    using Handler = void (Parser::*)(std::string_view args, int arg);
    struct Directive {
        std::string_view name;
        Handler handler;
        int arg;
    };
    static const Directive directives[];
    void directive(std::string_view name, std::string_view args);
    void doSection(std::string_view args, int);
    void doNamedSection(std::string_view args, int which);
    void doGlobal(std::string_view args, int binding);
    void doType(std::string_view args, int);
    void doSize(std::string_view args, int);
    void doAlign(std::string_view args, int kind);
    void doData(std::string_view args, int size);
    void doString(std::string_view args, int terminate);
    void doSpace(std::string_view args, int);
    void doFill(std::string_view args, int);
    void doEquate(std::string_view args, int kind);
    void doFile(std::string_view args, int);
    void doCommon(std::string_view args, int local);
    void doOption(std::string_view args, int);
    void doAttribute(std::string_view args, int);
    void doEnd(std::string_view args, int);
    void doIgnore(std::string_view args, int);
    void doUnsupported(std::string_view args, int);

    // Sections.
    int sectionNamed(std::string_view name, std::string_view flags, std::string_view type,
                     uint32_t entrySize, bool explicitFlags);
    void switchTo(int section);

    // Instructions.
    struct Operands {
        uint32_t word = 0;
        Expr imm;
        enum class Reloc : uint8_t {
            None,
            Lo12I,
            Lo12S,
            Hi20,
            PcrelHi20,
            PcrelLo12I,
            PcrelLo12S,
            Branch,
            Jal,
            Call,
            Symbol
        } reloc = Reloc::None;
    };
    void instruction(std::string_view statement);
    bool matchRow(const isa::Opcode &row, std::string_view args, Operands &out);
    // The operands of matchRow by kind; false when the text does not fit.
    bool registerOperand(char kind, std::string_view text, size_t &pos, Operands &out);
    bool lowImmediate(char kind, std::string_view text, size_t &pos, Operands &out);
    bool upperImmediate(std::string_view text, size_t &pos, Operands &out);
    void shiftAmount(const isa::Opcode &row, std::string_view text, size_t &pos, Operands &out);
    bool macroValue(char kind, std::string_view text, size_t &pos, Operands &out);
    bool fenceSet(char kind, std::string_view text, size_t &pos, Operands &out);
    bool smallExpression(std::string_view text, size_t &pos, Operands &out, char kind,
                         bool &hadOperator);
    void expand(const isa::Opcode &row, const Operands &ops);
    void appendInstruction(uint32_t word, const Expr &imm, Operands::Reloc reloc);
    void loadConstant(int reg, int64_t value);
    void pcrelAccess(uint32_t hiReg, uint32_t loWord, const Expr &target, bool store);
    std::string_view statementText; // the instruction being read, for messages
    std::string shownStatement(std::string_view mnemonic) const;
    std::string_view currentDirective;
    std::vector<std::pair<int, std::string>> lateErrors;
    // Local commons: GNU as puts them after the rest of .bss (its subsection 1).
    struct LocalCommon {
        int32_t symbol;
        uint64_t size;
        uint8_t alignPower;
        int line;
    };
    std::vector<LocalCommon> localCommons;
    uint64_t sectionOffsetNow() const;

    // Output.
    void emitBytes(const uint8_t *data, size_t n);
    void emitWord(uint32_t word);
    void addFixup(FixKind kind, const Expr &value, uint32_t offset);
    void newFrag();
    Fragment &closeFrag(Tail tail);
    void dataState() { mappingState(Section::MapState::Data, 0, false); }
    void mappingState(Section::MapState to, uint32_t back, bool alignCode);
    void endSections();

    // Helpers.
    Expr expression(std::string_view text, size_t &pos, bool evaluate = false);
    std::string_view symbolName(std::string_view text, size_t &pos);
    bool expectEnd(std::string_view text, size_t pos);
    bool nameThenComma(std::string_view args, size_t &pos, std::string_view &name,
                       std::string_view before, std::string_view after);
    std::optional<int64_t> absolute(std::string_view args, size_t &pos);
    // "unrecognized opcode `...'" or "illegal operands `...'", with the
    // extension that would have taken it.
    void refuse(std::string_view what, std::string_view mnemonic, std::string_view extension);
    bool supports(isa::Extension extension) const;
};

// Marks a mapping symbol in `frag` of `section`, GNU as's make_mapping_symbol:
// a new one at the place of an older one replaces it.
int32_t makeMappingSymbol(Assembly &p, int section, int frag, bool code, uint64_t value,
                          const std::string *arch, bool oddPadding);

// GNU as's spacing of a statement in its messages: one blank after the
// mnemonic, blanks elsewhere only between two name characters.
void scrubStatement(std::string_view text, std::string &out);

} // namespace assembler
