// Pass one: reads the source statement by statement as GNU as does, and
// fills the Assembly with fragments, symbols and fixups. Instructions are
// matched against the table row by row (GNU as's riscv_ip), and the
// pseudo-instructions that need several words expand in expand() only.
#pragma once

#include "Assembler.h"
#include "Assembly.h"
#include "Expression.h"
#include "Instructions.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace assembler {

class Parser {
public:
    // `memoryLimit` bounds what .include, .incbin and .fill read and make.
    Parser(Assembly &program, uint64_t memoryLimit, Dialect dialect = Dialect::Gnu);

    // `fileName` as assemble() got it: its folder is where .include looks first.
    void run(std::string_view source, std::string_view fileName);

    // Bounds of expansion: lines read from macros and repetitions, text they
    // hold at once, macro calls within macro calls, files within files.
    static constexpr uint64_t maxExpandedLines = 1'000'000;
    static constexpr size_t maxExpansionBytes = size_t(4) << 20;
    static constexpr int maxMacroDepth = 100;
    static constexpr int maxIncludeDepth = 32;
    static constexpr size_t maxExpansionErrors = 10'000;

private:
    Assembly &p;
    ExpressionParser expr;
    uint64_t memoryLimit;
    Dialect dialect;
    int line = 0;           // of the source: the statement there being read, or whose expansion is
    bool ended = false;     // after .end
    bool assembled = false; // an instruction was seen (fixes the ISA)
    bool hasM = true;       // the M extension is on
    // .option push saves the ISA, .option pop restores it.
    std::vector<std::pair<std::string, bool>> savedArch;
    void checkPrivSpec();

    // ---- Reading (Source.cpp): the source, included files, the lines of
    // macros and repetitions, each a frame on a stack.
    struct Frame {
        enum class Kind : uint8_t { File, Macro, Repeat } kind = Kind::File;
        std::shared_ptr<const std::string> owned; // the text, unless it is the source's
        std::string_view text;
        size_t pos = 0;
        int file = 0;            // in files
        int line = 0;            // in file, of the line last read
        int firstLine = 1;       // of the text's first line
        uint64_t roundsLeft = 0; // .rept: times the text is read again
        // .irp, .irpc: where each round after the first starts in the text
        std::shared_ptr<const std::vector<size_t>> rounds;
        size_t nextRound = 0;
        size_t conditions = 0; // conditionals open when it began
        int callFile = 0;      // Macro: the call
        int callLine = 0;
        bool inComment = false; // inside /* */
        bool ends() const { return owned ? pos >= text.size() : pos > text.size(); }
    };
    std::vector<Frame> frames;
    size_t readFrame = 0; // the frame of the line being read
    struct SourceFile {
        std::string shown;  // as messages name it, "" for the source
        std::string folder; // where its .include looks first
        std::string canonical;
    };
    std::vector<SourceFile> files;
    struct Formal {
        std::string name;
        std::string fallback;
        enum class Kind : uint8_t { Plain, Required, Vararg } kind = Kind::Plain;
    };
    struct Macro {
        std::string name;
        std::vector<Formal> formals;
        std::shared_ptr<const std::string> body;
        int file = 0;
        int line = 0;      // of the body's first line
        bool rars = false; // defined as RARS defines them: every argument required
    };
    std::unordered_map<std::string, Macro> macros;
    uint64_t macroCalls = 0; // \@
    int macroDepth = 0;
    uint64_t expandedLines = 0;
    size_t expansionBytes = 0; // held by the frames
    struct Condition {
        bool active, taken, sawElse, outer;
        int file, fileLine, line; // where it began
        size_t frame;
        size_t elseFrame;
        int elseFileLine;
    };
    std::vector<Condition> conditions;
    bool skipping = false; // in a conditional's branch not taken
    // A .macro, .rept, .irp or .irpc waiting for its body.
    enum class Body : uint8_t { None, Macro, Repeat, Irp, Irpc };
    struct PendingBody {
        Body kind = Body::None;
        std::string args;
        uint64_t count = 0;
        int fileLine = 0;
    } pending;

    std::string cleanedLine; // sourceLine()'s, kept for its room
    void readFrames();
    void readSource();
    bool nextLine(Frame &f, std::string_view &raw);
    void sourceLine(std::string_view raw);
    void collectBody();
    void endFrame();
    void pushFrame(Frame frame);
    // Past a bound: the error (else the one of too many lines), nothing more read.
    void stopExpansion(std::string message, size_t frame, int fileLine);
    // An error at a line of frame `frame` (its own line when fileLine is 0),
    // placed as GNU as places it.
    void errorAt(size_t frame, int fileLine, std::string message);
    void placeErrors(size_t from, size_t frame, int fileLine);
    bool callMacro(std::string_view name, std::string_view args);
    std::optional<std::string> rarsMacro(size_t frame, int firstLine, std::string_view args,
                                         bool rarsEnd, std::string &body);
    void expandBody(std::string_view body, const std::vector<Formal> &formals,
                    const std::vector<std::string> &values, std::string &out) const;
    bool conditionHolds(int kind, std::string_view args, bool &valid);
    void endConditionals(size_t keep, bool endOfFile);
    std::optional<std::string> readFile(std::string_view name, std::string &shown,
                                        std::string &canonical, std::string &why);

    // Statements.
    void statement(std::string_view text);
    [[gnu::noinline]] void skippedStatement(std::string_view text);
    [[gnu::noinline]] bool macroStatement(std::string_view text);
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
    // The last two met: data comes in runs of one directive, or of two in turn.
    const Directive *recentDirectives[2] = {directives, directives + 1};
    void directive(std::string_view name, std::string_view args);
    void dialectDirective(std::string name, std::string_view args, std::string_view text);
    bool separateOperands(std::string_view &args, std::string &store, std::string_view text);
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
    // The macro language (Source.cpp).
    void doMacro(std::string_view args, int kind);
    void doPurgeMacro(std::string_view args, int);
    void doExitMacro(std::string_view args, int);
    void doIf(std::string_view args, int kind);
    void doElseIf(std::string_view args, int);
    void doElse(std::string_view args, int);
    void doEndIf(std::string_view args, int);
    void doErrorDirective(std::string_view args, int kind);
    void doInclude(std::string_view args, int);
    void doIncludeBinary(std::string_view args, int);
    void doEquivalent(std::string_view args, int);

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
    // A constant immediate or offset out of range met by the rows: its
    // operand letter and value, for the hint after "illegal operands".
    std::optional<std::pair<char, int64_t>> outOfRange;
    // The hint for the first word met where a register belongs, if any.
    std::string notRegister;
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
