// The gdb stub on a TCP socket: listens on 127.0.0.1 only, serves one client
// and refuses any other (the listening socket closes once it connected).
#pragma once

#include "Machine.h"

#include <cstdint>
#include <functional>
#include <string>

namespace gdb {

struct Session {
    // Told the port listened on (the one asked for, or the one the system
    // chose for 0), before waiting for the client.
    std::function<void(uint16_t)> listening;
    // Told each run-time error that stopped the program, for the user.
    std::function<void(const std::string &)> programStopped;
};

// Serves `machine` to one gdb client until it detaches, kills the program
// or goes away; returns why the session ended, in words. Throws Exception
// when the port cannot be listened on.
std::string serve(Machine &machine, uint16_t port, const Session &session);

} // namespace gdb
