// The assembler's macro language: each directive against the words or bytes
// GNU as makes of it, its errors in GNU as's words (and where GNU as places
// them), .include and .incbin on real files, and the bounds that stop an
// expansion without end. The differential test compares generated programs
// with GNU as itself.
#include "Assembler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using assembler::assemble;

std::vector<uint8_t> bytesOf(const program::Image &image, const std::string &name) {
    for (const program::Section &s : image.sections)
        if (s.name == name) return s.bytes;
    return {};
}

std::vector<uint32_t> textWords(const program::Image &image) {
    const std::vector<uint8_t> b = bytesOf(image, ".text");
    std::vector<uint32_t> words;
    for (size_t i = 0; i + 4 <= b.size(); i += 4)
        words.push_back(uint32_t(b[i]) | uint32_t(b[i + 1]) << 8 | uint32_t(b[i + 2]) << 16 |
                        uint32_t(b[i + 3]) << 24);
    return words;
}

std::string errorsOf(const assembler::AsmResult &r) {
    std::string out;
    for (const auto &e : r.errors)
        out += assembler::formatDiagnostic("t.s", e) + "\n";
    return out;
}

struct Words {
    const char *source;
    std::vector<uint32_t> words; // of .text, from GNU as and ld
};

const Words expansions[] = {
    // .macro: positional, default, keyword, :vararg, blanks between arguments
    {".macro inc r, k=1\naddi \\r, \\r, \\k\n.endm\ninc a0\ninc a1, 5\ninc k=-1, r=a2\n",
     {0x00150513, 0x00558593, 0xfff60613}},
    {".macro w first, rest:vararg\n.word \\first\n.ifnb \\rest\nw \\rest\n.endif\n.endm\n"
     "w 1, 2 3\n",
     {1, 2, 3}},
    {".macro m a b\n.word \\a, \\b\n.endm\nm 4 + 1, 6\n", {5, 6}},
    {".macro m a\n.word \\a\n.endm\nm \"7\"\nM 8\n", {7, 8}},
    // \@ counts the calls; \() ends a name; &NAME also substitutes
    {".macro m\n.word \\@\n.endm\nm\nm\n.macro n x\nL\\x\\()_y: .word &x\n.endm\nn 3\n", {0, 1, 3}},
    // .exitm leaves the macro, whatever is open in it
    {".macro m n\n.if \\n\n.word 1\n.exitm\n.endif\n.word 2\n.endm\nm 1\nm 0\n", {1, 2}},
    // recursion that ends
    {".macro down n\n.word \\n\n.if \\n\ndown \\n-1\n.endif\n.endm\ndown 2\n", {2, 1, 0}},
    // a macro call, then the rest of the line
    {".macro m\n.word 1\n.endm\nm; .word 2\n", {1, 2}},
    // .rept, nested; .irp with an empty item; .irpc
    {".rept 2\n.rept 2\n.byte 1\n.endr\n.byte 2\n.endr\n", {0x01020101, 0x00010201}},
    {".irp r, 1, , 3\n.word 1\\r\\()0\n.endr\n.irp x\n.word 9\n.endr\n", {110, 10, 130, 9}},
    {".irpc c, 12 3\n.byte \\c\n.endr\n.byte 0\n", {0x00030201}},
    {".rept 0\n.word 1\n.endr\n.rept 1\n.word 5\n.endr\n", {5}},
    // conditionals of every form
    {".if 0\n.word 1\n.elseif 1\n.word 2\n.else\n.word 3\n.endif\n", {2}},
    {".if 1\n.if 0\n.word 1\n.else\n.word 2\n.endif\n.else\n.word 3\n.endif\n", {2}},
    {".ifeq 0\n.word 1\n.endif\n.ifne 0\n.word 2\n.endif\n.ifgt 1\n.word 3\n.endif\n"
     ".ifge -1\n.word 4\n.endif\n.iflt -1\n.word 5\n.endif\n.ifle 1\n.word 6\n.endif\n",
     {1, 3, 5}},
    {".ifc a, a\n.word 1\n.endif\n.ifnc a,b\n.word 2\n.endif\n.ifeqs \"x\", \"x\"\n.word 3\n"
     ".endif\n.ifnes \"x\", \"y\"\n.word 4\n.endif\n.ifb\n.word 5\n.endif\n.ifnb x\n.word 6\n"
     ".endif\n",
     {1, 2, 3, 4, 5, 6}},
    // .ifdef sees the symbols so far
    {"a: .ifdef a\n.word 1\n.endif\n.ifdef b\n.word 2\n.endif\nb:\n.ifndef c\n.word 3\n.endif\n",
     {1, 3}},
    // a branch not taken is not read, not even its macros
    {".if 0\nnot an instruction\n.macro m\n.endif\n.word 7\n", {7}},
    // .eqv: read again at each use; .equiv: once
    {".set v, 1\n.eqv e, v * 2\n.set v, 5\n.word e\n.set v, 7\n.word e\n.eqv k, 3\naddi a0, a0, "
     "k\n",
     {10, 14, 0x00350513}},
};

