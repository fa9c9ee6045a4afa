// The runner's standard output and trace file, written in whole lines, and
// the signals that end the runner.
//
// A write to a pipe of at most PIPE_BUF bytes is all or nothing, so the
// lines go to a pipe in chunks of at most that size: whatever stops the
// output, a reader sees it end on a whole line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class Machine;

class Output {
public:
    explicit Output(int fd);
    ~Output();
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;

    // Text that ends a line, or part of one: end the line with '\n' and
    // call endLine(), which writes once enough has gathered.
    void append(std::string_view text) { buffer.append(text); }
    void endLine() {
        if (buffer.size() >= threshold) flushLines();
    }
    void line(std::string_view text) {
        append(text);
        endLine();
    }
    // Writes everything gathered; false once a write has failed.
    bool flush();

    // Whether the output goes to a terminal.
    bool terminal() const { return isTerminal; }

    // errno of the first failed write; 0 when none failed.
    int error() const { return failure; }
    // The output was given up after an interrupt, as nothing read it.
    bool abandoned() const { return gaveUp; }
    // Called once a write fails, so that a run with no one to report to ends.
    void (*onFailure)() = nullptr;

private:
    void flushLines();
    bool writeAll(const char *data, size_t size);

    int fd;
    std::string buffer;
    size_t threshold;  // gather this much before writing
    size_t chunkLimit; // the largest single write: PIPE_BUF on a pipe
    int failure = 0;
    bool gaveUp = false;
    bool isTerminal = false;
};

// From the start: SIGINT, SIGTERM and SIGHUP end the runner with status 130
// (while it reads or loads, at once); SIGPIPE becomes a write error.
void catchSignals();
// From here on a signal asks the machine to stop between two instructions;
// a second signal, or a second after the first in which no output could be
// written, gives the output up. (The handler of that second's alarm comes
// with the run: a sign that the run has begun.)
void interruptRuns(Machine &machine);
// The interrupt of the machine, for a failed write.
void stopRun();
