// The RARS and Venus dialects: programs written as their documentation
// writes them assemble and run to the expected output; what GNU as reads
// keeps its bytes in every dialect; bad input gets a clear error.
#include "Assembler.h"
#include "Exception.h"
#include "Machine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using assembler::Dialect;

struct Output : env::Console {
    std::string text;
    void write(int, std::string_view bytes) override { text.append(bytes); }
    Input read(std::string &) override { return Input::End; }
};

struct Ran {
    std::string output;
    std::string stop; // "exit N" or the error's message
};

// What the runner and the window do: the image loaded at its entry, run
// until an exit or an error; under RARS the text's end is an exit.
Ran assembleAndRun(Dialect dialect, env::Convention convention, const std::string &source) {
    const assembler::AsmResult r = assembler::assemble(source, "prog.s", 0x10000, dialect);
    Ran ran;
    if (!r.ok()) {
        for (const assembler::AsmDiagnostic &d : r.errors)
            ran.stop += assembler::formatDiagnostic("prog.s", d) + "\n";
        return ran;
    }
    Machine machine;
    Output out;
    machine.environment.console = &out;
    machine.setConvention(convention);
    machine.textEndExits = dialect == Dialect::Rars;
    Machine::LoadSettings settings;
    settings.memorySize = 0x10000;
    settings.initialPc = r.image.entry;
    settings.stackPointer = 0x10000;
    machine.loadImage(r.image, settings);
    try {
        for (int i = 0; i < 100000; ++i)
            if (machine.stepAndPoll() == Machine::Event::Exit) break;
    } catch (const Exception &e) {
        if (!machine.exitAtTextEnd()) ran.stop = e.Message();
    }
    if (machine.exited()) ran.stop = "exit " + std::to_string(machine.exitStatus());
    ran.output = out.text;
    return ran;
}

struct Program {
    const char *what;
    Dialect dialect;
    env::Convention convention;
    const char *source;
    const char *output;
    const char *stop;
};

using env::Convention;

const Program programs[] = {
    {"RARS: .eqv, blank-separated operands, a macro with %args and a label of its own, "
     "called twice; the text's end is exit 0",
     Dialect::Rars, Convention::Standard, R"(
.eqv PRINT_INT 1
.eqv PRINT_CHAR 11
.macro print_int (%x)
    li a7, PRINT_INT
    mv a0 %x
    ecall
.end_macro
.macro countdown(%reg, %n)
    li %reg %n
loop:
    print_int(%reg)
    addi %reg %reg -1
    bgtz %reg loop
.end_macro
.text
    countdown(t4, 3)
    li a7 PRINT_CHAR
    li a0 ' '
    ecall
    countdown(t5, 2)
)",
     "321 21", "exit 0"},
    {"RARS: starts at the first instruction, not at main; b", Dialect::Rars, Convention::Standard,
     R"(
    .data
arr: .word 7 9
    .text
first:
    la t0 arr
    lw t1 0(t0)
    lw t2 4(t0)
    sgt a0 t2 t1
    li a7 1
    ecall
    b main
    ecall
main:
    sgtu a0, t1, t2
    ecall
)",
     "10", "exit 0"},
    {"RARS: a macro without parameters called with and without brackets; exit by the call",
     Dialect::Rars, Convention::Standard, R"(
.macro done
    li a7, 10
    ecall
.end_macro
.macro hello()
    li a7 4
    la a0 msg
    ecall
.end_macro
.data
msg: .asciz "hi\n"
.text
    hello()
    hello
    done
    hello
)",
     "hi\nhi\n", "exit 0"},
    {"RARS: a fault that is no end of text stays a fault", Dialect::Rars, Convention::Standard,
     "    lw a0 0(zero)\n", "", "Access to .text segment"},
    {"GNU as: the end of the text is a fault", Dialect::Gnu, Convention::Standard, "    li a0, 1\n",
     "", "Segmentation fault"},
    {"Venus: blank-separated operands and data, its calls (number in a0)", Dialect::Venus,
     Convention::Venus, R"(
.data
nums: .word 1 2 3 4
msg: .asciiz "sum "
.text
main:
    la t0 nums
    addi t1 x0 4
    add t2 x0 x0
loop:
    lw t3 0(t0)
    add t2 t2 t3
    addi t0 t0 4
    addi t1 t1 -1
    bne t1 x0 loop
    addi a0 x0 4
    la a1 msg
    ecall
    addi a0 x0 1
    mv a1 t2
    ecall
    addi a0 x0 10
    ecall
)",
     "sum 10", "exit 0"},
    {"Venus: jalr and ret over blank-separated operands", Dialect::Venus, Convention::Venus, R"(
main:
    addi a1 x0 5
    jal ra double
    addi a0 x0 1
    ecall
    addi a0 x0 17
    addi a1 x0 3
    ecall
double:
    add a1 a1 a1
    jalr x0 ra 0
)",
     "10", "exit 3"},
};

TEST(Dialects, ProgramsRunToTheirOutput) {
    for (const Program &p : programs) {
        SCOPED_TRACE(p.what);
        const Ran ran = assembleAndRun(p.dialect, p.convention, p.source);
        EXPECT_EQ(ran.output, p.output);
        EXPECT_EQ(ran.stop, p.stop);
    }
}