TEST(AsmMacros, EachDirectiveMakesTheWordsOfGnuAs) {
    for (const Words &w : expansions) {
        const auto r = assemble(w.source);
        ASSERT_TRUE(r.ok()) << w.source << "\n" << errorsOf(r);
        EXPECT_EQ(textWords(r.image), w.words) << w.source;
    }
}

struct Bad {
    const char *source;
    const char *errors;
};

// GNU as's words, and its places: the line of the body, then the calls.
const Bad badSources[] = {
    {".macro m\naddi a0, a0, 4096\n.endm\nnop\nm\n",
     "t.s:2: Error: illegal operands `addi a0,a0,4096' (immediate 4096 is outside -2048..2047: use "
     "li and add)\n"
     "t.s:5:  Info: macro invoked from here\n"},
    {".macro in x\naddi a0, a0, \\x\n.endm\n.macro out y\nin \\y\n.endm\nout 5000\n",
     "t.s:2: Error: illegal operands `addi a0,a0,5000' (immediate 5000 is outside -2048..2047: use "
     "li and add)\n"
     "t.s:5:  Info: macro invoked from here\n"
     "t.s:7:   Info: macro invoked from here\n"},
    {".rept 2\naddi a0, a0, 5000\n.endr\n",
     "t.s:2: Error: illegal operands `addi a0,a0,5000' (immediate 5000 is outside -2048..2047: use "
     "li and add)\n"
     "t.s:2: Error: illegal operands `addi a0,a0,5000' (immediate 5000 is outside -2048..2047: use "
     "li and add)\n"},
    {".macro m a:req\n.endm\nm\n",
     "t.s:3: Error: Missing value for required parameter `a' of macro `m'\n"},
    {".macro m a\n.endm\nm 1, 2\n", "t.s:3: Error: too many positional arguments\n"},
    {".macro m a\n.endm\nm a=1 2\n", "t.s:3: Error: can't mix positional and keyword arguments\n"},
    {".macro m a\n.endm\nm b=1\n",
     "t.s:3: Error: Parameter named `b' does not exist for macro `m'\n"},
    {".macro m\n.endm\n.macro M\n.endm\n", "t.s:3: Error: Macro `m' was already defined\n"},
    {".macro\n.endm\n", "t.s:1: Error: Missing macro name\n"},
    {".macro m a, a\n.endm\n",
     "t.s:1: Error: A parameter named `a' already exists for macro `m'\n"},
    {".macro m a:foo\n.endm\n",
     "t.s:1: Error: `foo' is not a valid parameter qualifier for `a' in macro `m'\n"},
    {"nop\n.macro foo a\nnop\n",
     "t.s:2: Error: unexpected end of file in macro `foo' definition\n"},
    {"nop\n.rept 3\nnop\n", "t.s:4: Error: REPT without ENDR\n"},
    {".irp x, 1\nnop\n", "t.s:1: Error: unexpected end of file in irp or irpc\n"},
    {".irp\n.endr\n", "t.s:1: Error: missing model parameter\n"},
    {".rept -1\n.endr\n", "t.s:1: Error: negative count for REPT - ignored\n"},
    {".rept x\n.endr\n", "t.s:1: Error: bad or irreducible absolute expression\n"},
    {".if x\n.endif\n", "t.s:1: Error: non-constant expression in \".if\" statement\n"},
    {".else\n.elseif 1\n.endif\n", "t.s:1: Error: \".else\" without matching \".if\"\n"
                                   "t.s:2: Error: \".elseif\" without matching \".if\"\n"
                                   "t.s:3: Error: \".endif\" without \".if\"\n"},
    {".if 1\n.else\n.else\n.endif\n", "t.s:1: Error: here is the previous \".if\"\n"
                                      "t.s:2: Error: here is the previous \".else\"\n"
                                      "t.s:3: Error: duplicate \".else\"\n"},
    {".ifc a\n.endif\n", "t.s:1: Error: bad format for ifc or ifnc\n"},
    {".ifdef 1\n.endif\n", "t.s:1: Error: invalid identifier for \".ifdef\"\n"
                           "t.s:2: Error: \".endif\" without \".if\"\n"},
    {".ifeqs \"a\"\n.endif\n", "t.s:1: Error: .ifeqs syntax error\n"
                               "t.s:2: Error: \".endif\" without \".if\"\n"},
    {".macro m\n.if 1\n.endm\nm\n", "t.s:2: Error: end of macro inside conditional\n"
                                    "t.s:4:  Info: macro invoked from here\n"
                                    "t.s:4: Error: here is the start of the unterminated "
                                    "conditional\n"},
    // GNU as names no line for the first; here it is the .if's.
    {"nop\n.if 1\nnop\n", "t.s:2: Error: end of file inside conditional\n"
                          "t.s:2: Error: here is the start of the unterminated conditional\n"},
    {".err\n.error \"custom message\"\n.error\n.error x\n.warning \"only a warning\"\n",
     "t.s:1: Error: .err encountered\n"
     "t.s:2: Error: custom message\n"
     "t.s:3: Error: .error directive invoked in source file\n"
     "t.s:4: Error: .error argument must be a string\n"},
    {".eqv q, 1\n.eqv q, 2\n", "t.s:2: Error: symbol `q' is already defined\n"},
    // A .eqv naming a symbol is no constant to an instruction, as in GNU as.
    {".equ k, 3\n.eqv b, k + 1\naddi a0, a0, b\n",
     "t.s:3: Error: illegal operands `addi a0,a0,b'\n"},
    {".include \"surely-not-here.s\"\n.include nofile\n.incbin \"surely-not-here.bin\"\n",
     "t.s:1: Error: can't open surely-not-here.s for reading: No such file or directory\n"
     "t.s:2: Error: missing string\n"
     "t.s:3: Error: file not found: surely-not-here.bin\n"},
};

