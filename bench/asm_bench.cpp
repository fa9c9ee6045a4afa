// The built-in assembler on generated sources: one of one million lines, shaped
// like a program people write: functions with a label, a prologue, ALU work
// with immediates, loads and stores, li of large constants, la of data, calls,
// loops with numeric labels, comments, and data directives between them.
// A million lines of code cannot fit in the 4 KiB below the data, so the
// functions live in a code section that the memory map places with .data;
// parsing, expansion, layout and fixups are the same as for .text. Then a
// million labels, a hundred thousand sections, and a hundred thousand macro
// calls.
#include "Assembler.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

constexpr int lineCount = 1'000'000;

const std::string &generatedSource() {
    static const std::string source = [] {
        static const char *const body[] = {
            "\taddi\tsp, sp, -32",
            "\tsw\tra, 28(sp)",
            "\tsw\ts0, 24(sp)",
            "\tli\ta5, 0x12345678",
            "\tla\ta4, table",
            "\tlw\ta3, 8(a4)  # third entry",
            "\tmul\ta2, a3, a5",
            "\tandi\ta2, a2, 0xff",
            "1:\taddi\ta0, a0, -1",
            "\tslli\ta1, a0, 3",
            "\tadd\ta1, a1, a4",
            "\tsw\ta2, 0(a1)",
            "\tbnez\ta0, 1b",
            "\tcall\thelper",
            "\tlui\tt0, %hi(table)",
            "\tlw\tt1, %lo(table)(t0)",
            "\tbeq\tt1, zero, 2f",
            "\txori\tt1, t1, -1",
            "2:\tsub\ta0, a0, t1",
            "\tlw\tra, 28(sp)",
            "\tlw\ts0, 24(sp)",
            "\taddi\tsp, sp, 32",
            "\tret",
        };
        std::string s = "\t.data\ntable:\t.word 1, 2, 3, 4\n"
                        "\t.section .data.code,\"awx\",@progbits\n"
                        "helper:\tret\n";
        s.reserve(lineCount * 20);
        int lines = 4, function = 0;
        while (lines < lineCount) {
            s += "\t.globl f" + std::to_string(function) + "\nf" + std::to_string(function) + ":\n";
            lines += 2;
            ++function;
            for (const char *line : body) {
                if (lines >= lineCount) break;
                s += line;
                s += '\n';
                ++lines;
            }
        }
        return s;
    }();
    return source;
}

void assembleEach(benchmark::State &state, const std::string &source, int64_t items);

void BM_AssembleMillionLines(benchmark::State &state) {
    assembleEach(state, generatedSource(), lineCount);
}
BENCHMARK(BM_AssembleMillionLines)->Unit(benchmark::kMillisecond)->UseRealTime();

// A label on every line, each with a byte of data: the symbol table is as
// long as the source.
const std::string &labelSource() {
    static const std::string source = [] {
        std::string s = "\t.data\n";
        s.reserve(lineCount * 16);
        for (int i = 1; i < lineCount; ++i) {
            s += 'l';
            s += std::to_string(i);
            s += ":\t.byte ";
            s += std::to_string(i & 0xFF);
            s += '\n';
        }
        return s;
    }();
    return source;
}

// A hundred thousand sections of one byte each, as -fdata-sections makes.
constexpr int sectionCount = 100'000;

const std::string &sectionSource() {
    static const std::string source = [] {
        std::string s;
        for (int i = 0; i < sectionCount; ++i) {
            s += "\t.section .rodata.s";
            s += std::to_string(i);
            s += "\n\t.byte 1\n";
        }
        return s;
    }();
    return source;
}

void assembleEach(benchmark::State &state, const std::string &source, int64_t items) {
    for (auto _ : state) {
        const assembler::AsmResult result = assembler::assemble(source, "bench.s");
        if (!result.ok()) {
            state.SkipWithError(result.errors.front().message.c_str());
            break;
        }
        benchmark::DoNotOptimize(result.image.sections.data());
    }
    state.SetItemsProcessed(state.iterations() * items);
}

void BM_AssembleMillionLabels(benchmark::State &state) {
    assembleEach(state, labelSource(), lineCount);
}
BENCHMARK(BM_AssembleMillionLabels)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AssembleManySections(benchmark::State &state) {
    assembleEach(state, sectionSource(), sectionCount);
}
BENCHMARK(BM_AssembleManySections)->Unit(benchmark::kMillisecond)->UseRealTime();

// A hundred thousand macro calls, each a line of the source with two
// arguments, a default, a conditional and a repetition in the body.
constexpr int macroCalls = 100'000;

const std::string &macroSource() {
    static const std::string source = [] {
        std::string s = "\t.macro entry key, value, pad=0\n"
                        "\t.word \\key, \\value\n"
                        "\t.if \\pad\n"
                        "\t.rept \\pad\n"
                        "\t.byte 0\n"
                        "\t.endr\n"
                        "\t.else\n"
                        "\t.half \\key + \\value\n"
                        "\t.endif\n"
                        "\t.endm\n"
                        "\t.data\n";
        for (int i = 0; i < macroCalls; ++i) {
            s += "\tentry ";
            s += std::to_string(i);
            s += ", ";
            s += std::to_string(i * 7 & 0xFFFF);
            s += i % 4 == 0 ? ", 2\n" : "\n";
        }
        return s;
    }();
    return source;
}

void BM_AssembleMacroExpansions(benchmark::State &state) {
    assembleEach(state, macroSource(), macroCalls);
}
BENCHMARK(BM_AssembleMacroExpansions)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
