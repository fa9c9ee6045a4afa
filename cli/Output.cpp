#include "Output.h"

#include "Machine.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

Machine *volatile running = nullptr; // the machine a signal interrupts
volatile std::sig_atomic_t interrupts = 0;
volatile std::sig_atomic_t giveUp = 0; // output that does not move is dropped

extern "C" void onSignal(int) {
    Machine *machine = running;
    if (!machine) {
        static const char text[] = "tarnwick-run: interrupted\n";
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text, sizeof text - 1);
        ::_exit(130);
    }
    machine->requestInterrupt();
    if (interrupts != 0)
        giveUp = 1;
    else
        ::alarm(1);
    interrupts = 1;
}

extern "C" void onAlarm(int) {
    giveUp = 1;
}

void handle(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    // No SA_RESTART: a write blocked on a full pipe returns, so that a
    // signal can end a run whose reader stalls.
    action.sa_flags = 0;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

} // namespace

Output::Output(int to) : fd(to) {
    struct stat st {};
    const bool pipe = ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
    chunkLimit = pipe ? PIPE_BUF : size_t(1) << 16;
    threshold = chunkLimit;
    isTerminal = ::isatty(fd) == 1;
    buffer.reserve(threshold + 256);
}

Output::~Output() {
    flush();
}

void Output::flushLines() {
    // Whole lines only; the rest waits for its line end.
    const void *end = ::memrchr(buffer.data(), '\n', buffer.size());
    if (!end) return;
    const size_t whole = size_t(static_cast<const char *>(end) - buffer.data()) + 1;
    writeAll(buffer.data(), whole);
    buffer.erase(0, whole);
}

bool Output::flush() {
    if (!buffer.empty()) writeAll(buffer.data(), buffer.size());
    buffer.clear();
    return failure == 0;
}

bool Output::writeAll(const char *data, size_t size) {
    if (failure != 0 || gaveUp) return false;
    while (size > 0) {
        size_t take = size;
        if (take > chunkLimit) {
            // A chunk that ends a line, so that a pipe takes it whole.
            const void *end = ::memrchr(data, '\n', chunkLimit);
            take = end ? size_t(static_cast<const char *>(end) - data) + 1 : chunkLimit;
        }
        const ssize_t n = ::write(fd, data, take);
        if (n > 0) {
            data += n;
            size -= size_t(n);
            if (interrupts != 0) ::alarm(1); // the reader moves: give it another second
            continue;
        }
        if (n < 0 && errno == EINTR) {
            if (!giveUp) continue;
            gaveUp = true;
            return false;
        }
        failure = n < 0 ? errno : EIO;
        if (onFailure) onFailure();
        return false;
    }
    return true;
}

void catchSignals() {
    handle(SIGINT, onSignal);
    handle(SIGTERM, onSignal);
    handle(SIGHUP, onSignal);
    std::signal(SIGPIPE, SIG_IGN);
}

void interruptRuns(Machine &machine) {
    handle(SIGALRM, onAlarm);
    running = &machine;
}

void stopRun() {
    if (Machine *machine = running) machine->requestInterrupt();
}
