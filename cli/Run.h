// The runner's run loop: the window's block loop with an unbounded block, and
// the stops, the trace and the interrupt that only the runner has.
#pragma once

#include "Machine.h"
#include "Output.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class Stop { RunTo, Steps, Error, Exit, Ebreak, Interrupted, Watch };

struct RunSettings {
    std::optional<uint64_t> steps;
    std::vector<uint32_t> runTo; // stop before any of these
    bool quiet = false;
    bool ecallExit = false;     // under the "none" convention: an ECALL with a7 = 93 exits
    Output *standard = nullptr; // video updates
    Output *trace = nullptr;    // one line per executed instruction, when set
    std::vector<Machine::Watchpoint> watches; // stop after a write into any of them
};

struct Outcome {
    Stop stop = Stop::Steps;
    std::string error;       // Stop::Error: the message as the simulator raised it
    std::string detail;      // Stop::Error: the instruction, and what failed and why
    uint32_t address = 0;    // Stop::RunTo: the address reached; Stop::Ebreak: the EBREAK's
    int32_t exitCode = 0;    // Stop::Exit: the program's status
    Machine::WatchHit watch; // Stop::Watch: the write
    uint64_t executed = 0;
};

Outcome run(Machine &machine, const RunSettings &settings);

// A watchpoint's bytes in the stop line: up to 8 as a little-endian number,
// more in memory order.
std::string watchValue(const std::string &bytes);

// The trace line of one instruction, as --trace writes it: pc, word, the
// disassembly and the effect, separated by tabs (see the README).
std::string traceLine(uint32_t pc, uint32_t word, const std::string &effect);

// Writes trace lines, each instruction's text made once while it stays in a
// cache of a fixed number of entries, whatever the size of the text: one
// entry per word address modulo the cache size, so a loop's instructions
// keep theirs.
class Tracer {
public:
    explicit Tracer(Output &to) : out(to), known(cacheEntries) {}
    void write(uint32_t pc, uint32_t word, const std::string &effect);

    static constexpr size_t cacheEntries = 16384;

private:
    struct Entry {
        uint64_t key = ~uint64_t(0); // pc and word; never a real pair
        std::string text;
    };
    Output &out;
    std::vector<Entry> known;
};
