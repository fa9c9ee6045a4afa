// Runs a test file's tests over one program: each test on a fresh load of
// the program through the machine's one load path, its input given, its
// output captured, its expectations checked. No printing: the runner and
// the window show the results each in their way.
#pragma once

#include "Machine.h"
#include "ProgramFile.h"
#include "TestFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace grading {

// A program read and recognised once (assembly assembled for the test
// file's memory), loaded anew for each test.
struct Program {
    std::string name;  // as messages name it
    std::string error; // its first error when it cannot be read or assembled
    ProgramSource source;
};

// Reads the program at `path` (its bytes as given): assembly source when
// `assembly` or its name says so, as the runner reads it.
Program readProgram(const std::string &path, const std::string &name, bool assembly,
                    const TestFile &file);
// The same from the program's bytes (a window's editor holds them).
Program programFromBytes(const QByteArray &bytes, const std::string &name, bool assembly,
                         const TestFile &file);

// Loads the program into `machine` with the test file's memory size, as the
// runner would. Raises Exception with the message the runner prints after
// "tarnwick-run: " when it cannot be loaded.
void loadProgram(Machine &machine, const Program &program, const TestFile &file);

// What a test file names in a loaded program and cannot find there: a
// symbol it lacks, an address or a value that lies outside its memory.
std::vector<FileError> checkAgainst(const TestFile &file, const Machine &loaded,
                                    const std::string &programName);

// Sets the test's initial registers in a loaded machine (after a load or
// reset); the symbols were checked by checkAgainst.
void setInitialRegisters(Machine &machine, const Test &test);

enum class Verdict { Pass, Fail, Error };

// A test's output beyond this many bytes (standard output and error
// together) stops it: its results stay bounded.
constexpr size_t outputLimit = 4 << 20;

struct TestResult {
    std::string name;
    Verdict verdict = Verdict::Error;
    double points = 0, score = 0;
    bool hidden = false;
    // Fail: the first expectation that does not hold, as "WHAT: expected
    // X, actual Y". Error: the stop line ("stop: steps", "stop: error:
    // MESSAGE"), or the program's own error when it does not load.
    std::string difference;
    std::string stop;           // the stop line of the run, as the runner prints it
    std::string detail;         // after a run-time error: the runner's detail line's text
    std::string output, errors; // what the program wrote to fd 1 and fd 2 (at most outputLimit)
    uint64_t executed = 0;
};

struct ProgramResult {
    std::string program;
    std::string error;      // the program's first error when it scores 0 without running
    bool fileError = false; // that error is the test file's (a symbol the program lacks)
    std::vector<TestResult> tests;
    double score = 0, maxScore = 0;
    bool allPass() const;
};

// A program that scores 0 without running: every test an error with `error`.
ProgramResult scoredZero(const TestFile &file, const std::string &program,
                         const std::string &error);

// Every test of the file over the program, in the file's order.
ProgramResult runTests(const TestFile &file, const Program &program, uint64_t seed = 0);

// One test over the program, on a machine of its own.
TestResult runTest(const TestFile &file, const Test &test, const Program &program,
                   uint64_t seed = 0);

// "7", "7.5": points as the lines and the CSV write them.
std::string pointsText(double points);

} // namespace grading
