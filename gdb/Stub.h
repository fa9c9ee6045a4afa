// The gdb stub: GDB's remote serial protocol served over a Machine, one
// packet at a time. The link to gdb (a socket in the runner) sends replies
// and says whether gdb asked a run to stop.
#pragma once

#include "Machine.h"
#include "Packet.h"

#include <set>
#include <string>
#include <string_view>

namespace gdb {

class Link {
public:
    virtual ~Link() = default;
    // Whether gdb sent the interrupt byte (or went away) since the last
    // look; looked at every so many instructions of a run.
    virtual bool interruptRequested() = 0;
};

class Stub {
public:
    Stub(Machine &machine, Link &link);

    // The reply to one packet's payload (escapes not yet undone); empty for
    // a packet the stub does not know, as the protocol has it.
    std::string handle(std::string_view packet);

    // After k or D: the session is over.
    bool ended() const { return over; }
    // gdb asked for no acknowledgements (QStartNoAckMode).
    bool noAck() const { return withoutAcks; }
    // The run-time error that stopped the program last, for the runner's
    // own line: the message and its detail; empty if none.
    std::string lastError;

    // Instructions between two looks at the link during a run.
    static constexpr uint32_t pollInterval = 1u << 16;

private:
    std::string query(std::string_view packet);
    std::string readRegisters() const;
    std::string writeRegisters(std::string_view hex);
    std::string readRegister(std::string_view packet) const;
    std::string writeRegister(std::string_view packet);
    std::string readMemory(std::string_view packet) const;
    std::string writeMemory(std::string_view packet, bool binary);
    std::string breakpoint(std::string_view packet, bool insert);
    std::string vCont(std::string_view packet);
    // Forward: one instruction (`step`) or until a stop.
    std::string resume(bool step);
    std::string reverse(bool step);
    std::string failure(const std::exception &e);
    void updateWatchpoints();
    void edited(); // registers or memory changed by gdb: the history ends here

    Machine &machine;
    Link &link;
    std::set<uint32_t> breakpoints;
    std::multiset<std::pair<uint32_t, uint32_t>> watchpoints; // address, length
    std::string lastStop = "S05";
    bool over = false;
    bool withoutAcks = false;
};

// The target description gdb reads with qXfer:features:read:target.xml.
extern const char *const targetXml;

} // namespace gdb
