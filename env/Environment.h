// The environment a program talks to through ECALL and semihosting: its
// console, its heap, its exit. Served around the core, which only records
// that an ECALL or EBREAK ran. Standard C++ only.
#pragma once

#include "RiscV.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace env {

// Where the call number and its arguments are read from.
enum class Convention {
    Standard, // a7 = number, a0.. = arguments, a0 = result (RARS's and Linux's numbers)
    Venus,    // a0 = number, a1 = argument (CS61C's Venus)
    None,     // ECALL and EBREAK do nothing
};
std::optional<Convention> conventionNamed(std::string_view name); // "standard", "venus", "none"
const char *conventionName(Convention c);

// "1 byte", "4 bytes": sizes in the words of an error's detail.
std::string byteCount(uint64_t n);

// The program's terminal: output as it is written, input as it comes.
class Console {
public:
    virtual ~Console() = default;
    // The program's bytes for fd 1 (standard output) or 2 (standard error).
    virtual void write(int fd, std::string_view bytes) = 0;
    enum class Input {
        More, // at least one byte was appended
        End,  // there is no more input
        Wait, // none yet: the call is made again once some came
    };
    // Appends the next piece of input (a line, or what a pipe holds) to `into`.
    virtual Input read(std::string &into) = 0;
};

// What a call asks of the run.
struct Outcome {
    enum Kind {
        Continue,   // on to the next instruction
        Exit,       // the program ended with `status`
        Wait,       // input is needed first: run the call again once it came
        Breakpoint, // an EBREAK that is no semihosting call
    } kind = Continue;
    int32_t status = 0;
};

class Environment {
public:
    Convention convention = Convention::Standard;
    Console *console = nullptr; // none: output is dropped, input is at its end
    uint64_t seed = 0;          // of the random numbers (calls 40-42)

    // A new run of the loaded program: the heap from heapStart, the input
    // not yet read dropped, the random numbers from the seed, the
    // semihosting files closed.
    void restart(uint32_t heapStart);

    // The call whose instruction is at cpu.pc (and stays there). Memory the
    // call reads or writes is checked as the program's own loads and
    // stores are; a failing call throws Exception and leaves `detail`.
    Outcome ecall(RiscV &cpu);
    Outcome ebreak(RiscV &cpu);

    // For the last call that failed: what it was and why, for the student.
    std::string detail;

    uint32_t heapStart() const { return heapBase; }
    uint32_t heapBreak() const { return brk; }

    // Bytes the program has written to its console (fd 1 and 2) since the
    // run began; a history that goes back takes the later ones back.
    uint64_t outputWritten() const { return outputBytes; }

    // What a history keeps of the environment at a point of the run, and
    // gives back to go there again. Input read and the clock's readings
    // are kept in logs beside it (see keepLogs), so that running forward
    // again reads the same input and the same times.
    struct File {
        enum Kind { Free, In, Out, Err, Features } kind = Free;
        uint32_t position = 0;
    };
    struct State {
        uint64_t inputUsed = 0, inputReceived = 0, clockUsed = 0, outputBytes = 0;
        bool inputEnded = false;
        uint32_t brk = 0;
        uint64_t randomState = 0;
        int32_t lastErrno = 0;
        std::vector<File> files;
    };
    State state() const;
    void restore(const State &s);
    // Whether input read and clock readings are kept once used (a history
    // records), and the ones before `oldest` forgotten.
    void keepLogs(bool keep);
    void forgetBefore(const State &oldest);
    // While set, output is counted but not written: the run is being made
    // again up to a point it had reached.
    bool replaying = false;

private:
    Outcome standardCall(RiscV &cpu, uint32_t number);
    Outcome venusCall(RiscV &cpu, uint32_t number);
    Outcome semihosting(RiscV &cpu);

    [[noreturn]] void fail(const std::string &message, const std::string &why);
    // The checked views of memory: [address, address + n) inside memory
    // and, for `writable`, outside the text segment (loads from it fault in
    // the core too, so both do).
    char *bytes(const RiscV &cpu, uint32_t address, uint32_t n, const char *what);
    std::string_view string(const RiscV &cpu, uint32_t address, const char *what);

    // Input: the bytes come in pieces; `pending` holds what was not used.
    enum class Have { Enough, End, Wait };
    // A whole line, or `limit` bytes of one, or what is left at the end.
    Have needLine(size_t limit);
    Have needBytes(); // at least one byte
    void output(int fd, std::string_view bytes);

    Outcome readInteger(RiscV &cpu);
    Outcome readString(RiscV &cpu, uint32_t buffer, int32_t length);
    Outcome readCharacter(RiscV &cpu);
    // The bytes given (0 at the end of input), none while input is awaited.
    std::optional<uint32_t> readInto(RiscV &cpu, uint32_t buffer, uint32_t count);
    uint32_t heapLimit(const RiscV &cpu) const;
    bool setBreak(const RiscV &cpu, uint64_t to);
    Outcome sbrk(RiscV &cpu, uint32_t amount);
    uint32_t random();

    std::string current; // the call being served, for `detail`

    // Input: `input` holds the bytes from offset inputBase on, in the
    // pieces they came in (`pieces`: where each ends). The run has received
    // them up to inputReceived and used them up to inputUsed; without
    // keepLogs, used bytes are dropped at once.
    std::string input;
    uint64_t inputBase = 0, inputUsed = 0, inputReceived = 0;
    std::vector<uint64_t> pieces;
    bool inputLogEnded = false; // the console said its input ended
    bool inputEnded = false;    // this run has met that end
    bool keep = false;
    std::string_view pendingInput() const;
    void consume(size_t n);
    void forget(uint64_t inputFrom, uint64_t clockFrom);

    uint32_t heapBase = 0, brk = 0;
    uint64_t randomState = 0;
    uint64_t outputBytes = 0;

    // Semihosting's open files: the console's three streams and the
    // feature bytes; index + 1 is the handle.
    std::vector<File> files;
    int32_t lastErrno = 0;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    // The clock's readings, so that a run made again reads the same times.
    std::vector<uint64_t> clockReadings;
    uint64_t clockBase = 0, clockUsed = 0;
    template <typename Read> uint64_t clock(Read read);
    Outcome semihostingOperation(RiscV &cpu, uint32_t op, uint32_t param);
    File *file(uint32_t handle);
};

} // namespace env