TEST(AsmMacros, ErrorsInGnuAsWordsAndPlaces) {
    for (const Bad &b : badSources) {
        const auto r = assemble(b.source);
        EXPECT_FALSE(r.ok()) << b.source;
        EXPECT_EQ(errorsOf(r), b.errors) << b.source;
        EXPECT_TRUE(r.image.sections.empty()) << b.source;
    }
}

TEST(AsmErrorsInOnePass, UndefinedSymbolsComeWithTheOtherErrorsInLineOrder) {
    // Before, the undefined references came only once the rest was fixed.
    const auto r = assemble("call nowhere\n"
                            "addi a0, a0, 4096\n"
                            ".macro m\n.word missing\n.endm\n"
                            "m\n"
                            "foo a0\n"
                            "j there\n");
    EXPECT_EQ(errorsOf(r), "t.s:1: Error: undefined reference to `nowhere'\n"
                           "t.s:2: Error: illegal operands `addi a0,a0,4096' (immediate 4096 is "
                           "outside -2048..2047: use li and add)\n"
                           "t.s:6: Error: undefined reference to `missing'\n"
                           "t.s:7: Error: unrecognized opcode `foo a0'\n"
                           "t.s:8: Error: undefined reference to `there'\n");
    EXPECT_TRUE(r.image.sections.empty());
}

TEST(AsmMacros, AnErrorInAMacroPointsAtTheCallInTheSource) {
    // The line a window moves to is the call; the text names the body's line.
    const auto r = assemble("nop\n.macro m\nadd a0\n.endm\nnop\nm\n");
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].line, 6);
    EXPECT_EQ(r.errors[0].fileLine, 3);
    EXPECT_TRUE(r.errors[0].file.empty());
}

// ---- Bounds --------------------------------------------------------------------

TEST(AsmMacros, ExpansionWithoutEndStopsAtItsLine) {
    struct Case {
        const char *source;
        const char *bound; // the error that stops it
    };
    const Case cases[] = {
        // calls itself for ever
        {"nop\n.macro m\nm\n.endm\nm\n", "t.s:3: Error: macros nested too deeply\n"},
        // counts that multiply: 10^12 lines
        {".rept 10000\n.rept 10000\n.rept 10000\nnop\n.endr\n.endr\n.endr\n",
         "t.s:3: Error: expansion too large: more than 1000000 lines from macros and "
         "repetitions\n"},
        // one count past the bound
        {"nop\n.rept 0x7fffffff\n.endr\n",
         "t.s:2: Error: expansion too large: more than 1000000 lines from macros and "
         "repetitions\n"},
        // a macro that doubles its argument each call
        {".macro d x\n.ifnb \\x\nd \\x\\x\\x\\x\n.endif\n.endm\nd 0123456789abcdef\n",
         "t.s:3: Error: expansion too large: more than 4 MiB of text from macros and "
         "repetitions\n"},
        // a bad line repeated a million times
        {".rept 1000\n.rept 1000\n.bad\n.endr\n.endr\n",
         "t.s:3: Error: too many errors (more than 10000): the rest of the expansion is not "
         "read\n"},
        // calls itself twice: the lines run out first
        {".macro t\n.word 0\nt\nt\n.endm\nt\n", "t.s:3: Error: macros nested too deeply\n"},
    };
    for (const Case &c : cases) {
        const auto r = assemble(c.source);
        ASSERT_FALSE(r.ok()) << c.source;
        std::string last = assembler::formatDiagnostic("t.s", r.errors.back()) + "\n";
        last.erase(last.find('\n') + 1); // its Info lines
        EXPECT_EQ(last, c.bound) << c.source;
    }
}

