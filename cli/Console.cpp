#include "Console.h"

#include "Machine.h"

#include <cerrno>

#include <unistd.h>

void StreamConsole::write(int fd, std::string_view bytes) {
    Output &to = fd == 2 ? err : out;
    // Both streams may go to one place: each write keeps its place in it.
    Output &other = fd == 2 ? out : err;
    if (other.pending()) other.flush();
    to.append(bytes);
    // A terminal sees each write as it is made, a pipe each line (whoever
    // reads it may be waiting for it); a file gets large writes.
    if (to.terminal())
        to.flush();
    else if (to.pipe() && bytes.find('\n') != std::string_view::npos)
        to.flushWholeLines();
    else
        to.endLine();
    if (fd != 2) lineStart = bytes.back() == '\n';
}

env::Console::Input StreamConsole::read(std::string &into) {
    // A prompt without its line end is seen before the program waits.
    out.flush();
    err.flush();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(inputFd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, size_t(n));
            return Input::More;
        }
        if (n < 0 && errno == EINTR) {
            // An interrupt ends the wait; the run stops after the call.
            if (machine.interruptPending()) return Input::Wait;
            continue;
        }
        return Input::End; // the end, or input that cannot be read
    }
}
