// Loading a listing: splitting the memo text into lines and parsing a listing
// of one million lines, shaped like what objdump -d prints.
#include "Listing.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace {

constexpr int lineCount = 1'000'000;

// A few instruction shapes from a real listing, cycled with rising addresses.
const char *const mnemonics[] = {"addi\ta1,a0,-1280",
                                 "sw\tra,124(sp)",
                                 "lw\ts0,120(sp)",
                                 "bne\ta5,a4,3c8 <sieve+0x48>",
                                 "mul\ta5,a5,a3",
                                 "jal\t408 <main>",
                                 "ret",
                                 "divu\ta0,a0,a1"};

struct GeneratedListing {
    QString text;
    QByteArray utf8;
    QStringList lines;
    uint32_t memorySize = 0;
};

// Header, then functions of 24 instruction lines, each opened by a blank line
// and a label line, up to exactly lineCount lines.
const GeneratedListing &generatedListing() {
    static const GeneratedListing listing = [] {
        GeneratedListing g;
        g.lines = {QString(), QStringLiteral("file.elf:     file format elf32-littleriscv"),
                   QString(), QString(), QStringLiteral("Disassembly of section .text:")};
        g.lines.reserve(lineCount);
        uint32_t address = 0, word = 0x00000013, labelled = 1;
        int function = 0;
        while (g.lines.size() < lineCount) {
            if (address % (24 * 4) == 0 && labelled != address) {
                labelled = address;
                g.lines.append(QString());
                g.lines.append(QStringLiteral("%1 <f%2>:")
                                   .arg(address, 8, 16, QLatin1Char('0'))
                                   .arg(function++));
                continue;
            }
            word = word * 1664525u + 1013904223u;
            g.lines.append(QStringLiteral("%1:\t%2          \t%3")
                               .arg(address, 5, 16, QLatin1Char(' '))
                               .arg(word, 8, 16, QLatin1Char('0'))
                               .arg(QLatin1String(mnemonics[address / 4 % 8])));
            address += 4;
        }
        g.lines.resize(lineCount);
        g.memorySize = address + 4;
        g.text = g.lines.join(QLatin1Char('\n'));
        g.utf8 = g.text.toUtf8();
        return g;
    }();
    return listing;
}

void BM_ParseListing(benchmark::State &state) {
    const GeneratedListing &g = generatedListing();
    std::unique_ptr<char[]> memory(new char[g.memorySize]());
    for (auto _ : state) {
        Listing listing; // a fresh one, as every load makes
        parseListing(g.lines, memory.get(), g.memorySize, listing);
        benchmark::DoNotOptimize(listing.textEnd);
    }
    state.SetItemsProcessed(state.iterations() * g.lines.size());
    state.counters["lines"] = double(g.lines.size());
}
BENCHMARK(BM_ParseListing)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();

// The runner's load: from the file's bytes, no list of lines, symbol rows only.
void BM_ParseListingText(benchmark::State &state) {
    const GeneratedListing &g = generatedListing();
    std::unique_ptr<char[]> memory(new char[g.memorySize]());
    for (auto _ : state) {
        Listing listing;
        parseListingText(g.utf8, memory.get(), g.memorySize, listing, KeepRows::SymbolLines);
        benchmark::DoNotOptimize(listing.textEnd);
    }
    state.SetItemsProcessed(state.iterations() * g.lines.size());
}
BENCHMARK(BM_ParseListingText)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();

void BM_SplitListingText(benchmark::State &state) {
    const GeneratedListing &g = generatedListing();
    for (auto _ : state) {
        QStringList lines = splitListingText(g.text);
        benchmark::DoNotOptimize(lines.size());
    }
    state.SetItemsProcessed(state.iterations() * g.lines.size());
}
BENCHMARK(BM_SplitListingText)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
