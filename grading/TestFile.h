// A teacher's test file: TOML, one [[test]] table per test, read and checked
// whole before any test runs. The runner and the window read it here.
#pragma once

#include "Environment.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace grading {

// What a test file says, where it says it: every mistake names the file and
// the line, and so does a symbol that a program turns out to lack.
struct FileError {
    std::string file;
    int64_t line = 0; // 1-based; 0 when the mistake is the file's as a whole
    std::string message;
    int64_t column = 0;       // orders mistakes on one line
    std::string text() const; // "FILE:LINE: message"
};

// A value as the file gives it: an integer, or a text (a string in memory,
// a symbol's address in a register).
struct Value {
    bool isText = false;
    int64_t number = 0;
    std::string text;
};

struct RegisterValue {
    int reg = 0;      // x0 to x31
    std::string name; // as written
    Value value;
    int64_t line = 0, column = 0;
};

struct MemoryValue {
    std::string where; // a symbol, or hex as written
    Value value;       // an integer: a 32-bit word; a text: a NUL-terminated string
    int64_t line = 0, column = 0;
};

enum class OutputMatch { Exact, Trim, Regex };

struct Test {
    std::string name;
    int64_t line = 0; // of its [[test]]
    double points = 1;
    std::string input;
    std::optional<std::string> output;
    OutputMatch outputMatch = OutputMatch::Exact;
    std::optional<int64_t> exit;
    std::vector<RegisterValue> registers, initialRegisters;
    std::vector<MemoryValue> memory;
    std::optional<uint64_t> steps;
    bool hidden = false;
};

// With no `steps` anywhere, a test stops after this many instructions: a
// program that never ends must not hold a class's grading up.
constexpr uint64_t defaultSteps = 10'000'000;

struct TestFile {
    std::string name; // as messages name it
    env::Convention ecalls = env::Convention::Standard;
    std::optional<uint64_t> steps;
    std::optional<int32_t> memorySize; // none: as the runner without --mem-size
    std::vector<Test> tests;

    double maxScore() const;
    uint64_t stepsOf(const Test &test) const {
        return test.steps.value_or(steps.value_or(defaultSteps));
    }
};

struct ReadResult {
    TestFile file;
    std::vector<FileError> errors; // every mistake, in the file's order; none: the file is good
    bool ok() const { return errors.empty(); }
};

// A test file larger than this is refused rather than read.
constexpr int64_t maxTestFileSize = 16 << 20;

// Checks the text of a test file named `name` in messages.
ReadResult parseTestFile(std::string_view text, const std::string &name);
// Reads the file at `path` (its bytes as given) and checks it.
ReadResult readTestFile(const std::string &path, const std::string &name);

// The test file that sits beside a program: the same base name with
// ".tests.toml" (sum.s, sum.elf: sum.tests.toml).
std::string testFileBeside(const std::string &programPath);

// The register x0 to x31 named by an ABI name, "fp" or "xN"; none for another text.
std::optional<int> registerNamed(std::string_view name);

} // namespace grading
