// The runner's run loop: the window's block loop with an unbounded block, and
// the stops, the trace and the interrupt that only the runner has.
#pragma once

#include "Machine.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

enum class Stop { RunTo, Steps, Error, Exit, Interrupted };

struct RunSettings {
    std::optional<uint64_t> steps;
    std::vector<uint32_t> runTo; // stop before any of these
    bool quiet = false;
    bool ecallExit = false;
    std::FILE *trace = nullptr; // one line per executed instruction, when set
};

struct Outcome {
    Stop stop = Stop::Steps;
    std::string error;    // Stop::Error: the message as the simulator raised it
    uint32_t address = 0; // Stop::RunTo: the address reached
    int32_t exitCode = 0; // Stop::Exit: a0
    uint64_t executed = 0;
};

// SIGINT and SIGTERM end a run between two instructions.
void catchInterrupts(Machine &machine);

Outcome run(Machine &machine, const RunSettings &settings);

// The trace line of one instruction, as --trace writes it: pc, word, the
// disassembly and the effect, separated by tabs (see the README).
std::string traceLine(uint32_t pc, uint32_t word, const std::string &effect);

// Writes trace lines to a file, each instruction's text made once.
class Tracer {
public:
    explicit Tracer(std::FILE *to) : file(to) {}
    void write(uint32_t pc, uint32_t word, const std::string &effect);

private:
    std::FILE *file;
    std::unordered_map<uint64_t, std::string> known;
};
