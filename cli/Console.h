// The program's console in the runner: its output to standard output and
// standard error as it is written, its input from standard input.
#pragma once

#include "Environment.h"
#include "Output.h"

#include <string>

class Machine;

class StreamConsole : public env::Console {
public:
    // Fd 1 and fd 2 of the program; `owner` says whether a signal asked
    // its run to stop.
    StreamConsole(Output &standardOut, Output &standardErr, int input, const Machine &owner)
        : out(standardOut), err(standardErr), inputFd(input), machine(owner) {}

    void write(int fd, std::string_view bytes) override;
    Input read(std::string &into) override;

    // Whether the last byte written to standard output ended a line (or
    // nothing was written), so the runner's own lines there start on one.
    bool atLineStart() const { return lineStart; }

private:
    Output &out, &err;
    int inputFd;
    const Machine &machine;
    bool lineStart = true;
};
