#include "Environment.h"

#include "Exception.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace env {

namespace {

constexpr int a0 = 10, a1 = 11, a2 = 12, a7 = 17, sp = 2;

std::string format(const char *pattern, auto... values) {
    char text[256];
    const int n = std::snprintf(text, sizeof text, pattern, values...);
    return std::string(text, size_t(std::clamp(n, 0, int(sizeof text) - 1)));
}

const char *standardName(uint32_t n) {
    switch (n) {
    case 1: return "print integer";
    case 4: return "print string";
    case 5: return "read integer";
    case 8: return "read string";
    case 9: return "sbrk";
    case 10: return "exit";
    case 11: return "print character";
    case 12: return "read character";
    case 34: return "print hexadecimal";
    case 35: return "print binary";
    case 36: return "print unsigned";
    case 40: return "set seed";
    case 41: return "random integer";
    case 42: return "random integer below a bound";
    case 57: return "close";
    case 63: return "read";
    case 64: return "write";
    case 93: return "exit";
    case 94: return "exit_group";
    case 214: return "brk";
    default: return nullptr;
    }
}

const char *venusName(uint32_t n) {
    switch (n) {
    case 1: return "print integer";
    case 4: return "print string";
    case 9: return "sbrk";
    case 10: return "exit";
    case 11: return "print character";
    case 17: return "exit with a1";
    case 34: return "print hexadecimal";
    default: return nullptr;
    }
}

const char *semihostingName(uint32_t op) {
    switch (op) {
    case 0x01: return "SYS_OPEN";
    case 0x02: return "SYS_CLOSE";
    case 0x03: return "SYS_WRITEC";
    case 0x04: return "SYS_WRITE0";
    case 0x05: return "SYS_WRITE";
    case 0x06: return "SYS_READ";
    case 0x07: return "SYS_READC";
    case 0x08: return "SYS_ISERROR";
    case 0x09: return "SYS_ISTTY";
    case 0x0A: return "SYS_SEEK";
    case 0x0C: return "SYS_FLEN";
    case 0x0D: return "SYS_TMPNAM";
    case 0x0E: return "SYS_REMOVE";
    case 0x0F: return "SYS_RENAME";
    case 0x10: return "SYS_CLOCK";
    case 0x11: return "SYS_TIME";
    case 0x12: return "SYS_SYSTEM";
    case 0x13: return "SYS_ERRNO";
    case 0x15: return "SYS_GET_CMDLINE";
    case 0x16: return "SYS_HEAPINFO";
    case 0x18: return "SYS_EXIT";
    case 0x20: return "SYS_EXIT_EXTENDED";
    case 0x30: return "SYS_ELAPSED";
    case 0x31: return "SYS_TICKFREQ";
    default: return nullptr;
    }
}

uint32_t loadWord(const char *p) {
    const auto *b = reinterpret_cast<const unsigned char *>(p);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void storeWord(char *p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = char(v >> (8 * i));
}

// The semihosting sequence around an EBREAK.
constexpr uint32_t semihostingEntry = 0x01F01013; // slli x0, x0, 0x1f
constexpr uint32_t semihostingExit = 0x40705013;  // srai x0, x0, 7
constexpr uint32_t applicationExit = 0x20026;     // ADP_Stopped_ApplicationExit
// "SHFB" and the features: SYS_EXIT_EXTENDED, and stdout/stderr through ":tt".
constexpr char featureBytes[] = {'S', 'H', 'F', 'B', 0x03};
constexpr size_t maxOpenFiles = 64;
constexpr int32_t ebadf = 9, eacces = 13, emfile = 24, espipe = 29;

// A line of read integer is at most this long; longer is no integer.
constexpr size_t maxIntegerLine = 4096;

std::string printable(std::string_view s) {
    std::string out;
    for (char c : s.substr(0, 40))
        out += (c >= 0x20 && c < 0x7F) ? c : '?';
    if (s.size() > 40) out += "...";
    return out;
}

} // namespace

std::optional<Convention> conventionNamed(std::string_view name) {
    if (name == "standard") return Convention::Standard;
    if (name == "venus") return Convention::Venus;
    if (name == "none") return Convention::None;
    return std::nullopt;
}

const char *conventionName(Convention c) {
    switch (c) {
    case Convention::Standard: return "standard";
    case Convention::Venus: return "venus";
    case Convention::None: return "none";
    }
    return "standard";
}

std::string byteCount(uint64_t n) {
    return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

void Environment::restart(uint32_t start) {
    heapBase = brk = start;
    input.clear();
    pieces.clear();
    inputBase = inputUsed = inputReceived = 0;
    inputLogEnded = inputEnded = false;
    clockReadings.clear();
    clockBase = clockUsed = 0;
    outputBytes = 0;
    randomState = seed;
    files.clear();
    lastErrno = 0;
    detail.clear();
    started = std::chrono::steady_clock::now();
}

void Environment::fail(const std::string &message, const std::string &why) {
    detail = current + ": " + why;
    throw Exception(message);
}

char *Environment::bytes(const RiscV &cpu, uint32_t address, uint32_t n, const char *what) {
    if (n == 0) return cpu.memory;
    if (uint64_t(address) + n > cpu.memorySize)
        fail("Segmentation fault",
             format("%s: %s at %08" PRIX32 ", outside memory of size %08" PRIX32, what,
                    byteCount(n).c_str(), address, cpu.memorySize));
    if (address < cpu.textEnd && address + n > cpu.textStart)
        fail("Access to .text segment",
             format("%s: %s at %08" PRIX32 ", inside the text segment %08" PRIX32 "-%08" PRIX32,
                    what, byteCount(n).c_str(), address, cpu.textStart, cpu.textEnd));
    return cpu.memory + address;
}

std::string_view Environment::string(const RiscV &cpu, uint32_t address, const char *what) {
    if (address >= cpu.memorySize)
        fail("Segmentation fault", format("%s at %08" PRIX32 ", outside memory of size %08" PRIX32,
                                          what, address, cpu.memorySize));
    const char *start = cpu.memory + address;
    const void *nul = std::memchr(start, 0, cpu.memorySize - address);
    if (nul == nullptr)
        fail("Segmentation fault",
             format("%s at %08" PRIX32 " has no NUL before the end of memory of size %08" PRIX32,
                    what, address, cpu.memorySize));
    const auto length = uint32_t(static_cast<const char *>(nul) - start);
    bytes(cpu, address, length + 1, what);
    return {start, length};
}

void Environment::output(int fd, std::string_view text) {
    outputBytes += text.size();
    if (console != nullptr && !text.empty() && !replaying) console->write(fd, text);
}

std::string_view Environment::pendingInput() const {
    return std::string_view(input).substr(size_t(inputUsed - inputBase),
                                          size_t(inputReceived - inputUsed));
}

void Environment::consume(size_t n) {
    inputUsed += n;
    if (!keep) forget(inputUsed, clockUsed);
}

Environment::Have Environment::needLine(size_t limit) {
    for (;;) {
        const std::string_view pending = pendingInput();
        if (pending.find('\n') != std::string::npos || pending.size() >= limit) return Have::Enough;
        if (inputEnded) return pending.empty() ? Have::End : Have::Enough;
        // Input that came before, in the pieces it came in: a run made
        // again sees what the first saw.
        if (inputReceived < inputBase + input.size()) {
            inputReceived = *std::upper_bound(pieces.begin(), pieces.end(), inputReceived);
            continue;
        }
        if (inputLogEnded || console == nullptr) {
            inputLogEnded = inputEnded = true;
            continue;
        }
        const size_t before = input.size();
        switch (console->read(input)) {
        case Console::Input::More:
            if (input.size() == before)
                inputLogEnded = true; // a console that gave nothing
            else
                pieces.push_back(inputBase + input.size());
            break;
        case Console::Input::End: inputLogEnded = true; break;
        case Console::Input::Wait: return Have::Wait;
        }
    }
}

template <typename Read> uint64_t Environment::clock(Read read) {
    if (clockUsed - clockBase < clockReadings.size())
        return clockReadings[size_t(clockUsed++ - clockBase)];
    const uint64_t value = read();
    if (keep) {
        clockReadings.push_back(value);
        ++clockUsed;
    } else {
        clockBase = ++clockUsed;
    }
    return value;
}

Environment::State Environment::state() const {
    return {inputUsed, inputReceived, clockUsed, outputBytes, inputEnded,
            brk,       randomState,   lastErrno, files};
}

void Environment::restore(const State &s) {
    inputUsed = s.inputUsed;
    inputReceived = s.inputReceived;
    clockUsed = s.clockUsed;
    outputBytes = s.outputBytes;
    inputEnded = s.inputEnded;
    brk = s.brk;
    randomState = s.randomState;
    lastErrno = s.lastErrno;
    files = s.files;
}

void Environment::keepLogs(bool on) {
    keep = on;
    if (!keep) forget(inputUsed, clockUsed);
}

void Environment::forgetBefore(const State &oldest) {
    forget(oldest.inputUsed, oldest.clockUsed);
}

void Environment::forget(uint64_t inputFrom, uint64_t clockFrom) {
    if (inputFrom > inputBase) {
        input.erase(0, size_t(inputFrom - inputBase));
        inputBase = inputFrom;
        pieces.erase(pieces.begin(), std::upper_bound(pieces.begin(), pieces.end(), inputBase));
    }
    if (clockFrom > clockBase) {
        clockReadings.erase(clockReadings.begin(),
                            clockReadings.begin() + ptrdiff_t(clockFrom - clockBase));
        clockBase = clockFrom;
    }
}

Environment::Have Environment::needBytes() {
    return needLine(1);
}

Outcome Environment::ecall(RiscV &cpu) {
    detail.clear();
    if (convention == Convention::Venus) {
        const uint32_t number = cpu.getRegister(a0);
        const char *name = venusName(number);
        current = format("ecall at %08" PRIX32 " (a0 = %" PRIu32 ", %s)", cpu.pc, number,
                         name ? name : "unknown");
        return venusCall(cpu, number);
    }
    const uint32_t number = cpu.getRegister(a7);
    const char *name = standardName(number);
    current = format("ecall at %08" PRIX32 " (a7 = %" PRIu32 ", %s)", cpu.pc, number,
                     name ? name : "unknown");
    return standardCall(cpu, number);
}

Outcome Environment::readInteger(RiscV &cpu) {
    switch (needLine(maxIntegerLine)) {
    case Have::Wait: return {Outcome::Wait};
    case Have::End: fail("Read integer: end of input", "no input was left to read");
    case Have::Enough: break;
    }
    const std::string_view pending = pendingInput();
    const size_t newline = pending.find('\n');
    const size_t used = newline == std::string::npos ? pending.size() : newline + 1;
    std::string_view line(pending.data(), used);
    const std::string shown = printable(line.substr(0, line.find_last_not_of("\r\n") + 1));
    while (!line.empty() && std::strchr(" \t\r\n", line.back()))
        line.remove_suffix(1);
    while (!line.empty() && std::strchr(" \t", line.front()))
        line.remove_prefix(1);
    bool negative = false;
    if (!line.empty() && (line.front() == '-' || line.front() == '+')) {
        negative = line.front() == '-';
        line.remove_prefix(1);
    }
    int64_t value = 0;
    bool valid = !line.empty();
    for (char c : line) {
        if (c < '0' || c > '9' || value > 0x80000000LL) {
            valid = false;
            break;
        }
        value = value * 10 + (c - '0');
    }
    if (negative) value = -value;
    if (!valid || value > INT32_MAX || value < INT32_MIN)
        fail("Read integer: '" + shown + "' is not a 32-bit decimal integer",
             "the line read was '" + shown + "'");
    consume(used);
    cpu.setRegister(a0, uint32_t(int32_t(value)));
    return {};
}

Outcome Environment::readString(RiscV &cpu, uint32_t buffer, int32_t length) {
    if (length <= 0) return {};
    char *to = bytes(cpu, buffer, uint32_t(length), "buffer");
    const size_t most = size_t(length) - 1;
    size_t used = 0;
    if (most > 0) {
        if (needLine(most) == Have::Wait) return {Outcome::Wait};
        const std::string_view pending = pendingInput();
        const size_t newline = pending.find('\n');
        used = std::min(most, newline == std::string::npos ? pending.size() : newline + 1);
    }
    cpu.noteWritten(buffer, uint32_t(used + 1));
    std::memcpy(to, pendingInput().data(), used);
    to[used] = 0;
    consume(used);
    return {};
}

Outcome Environment::readCharacter(RiscV &cpu) {
    switch (needBytes()) {
    case Have::Wait: return {Outcome::Wait};
    case Have::End: cpu.setRegister(a0, 0xFFFFFFFFu); return {};
    case Have::Enough: break;
    }
    cpu.setRegister(a0, uint8_t(pendingInput()[0]));
    consume(1);
    return {};
}

std::optional<uint32_t> Environment::readInto(RiscV &cpu, uint32_t buffer, uint32_t count) {
    char *to = bytes(cpu, buffer, count, "buffer");
    if (count == 0) return 0;
    switch (needBytes()) {
    case Have::Wait: return std::nullopt;
    case Have::End: return 0;
    case Have::Enough: break;
    }
    const std::string_view pending = pendingInput();
    const auto n = uint32_t(std::min<size_t>(count, pending.size()));
    cpu.noteWritten(buffer, n);
    std::memcpy(to, pending.data(), n);
    consume(n);
    return n;
}

// The heap may not reach the stack when the stack lies above it.
uint32_t Environment::heapLimit(const RiscV &cpu) const {
    const uint32_t stack = cpu.getRegister(sp);
    return stack > heapBase && stack <= cpu.memorySize ? stack : cpu.memorySize;
}

bool Environment::setBreak(const RiscV &cpu, uint64_t to) {
    if (to < heapBase || to > heapLimit(cpu)) return false;
    brk = uint32_t(to);
    return true;
}

uint32_t Environment::random() {
    // splitmix64: the same numbers for the same seed on every host.
    uint64_t z = (randomState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return uint32_t((z ^ (z >> 31)) >> 32);
}

Outcome Environment::sbrk(RiscV &cpu, uint32_t amount) {
    if (int32_t(amount) < 0)
        fail("sbrk: a negative amount (" + std::to_string(int32_t(amount)) + ")",
             "the heap only grows through sbrk");
    // Word-aligned blocks, as RARS gives them.
    const uint32_t old = (brk + 3) & ~3u;
    if (!setBreak(cpu, uint64_t(old) + ((uint64_t(amount) + 3) & ~uint64_t(3))))
        fail("Out of heap memory: sbrk of " + std::to_string(amount) + " bytes",
             format("break %08" PRIX32 ", stack pointer %08" PRIX32 ", memory size %08" PRIX32, brk,
                    cpu.getRegister(sp), cpu.memorySize));
    cpu.setRegister(a0, old);
    return {};
}

Outcome Environment::standardCall(RiscV &cpu, uint32_t number) {
    const uint32_t arg0 = cpu.getRegister(a0), arg1 = cpu.getRegister(a1),
                   arg2 = cpu.getRegister(a2);
    switch (number) {
    case 1: output(1, std::to_string(int32_t(arg0))); return {};
    case 4: output(1, string(cpu, arg0, "string")); return {};
    case 5: return readInteger(cpu);
    case 8: return readString(cpu, arg0, int32_t(arg1));
    case 9: return sbrk(cpu, arg0);
    case 10: return {Outcome::Exit, 0};
    case 11: output(1, std::string(1, char(arg0))); return {};
    case 12: return readCharacter(cpu);
    case 34: output(1, format("0x%08" PRIx32, arg0)); return {};
    case 35: {
        std::string bits(32, '0');
        for (int i = 0; i < 32; ++i)
            if (arg0 >> (31 - i) & 1) bits[size_t(i)] = '1';
        output(1, bits);
        return {};
    }
    case 36: output(1, std::to_string(arg0)); return {};
    case 40: randomState = arg1; return {};
    case 41: cpu.setRegister(a0, random()); return {};
    case 42:
        if (int32_t(arg1) <= 0)
            fail("Random integer below a bound: the bound in a1 must be positive",
                 "a1 = " + std::to_string(int32_t(arg1)));
        cpu.setRegister(a0, uint32_t(uint64_t(random()) * arg1 >> 32));
        return {};
    case 57: cpu.setRegister(a0, arg0 <= 2 ? 0 : uint32_t(-ebadf)); return {};
    case 63: {
        if (arg0 != 0) {
            cpu.setRegister(a0, uint32_t(-ebadf));
            return {};
        }
        const std::optional<uint32_t> n = readInto(cpu, arg1, arg2);
        if (!n) return {Outcome::Wait};
        cpu.setRegister(a0, *n);
        return {};
    }
    case 64:
        if (arg0 != 1 && arg0 != 2) {
            cpu.setRegister(a0, uint32_t(-ebadf));
            return {};
        }
        output(int(arg0), std::string_view(bytes(cpu, arg1, arg2, "buffer"), arg2));
        cpu.setRegister(a0, arg2);
        return {};
    case 93:
    case 94: return {Outcome::Exit, int32_t(arg0)};
    case 214:
        if (arg0 != 0) setBreak(cpu, arg0);
        cpu.setRegister(a0, brk);
        return {};
    default: {
        std::string message = format("Unknown environment call %" PRIu32 " in a7 at PC %08" PRIX32
                                     ": the conventions are standard (number in a7), Venus "
                                     "(number in a0) and none",
                                     number, cpu.pc);
        if (venusName(arg0) != nullptr)
            message += format("; a0 = %" PRIu32 " is a Venus call: try the Venus convention", arg0);
        fail(message, "no call has this number in the standard convention");
    }
    }
}

Outcome Environment::venusCall(RiscV &cpu, uint32_t number) {
    const uint32_t arg = cpu.getRegister(a1);
    switch (number) {
    case 1: output(1, std::to_string(int32_t(arg))); return {};
    case 4: output(1, string(cpu, arg, "string")); return {};
    case 9: return sbrk(cpu, arg);
    case 10: return {Outcome::Exit, 0};
    case 11: output(1, std::string(1, char(arg))); return {};
    case 17: return {Outcome::Exit, int32_t(arg)};
    case 34: output(1, format("0x%08" PRIx32, arg)); return {};
    default:
        fail(format("Unknown environment call %" PRIu32 " in a0 at PC %08" PRIX32
                    ": the Venus convention serves 1, 4, 9, 10, 11, 17 and 34; the standard "
                    "convention reads the number from a7",
                    number, cpu.pc),
             "no call has this number in the Venus convention");
    }
}

Outcome Environment::ebreak(RiscV &cpu) {
    detail.clear();
    const uint32_t at = cpu.pc;
    const bool sequence = at >= cpu.textStart + 4 && uint64_t(at) + 8 <= cpu.textEnd &&
                          uint64_t(at) + 8 <= cpu.memorySize &&
                          loadWord(cpu.memory + at - 4) == semihostingEntry &&
                          loadWord(cpu.memory + at + 4) == semihostingExit;
    if (!sequence) return {Outcome::Breakpoint};
    return semihosting(cpu);
}

Environment::File *Environment::file(uint32_t handle) {
    if (handle == 0 || handle > files.size() || files[handle - 1].kind == File::Free)
        return nullptr;
    return &files[handle - 1];
}

Outcome Environment::semihosting(RiscV &cpu) {
    const uint32_t op = cpu.getRegister(a0), param = cpu.getRegister(a1);
    const char *name = semihostingName(op);
    current = format("semihosting call at %08" PRIX32 " (a0 = 0x%02" PRIX32 ", %s)", cpu.pc, op,
                     name ? name : "unknown");
    return semihostingOperation(cpu, op, param);
}

Outcome Environment::semihostingOperation(RiscV &cpu, uint32_t op, uint32_t param) {
    // The parameter block's fields are words at a1.
    auto field = [&](uint32_t i) {
        return loadWord(bytes(cpu, param + 4 * i, 4, "parameter block"));
    };
    auto result = [&](int32_t value, int32_t error = 0) {
        if (error != 0) lastErrno = error;
        cpu.setRegister(a0, uint32_t(value));
        return Outcome{};
    };
    switch (op) {
    case 0x01: { // SYS_OPEN
        const uint32_t nameAt = field(0), mode = field(1), length = field(2);
        const std::string_view fileName(bytes(cpu, nameAt, length, "file name"), length);
        File opened;
        if (fileName == ":tt")
            opened.kind = mode < 4 ? File::In : mode < 8 ? File::Out : File::Err;
        else if (fileName == ":semihosting-features" && mode < 4)
            opened.kind = File::Features;
        else
            return result(-1, eacces); // host files are never opened
        auto slot = std::find_if(files.begin(), files.end(),
                                 [](const File &f) { return f.kind == File::Free; });
        if (slot == files.end()) {
            if (files.size() >= maxOpenFiles) return result(-1, emfile);
            slot = files.insert(files.end(), File{});
        }
        *slot = opened;
        return result(int32_t(slot - files.begin()) + 1);
    }
    case 0x02: { // SYS_CLOSE
        File *f = file(field(0));
        if (f == nullptr) return result(-1, ebadf);
        f->kind = File::Free;
        return result(0);
    }
    case 0x03: output(1, std::string_view(bytes(cpu, param, 1, "character"), 1)); return {};
    case 0x04: output(1, string(cpu, param, "string")); return {};
    case 0x05: { // SYS_WRITE: the count of bytes not written
        const uint32_t handle = field(0), from = field(1), count = field(2);
        const File *f = file(handle);
        if (f == nullptr || (f->kind != File::Out && f->kind != File::Err))
            return result(int32_t(count), ebadf);
        output(f->kind == File::Err ? 2 : 1,
               std::string_view(bytes(cpu, from, count, "buffer"), count));
        return result(0);
    }
    case 0x06: { // SYS_READ: the count of bytes not read
        const uint32_t handle = field(0), to = field(1), count = field(2);
        File *f = file(handle);
        if (f == nullptr || (f->kind != File::In && f->kind != File::Features))
            return result(int32_t(count), ebadf);
        char *into = bytes(cpu, to, count, "buffer");
        if (f->kind == File::Features) {
            const uint32_t left =
                f->position < sizeof featureBytes ? uint32_t(sizeof featureBytes) - f->position : 0;
            const uint32_t n = std::min(count, left);
            cpu.noteWritten(to, n);
            std::memcpy(into, featureBytes + f->position, n);
            f->position += n;
            return result(int32_t(count - n));
        }
        const std::optional<uint32_t> n = readInto(cpu, to, count);
        if (!n) return {Outcome::Wait};
        return result(int32_t(count - *n));
    }
    case 0x07: // SYS_READC
        switch (needBytes()) {
        case Have::Wait: return {Outcome::Wait};
        case Have::End: return result(-1);
        case Have::Enough: break;
        }
        cpu.setRegister(a0, uint8_t(pendingInput()[0]));
        consume(1);
        return {};
    case 0x08: return result(int32_t(field(0)) < 0 ? 1 : 0); // SYS_ISERROR
    case 0x09: {                                             // SYS_ISTTY
        const File *f = file(field(0));
        if (f == nullptr) return result(-1, ebadf);
        return result(f->kind == File::Features ? 0 : 1);
    }
    case 0x0A: { // SYS_SEEK
        const uint32_t handle = field(0), position = field(1);
        File *f = file(handle);
        if (f == nullptr) return result(-1, ebadf);
        if (f->kind != File::Features) return result(-1, espipe);
        f->position = position;
        return result(0);
    }
    case 0x0C: { // SYS_FLEN
        const File *f = file(field(0));
        if (f == nullptr) return result(-1, ebadf);
        return result(f->kind == File::Features ? int32_t(sizeof featureBytes) : 0);
    }
    case 0x0D: // SYS_TMPNAM, SYS_REMOVE, SYS_RENAME, SYS_SYSTEM: no host files
    case 0x0E:
    case 0x0F:
    case 0x12: return result(-1, eacces);
    case 0x10: // SYS_CLOCK: centiseconds since the run began
        return result(int32_t(clock([&] {
            const auto since = std::chrono::steady_clock::now() - started;
            return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(since).count() /
                            10);
        })));
    case 0x11:
        return result(int32_t(clock([] { return uint64_t(std::time(nullptr)); }))); // SYS_TIME
    case 0x13: return result(lastErrno);                                            // SYS_ERRNO
    case 0x15: { // SYS_GET_CMDLINE: an empty one
        const uint32_t to = field(0), size = field(1);
        if (size == 0) return result(-1);
        char *line = bytes(cpu, to, 1, "command line buffer");
        char *length = bytes(cpu, param + 4, 4, "parameter block");
        cpu.noteWritten(to, 1);
        cpu.noteWritten(param + 4, 4);
        line[0] = 0;
        storeWord(length, 0);
        return result(0);
    }
    case 0x16: { // SYS_HEAPINFO: a1 points to the address of four words
        const uint32_t block = field(0);
        char *to = bytes(cpu, block, 16, "heap information block");
        const uint32_t limit = heapLimit(cpu);
        cpu.noteWritten(block, 16);
        storeWord(to, heapBase);
        storeWord(to + 4, limit);
        storeWord(to + 8, limit);
        storeWord(to + 12, brk);
        return {};
    }
    case 0x18: return {Outcome::Exit, param == applicationExit ? 0 : 1}; // SYS_EXIT
    case 0x20: {                                                         // SYS_EXIT_EXTENDED
        const uint32_t reason = field(0), code = field(1);
        return {Outcome::Exit, reason == applicationExit ? int32_t(code) : 1};
    }
    case 0x30: { // SYS_ELAPSED: microseconds, as two words
        char *to = bytes(cpu, param, 8, "parameter block");
        const uint64_t ticks = clock([&] {
            const auto since = std::chrono::steady_clock::now() - started;
            return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
        });
        cpu.noteWritten(param, 8);
        storeWord(to, uint32_t(ticks));
        storeWord(to + 4, uint32_t(ticks >> 32));
        return result(0);
    }
    case 0x31: return result(1000000); // SYS_TICKFREQ
    default:
        fail(format("Unknown semihosting operation 0x%02" PRIX32 " in a0 at PC %08" PRIX32, op,
                    cpu.pc),
             "no semihosting operation has this number");
    }
}

} // namespace env
