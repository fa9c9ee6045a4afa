// The results of tests as texts: the runner's lines, Gradescope's JSON and
// a class's CSV. Stable formats, described in the README and the guide.
#pragma once

#include "Grader.h"

#include <string>

namespace grading {

// "pass NAME", "fail NAME: WHAT: expected X, actual Y", "error NAME: STOP"
// (a stop line, or the program's error), without a line end.
std::string testLine(const TestResult &t);

// "X/Y".
std::string scoreText(const ProgramResult &r);

// Gradescope's results.json for one program: the total `score`, an
// `output`, and `tests` with `name`, `score`, `max_score`, `status`,
// `output` and `visibility`. A hidden test is shown after the grades are
// published, as passed or failed, without its expected values.
std::string resultsJson(const ProgramResult &r);

// The class summary: a header (program, score, max_score, each test's name,
// error), then one row per program. Quoted as RFC 4180 has it, lines ended by LF.
std::string csvHeader(const TestFile &file);
std::string csvRow(const ProgramResult &r);

} // namespace grading
