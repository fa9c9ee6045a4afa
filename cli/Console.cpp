#include "Console.h"

#include "Machine.h"

#include <cerrno>

#include <unistd.h>

void StreamConsole::write(int fd, std::string_view bytes) {
    Output &to = fd == 2 ? err : out;
    to.append(bytes);
    // A terminal sees each write as it is made; a pipe or file gets whole
    // lines in large writes.
    if (to.terminal())
        to.flush();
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