// Sources GNU as takes, among them what a blank could split: the same
// bytes, symbols and entry in every dialect (RARS' entry aside).
TEST(Dialects, WhatGnuAsReadsKeepsItsBytes) {
    const char *const sources[] = {
        "j x + 4\nx: lw a0, 4 (sp)\nsw a0, %lo(x) ( sp )\njr 58 % 0x9(x3)\nli a0, 7 %4\n",
        "li a0, ' '\nli a1, 1 + 2 * 3\naddi a0, a0, -1\n.word 1, 2 , 3\n.byte 'a, ' '\n",
        ".macro m a, b\nadd \\a, \\a, \\b\nl\\@: j l\\@\n.endm\nm t0, t1\nm t2 t3\n",
        ".eqv n, 5\nli a0, n\n.equ k, n * 2\nli a1, k\nmain: call f\nf: ret\n",
        ".data\ns: .string \"a b, c\"\n.half 1 << 3, ~0\n.text\nlui a0, %hi(s)\n",
    };
    for (const char *source : sources) {
        SCOPED_TRACE(source);
        const assembler::AsmResult gnu = assembler::assemble(source);
        ASSERT_TRUE(gnu.ok());
        for (const Dialect d : {Dialect::Rars, Dialect::Venus}) {
            const assembler::AsmResult other =
                assembler::assemble(source, "a.s", assembler::largestMemory, d);
            ASSERT_TRUE(other.ok()) << assembler::dialectName(d);
            ASSERT_EQ(other.image.sections.size(), gnu.image.sections.size());
            for (size_t i = 0; i < gnu.image.sections.size(); ++i)
                EXPECT_EQ(other.image.sections[i].bytes, gnu.image.sections[i].bytes);
            EXPECT_EQ(other.image.symbols.size(), gnu.image.symbols.size());
            EXPECT_EQ(other.image.entry,
                      d == Dialect::Rars ? gnu.image.textStart : gnu.image.entry);
        }
    }
}

struct Bad {
    Dialect dialect;
    const char *source;
    const char *errors;
};

TEST(Dialects, BadInputGetsAClearError) {
    const Bad bad[] = {
        // A parameter the macro does not have: said once, at its line.
        {Dialect::Rars, ".macro twice(%r)\nadd %r, %r, %q\n.end_macro\ntwice(t0)\ntwice(t1)\n",
         "prog.s:2: Error: unknown macro parameter `%q' in macro `twice' (its parameters: %r)\n"},
        {Dialect::Rars, ".macro none\nli a0, %n\n.end_macro\n",
         "prog.s:2: Error: unknown macro parameter `%n' in macro `none' (it has none)\n"},
        {Dialect::Rars, ".macro m(%a b)\n.end_macro\n",
         "prog.s:1: Error: a parameter of macro `m' is written %name, not `b'\n"},
        {Dialect::Rars, ".macro m(%a) x\n.end_macro\n",
         "prog.s:1: Error: junk after `)' in the definition of macro `m'\n"},
        // RARS wants every argument, and no more.
        {Dialect::Rars,
         ".macro two(%a, %b)\nadd %a, %a, %b\n.end_macro\ntwo(t0)\ntwo(t0, t1, t2)\n",
         "prog.s:4: Error: macro `two' takes 2 argument(s) (%a, %b), given 1\n"
         "prog.s:5: Error: macro `two' takes 2 argument(s) (%a, %b), given more\n"},
        {Dialect::Rars, ".macro m(%a)\nli %a, 1\n",
         "prog.s:1: Error: unexpected end of file in macro `m' definition\n"},
        // A sign after a word that is no register: one operand or two?
        {Dialect::Rars, "x: j x -4\n",
         "prog.s:1: Error: ambiguous operands `j x -4': write `x-4' for one operand or `x, -4' "
         "for two\n"},
        {Dialect::Venus, ".word 1 -2\n",
         "prog.s:1: Error: ambiguous operands `.word 1 -2': write `1-2' for one operand or `1, "
         "-2' for two\n"},
        {Dialect::Venus, "addi a0 a0 1 2\n",
         "prog.s:1: Error: illegal operands `addi a0 a0 1 2'\n"},
        // Each dialect's own forms are no GNU as, nor Venus' RARS.
        {Dialect::Gnu, "li a0 1\n", "prog.s:1: Error: illegal operands `li a0 1'\n"},
        {Dialect::Gnu, ".eqv N 1\n", "prog.s:1: Error: expected comma after \"N\"\n"},
        {Dialect::Venus, "b x\nx:\n",
         "prog.s:1: Error: unrecognized opcode `b x' (did you mean `j`?)\n"},
        {Dialect::Rars, "x: b a0, x\n", "prog.s:1: Error: illegal operands `b a0,x'\n"},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.source);
        EXPECT_EQ(assembleAndRun(b.dialect, env::Convention::Standard, b.source).stop, b.errors);
    }
}

TEST(Dialects, Names) {
    for (const Dialect d : {Dialect::Gnu, Dialect::Rars, Dialect::Venus})
        EXPECT_EQ(assembler::dialectNamed(assembler::dialectName(d)), d);
    EXPECT_FALSE(assembler::dialectNamed("mips"));
    EXPECT_FALSE(assembler::dialectNamed("RARS"));
}

} // namespace
