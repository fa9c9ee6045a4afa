// The runner's --test: a test file over one program or a whole class, on
// several cores, with the lines on standard output and the results files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace grading {

struct ClassSettings {
    struct File {
        std::string path; // bytes, as given
        std::string name; // as messages name it
    };
    File tests;
    std::vector<File> programs;
    bool assembly = false; // every program is assembly source (--asm)
    bool verbose = false;  // several programs: each test's line too
    unsigned jobs = 0;     // 0: every core
    uint64_t seed = 0;
    std::optional<File> results;
};

// Exit status 0 when every test passed, 1 when one did not, 2 for a test
// file with a mistake (its every mistake on standard error, nothing run) or
// results that cannot be written.
int gradeClass(const ClassSettings &settings);

// With several programs (or --results naming a folder), where each
// program's results go: its path relative to the folder all the programs
// share, with ".json" added (submissions/alice.s: alice.s.json).
std::vector<std::string> resultsNames(const std::vector<std::string> &programPaths);

} // namespace grading