// ---- Files -----------------------------------------------------------------------

class AsmIncludes : public ::testing::Test {
protected:
    std::filesystem::path dir;
    std::filesystem::path previous;

    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("asm-include-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "sub");
        previous = std::filesystem::current_path();
    }
    void TearDown() override {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(dir);
    }
    void write(const std::string &name, const std::string &text) {
        std::ofstream(dir / name, std::ios::binary) << text;
    }
};

TEST_F(AsmIncludes, FromTheIncludingFilesFolderThenTheCurrentOne) {
    write("sub/a.s", ".include \"b.s\"\n.include \"c.s\"\n");
    write("sub/b.s", ".word 1\n");
    write("c.s", ".word 2\n");
    write("sub/c.s", ".word 3\n");
    std::filesystem::current_path(dir);
    // sub/a.s finds its neighbours b.s and c.s before ./c.s.
    auto r = assemble(".include \"sub/a.s\"\n.include \"c.s\"\n", "main.s");
    ASSERT_TRUE(r.ok()) << errorsOf(r);
    EXPECT_EQ(textWords(r.image), (std::vector<uint32_t>{1, 3, 2}));
    // A source named with its folder looks there first.
    r = assemble(".include \"c.s\"\n", (dir / "sub" / "main.s").string());
    ASSERT_TRUE(r.ok()) << errorsOf(r);
    EXPECT_EQ(textWords(r.image), (std::vector<uint32_t>{3}));
}

TEST_F(AsmIncludes, AnErrorInAnIncludedFileNamesIt) {
    write("inc.s", "nop\naddi a0, a0, 9999\n");
    std::filesystem::current_path(dir);
    const auto r = assemble("nop\n.include \"inc.s\"\n", "main.s");
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(assembler::formatDiagnostic("main.s", r.errors[0]),
              "inc.s:2: Error: illegal operands `addi a0,a0,9999' (immediate 9999 is outside "
              "-2048..2047: use li and add)");
    EXPECT_EQ(r.errors[0].line, 2); // the .include in the source
}

TEST_F(AsmIncludes, CyclesAndDepthAreErrors) {
    write("self.s", ".include \"self.s\"\n");
    write("a.s", ".include \"b.s\"\n");
    write("b.s", ".include \"a.s\"\n");
    std::filesystem::current_path(dir);
    auto r = assemble(".include \"self.s\"\n", "main.s");
    ASSERT_EQ(r.errors.size(), 1u) << errorsOf(r);
    EXPECT_EQ(assembler::formatDiagnostic("main.s", r.errors[0]),
              "self.s:1: Error: `self.s' includes itself (a cycle of .include)");
    r = assemble(".include \"a.s\"\n", "main.s");
    ASSERT_EQ(r.errors.size(), 1u) << errorsOf(r);
    EXPECT_EQ(assembler::formatDiagnostic("main.s", r.errors[0]),
              "b.s:1: Error: `a.s' includes itself (a cycle of .include)");
    // Distinct files, too deep: each includes the next.
    for (int i = 0; i < 40; ++i) {
        // Appended, not "d" + ...: GCC 12 at -O3 wrongly warns of overlapping copies there.
        std::string name = "d", next = ".include \"d";
        name += std::to_string(i) + ".s";
        next += std::to_string(i + 1) + ".s\"\n";
        write(name, next);
    }
    write("d40.s", "nop\n");
    r = assemble(".include \"d0.s\"\n", "main.s");
    ASSERT_EQ(r.errors.size(), 1u) << errorsOf(r);
    EXPECT_EQ(r.errors[0].message, "includes nested too deeply (more than 32)");
}

TEST_F(AsmIncludes, IncbinTakesBytesSkipAndCountWithinTheMemoryLimit) {
    write("blob.bin", std::string("\x01\x02\x03\x04\x05\x06", 6));
    std::filesystem::current_path(dir);
    auto r = assemble(".data\n.incbin \"blob.bin\"\n.incbin \"blob.bin\", 4\n"
                      ".incbin \"blob.bin\", 1, 2\n",
                      "main.s");
    ASSERT_TRUE(r.ok()) << errorsOf(r);
    EXPECT_EQ(bytesOf(r.image, ".data"), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 5, 6, 2, 3}));
    r = assemble(".incbin \"blob.bin\", 4, 3\n", "main.s");
    EXPECT_EQ(errorsOf(r), "t.s:1: Error: skip (4) or count (3) invalid for file size (6)\n");
    // A file larger than the memory it would go into is not read.
    r = assemble(".data\n.incbin \"blob.bin\"\n", "main.s", 4);
    EXPECT_EQ(errorsOf(r), "t.s:2: Error: file too large: 6 bytes, more than the memory's 4\n");
}

} // namespace
