/*
 * Turns each gdb packet payload into a reply by dispatching on its first character. The handlers
 * read or write the Machine's registers and memory, keep the breakpoint and watchpoint sets, or
 * run the machine forward or backward. Every change gdb makes to registers or memory passes
 * through edited, which clears the machine's history and re-sends the watchpoints. Forward and
 * reverse runs store their stop reply in lastStop; '?' returns it, and a resume after the program
 * has exited returns it again. A run-time Exception during a run becomes a signal stop reply, plus
 * lastError text that serve passes on to the runner.
 */
#include "Stub.h"

#include "Exception.h"

#include <algorithm>
#include <cstdio>

namespace gdb {

// Served in slices by query. The registers are numbered from 0 in order, so pc, which follows the
// 32 general registers, is number 32. That matches pcRegister and the 33 words of a 'g' reply.
const char *const targetXml = R"(<?xml version="1.0"?>
<!DOCTYPE target SYSTEM "gdb-target.dtd">
<target version="1.0">
<architecture>riscv:rv32</architecture>
<feature name="org.gnu.gdb.riscv.cpu">
<reg name="zero" bitsize="32" type="int" regnum="0"/>
<reg name="ra" bitsize="32" type="code_ptr"/>
<reg name="sp" bitsize="32" type="data_ptr"/>
<reg name="gp" bitsize="32" type="data_ptr"/>
<reg name="tp" bitsize="32" type="data_ptr"/>
<reg name="t0" bitsize="32" type="int"/>
<reg name="t1" bitsize="32" type="int"/>
<reg name="t2" bitsize="32" type="int"/>
<reg name="fp" bitsize="32" type="data_ptr"/>
<reg name="s1" bitsize="32" type="int"/>
<reg name="a0" bitsize="32" type="int"/>
<reg name="a1" bitsize="32" type="int"/>
<reg name="a2" bitsize="32" type="int"/>
<reg name="a3" bitsize="32" type="int"/>
<reg name="a4" bitsize="32" type="int"/>
<reg name="a5" bitsize="32" type="int"/>
<reg name="a6" bitsize="32" type="int"/>
<reg name="a7" bitsize="32" type="int"/>
<reg name="s2" bitsize="32" type="int"/>
<reg name="s3" bitsize="32" type="int"/>
<reg name="s4" bitsize="32" type="int"/>
<reg name="s5" bitsize="32" type="int"/>
<reg name="s6" bitsize="32" type="int"/>
<reg name="s7" bitsize="32" type="int"/>
<reg name="s8" bitsize="32" type="int"/>
<reg name="s9" bitsize="32" type="int"/>
<reg name="s10" bitsize="32" type="int"/>
<reg name="s11" bitsize="32" type="int"/>
<reg name="t3" bitsize="32" type="int"/>
<reg name="t4" bitsize="32" type="int"/>
<reg name="t5" bitsize="32" type="int"/>
<reg name="t6" bitsize="32" type="int"/>
<reg name="pc" bitsize="32" type="code_ptr"/>
</feature>
</target>
)";

namespace {

// The register number gdb uses for pc, following x0 to x31.
constexpr int pcRegister = 32;

// A register's value as gdb reads it: the bytes in target order (little-endian).
std::string wordHex(uint32_t v) {
    // For example, 0x12345678 becomes the bytes 78 56 34 12, giving "78563412".
    const char bytes[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    return hexOf(std::string_view(bytes, 4));
}

// Takes exactly 8 hex digits in target order, so "78563412" gives 0x12345678. Any other length is
// rejected.
bool wordOfHex(std::string_view hex, uint32_t &v) {
    std::string bytes;
    if (hex.size() != 8 || !bytesOfHex(hex, bytes)) return false;
    v = uint32_t(uint8_t(bytes[0])) | uint32_t(uint8_t(bytes[1])) << 8 |
        uint32_t(uint8_t(bytes[2])) << 16 | uint32_t(uint8_t(bytes[3])) << 24;
    return true;
}

// Nine chars hold up to 8 lower-case hex digits plus the NUL, with no leading zeros; 0x4000 gives
// "4000".
std::string hexNumber(uint32_t v) {
    char text[9];
    std::snprintf(text, sizeof text, "%x", v);
    return text;
}

// "ADDR,LEN" and what follows it (after `end`, if given).
bool addressAndLength(std::string_view text, uint32_t &address, uint32_t &length,
                      std::string_view *rest = nullptr, char end = ':') {
    // With `rest`, "1000,4:abcd" gives address 0x1000, length 4 and rest "abcd", and a missing
    // `end` fails. Without it, everything after the comma must be the length.
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos) return false;
    std::string_view lengthText = text.substr(comma + 1);
    if (rest != nullptr) {
        const size_t at = lengthText.find(end);
        if (at == std::string_view::npos) return false;
        *rest = lengthText.substr(at + 1);
        lengthText = lengthText.substr(0, at);
    }
    return parseHex32(text.substr(0, comma), address) && parseHex32(lengthText, length);
}

// The error replies used throughout; an unknown qXfer annex gets E00 instead.
const std::string badPacket = "E01", badAddress = "E02", textNotWritable = "E03";

} // namespace

// Keeps references only: the machine and the link must outlive the stub.
Stub::Stub(Machine &m, Link &l) : machine(m), link(l) {}

std::string Stub::handle(std::string_view packet) {
    if (packet.empty()) return {};
    switch (packet[0]) {
    // Before any run this is the initial "S05".
    case '?': return lastStop;
    case 'g': return readRegisters();
    case 'G': return writeRegisters(packet.substr(1));
    case 'p': return readRegister(packet.substr(1));
    case 'P': return writeRegister(packet.substr(1));
    case 'm': return readMemory(packet.substr(1));
    case 'M': return writeMemory(packet.substr(1), false);
    case 'X': return writeMemory(packet.substr(1), true);
    case 'Z': return breakpoint(packet.substr(1), true);
    case 'z': return breakpoint(packet.substr(1), false);
    case 'H': return "OK"; // one thread
    case 'c':
    case 's': {
        // "c1000" sets pc to 0x1000 before running. That counts as an edit, so the history is
        // cleared first.
        if (packet.size() > 1) { // resume at an address: gdb moved pc
            uint32_t at = 0;
            if (!parseHex32(packet.substr(1), at)) return badPacket;
            machine.cpu.pc = at;
            edited();
        }
        return resume(packet[0] == 's');
    }
    case 'b':
        // Only the exact packets are served; anything else starting with 'b' gets the empty reply.
        if (packet == "bs") return reverse(true);
        if (packet == "bc") return reverse(false);
        return {};
    case 'v': return vCont(packet);
    // D replies OK and ends the session. The empty reply to k is never sent, because serve returns
    // first.
    case 'D': over = true; return "OK";
    case 'k': over = true; return {};
    case 'q':
    case 'Q': return query(packet);
    default: return {};
    }
}

std::string Stub::query(std::string_view packet) {
    // The size is in hex, so maxPacket 0x4000 is offered as "PacketSize=4000".
    if (packet.starts_with("qSupported"))
        return "PacketSize=" + hexNumber(uint32_t(maxPacket)) +
               ";qXfer:features:read+;QStartNoAckMode+;ReverseStep+;ReverseContinue+";
    // Takes effect from the next packet on, since serve asked noAck before calling handle.
    if (packet == "QStartNoAckMode") {
        withoutAcks = true;
        return "OK";
    }
    if (packet == "qAttached") return "1";
    if (packet.starts_with("qSymbol")) return "OK";
    constexpr std::string_view features = "qXfer:features:read:";
    // For example, "qXfer:features:read:target.xml:0,fff" asks for up to 0xfff bytes from offset
    // 0.
    if (packet.starts_with(features)) {
        std::string_view rest = packet.substr(features.size());
        const size_t colon = rest.find(':');
        if (colon == std::string_view::npos) return badPacket;
        if (rest.substr(0, colon) != "target.xml") return "E00";
        uint32_t offset = 0, length = 0;
        if (!addressAndLength(rest.substr(colon + 1), offset, length)) return badPacket;
        const std::string_view xml(targetXml);
        if (offset >= xml.size()) return "l";
        // Each slice is capped at maxPacket - 1 so that the 'm' or 'l' prefix still fits.
        const std::string_view part = xml.substr(offset, std::min<size_t>(length, maxPacket - 1));
        // With an xml of N bytes, offset 0 and length at least N, the whole text goes out after
        // 'l'. A shorter length sends 'm', and gdb asks again from the next offset.
        std::string reply(1, offset + part.size() >= xml.size() ? 'l' : 'm'); // last or more
        reply += part;
        return reply;
    }
    return {};
}

// Returns 33 words, x0 to x31 then pc, as 264 hex digits.
std::string Stub::readRegisters() const {
    std::string out;
    for (int i = 0; i < 32; ++i)
        out += wordHex(machine.cpu.getRegister(i));
    return out + wordHex(machine.cpu.pc);
}

std::string Stub::writeRegisters(std::string_view hex) {
    // Every word is parsed before any register is set, so a bad packet leaves all registers as
    // they were.
    if (hex.size() != 33 * 8) return badPacket;
    uint32_t values[33];
    for (size_t i = 0; i < 33; ++i)
        if (!wordOfHex(hex.substr(8 * i, 8), values[i])) return badPacket;
    for (int i = 0; i < 32; ++i)
        machine.cpu.setRegister(i, values[i]);
    machine.cpu.pc = values[32];
    edited();
    return "OK";
}

std::string Stub::readRegister(std::string_view packet) const {
    uint32_t n = 0;
    if (!parseHex32(packet, n)) return badPacket;
    // Numbers 0 to 31 are general registers, 32 is pc, and any other number is an error.
    if (n < 32) return wordHex(machine.cpu.getRegister(int(n)));
    if (n == pcRegister) return wordHex(machine.cpu.pc);
    return badPacket;
}

std::string Stub::writeRegister(std::string_view packet) {
    const size_t equals = packet.find('=');
    uint32_t n = 0, value = 0;
    // The value must be exactly 8 hex digits in target order; register numbers above 32 are
    // rejected.
    if (equals == std::string_view::npos || !parseHex32(packet.substr(0, equals), n) ||
        !wordOfHex(packet.substr(equals + 1), value) || n > pcRegister)
        return badPacket;
    if (n == pcRegister)
        machine.cpu.pc = value;
    else
        machine.cpu.setRegister(int(n), value);
    edited();
    return "OK";
}

std::string Stub::readMemory(std::string_view packet) const {
    uint32_t address = 0, length = 0;
    if (!addressAndLength(packet, address, length)) return badPacket;
    const auto size = uint32_t(machine.memorySize);
    if (!machine.programLoaded() || address >= size) return badAddress;
    // As much as memory holds (gdb reads what it gets), text included.
    const uint32_t n = std::min({length, size - address, uint32_t(maxPacket / 2)});
    return hexOf(std::string_view(machine.memory.get() + address, n));
}

std::string Stub::writeMemory(std::string_view packet, bool binary) {
    uint32_t address = 0, length = 0;
    std::string_view data;
    if (!addressAndLength(packet, address, length, &data)) return badPacket;
    std::string bytes;
    // The decoded bytes must number exactly `length`, so "M1000,2:abcd" writes 2 bytes.
    if (!(binary ? unescape(data, bytes) : bytesOfHex(data, bytes)) || bytes.size() != length)
        return badPacket;
    // A zero-length X, which gdb sends to learn whether X is served, succeeds without touching
    // memory.
    if (length == 0) return "OK";
    const RiscV &cpu = machine.cpu;
    // Summed in 64 bits, so address 0xfffffff0 with length 0x20 cannot wrap to a small end.
    if (!machine.programLoaded() || uint64_t(address) + length > uint32_t(machine.memorySize))
        return badAddress;
    // The program may never write its text, and neither may gdb.
    if (address < cpu.textEnd && uint64_t(address) + length > cpu.textStart) return textNotWritable;
    machine.cpu.noteWritten(address, length);
    std::copy(bytes.begin(), bytes.end(), machine.memory.get() + address);
    edited();
    return "OK";
}

std::string Stub::breakpoint(std::string_view packet, bool insert) {
    // type,addr,kind
    if (packet.size() < 2 || packet[1] != ',') return badPacket;
    const char type = packet[0];
    uint32_t address = 0, kind = 0;
    if (!addressAndLength(packet.substr(2), address, kind)) return badPacket;
    switch (type) {
    case '0': // software and hardware breakpoints are the same here
    case '1':
        // Kind is ignored here. The set holds each address once, and removing an absent one does
        // nothing.
        if (insert)
            breakpoints.insert(address);
        else
            breakpoints.erase(address);
        return "OK";
    case '2': {
        // For a write watchpoint the kind is the length in bytes; zero is refused.
        if (kind == 0) return badPacket;
        if (insert) {
            // The multiset keeps duplicates: a range inserted twice needs two removals, each
            // removing one copy.
            watchpoints.insert({address, kind});
        } else {
            const auto it = watchpoints.find({address, kind});
            if (it != watchpoints.end()) watchpoints.erase(it);
        }
        updateWatchpoints();
        return "OK";
    }
    // The empty reply tells gdb these types are not supported.
    default: return {}; // read and access watchpoints: not served
    }
}

// Rebuilds the whole list on every change, in address-then-length order, with duplicates included.
void Stub::updateWatchpoints() {
    std::vector<Machine::Watchpoint> ranges;
    for (const auto &[address, length] : watchpoints)
        ranges.push_back({address, length});
    machine.setWatchpoints(std::move(ranges));
}

void Stub::edited() {
    machine.clearHistory();
    updateWatchpoints(); // their bytes as they are now
}

std::string Stub::vCont(std::string_view packet) {
    // The C and S forms are accepted, but their signal is not used; they continue or step like c
    // and s.
    if (packet == "vCont?") return "vCont;c;C;s;S";
    // Ends the session like k but replies OK, which serve sends before returning.
    if (packet.starts_with("vKill")) {
        over = true;
        return "OK";
    }
    if (!packet.starts_with("vCont;")) return {};
    // One thread: the first action is the one for it.
    const std::string_view action = packet.substr(6);
    if (action.empty()) return badPacket;
    switch (action[0]) {
    case 'c':
    case 'C': return resume(false);
    case 's':
    case 'S': return resume(true);
    default: return badPacket;
    }
}

// Chooses the signal by whether the message contains "Illegal". The reply is kept in lastStop for
// '?'.
std::string Stub::failure(const std::exception &e) {
    const std::string message = e.what();
    lastError = message + " (" + machine.errorDetail() + ")";
    const bool illegal = message.find("Illegal") != std::string::npos;
    return lastStop = illegal ? "S04" : "S0b"; // SIGILL, SIGSEGV
}

std::string Stub::resume(bool step) {
    // An exited program is not run again; its stored exit reply is repeated.
    if (machine.exited()) return lastStop;
    if (!machine.programLoaded()) return lastStop = "S0b";
    // Runs with stores recorded, so they can be stepped back, and checked against watchpoints.
    constexpr unsigned checks = RiscV::recordStores | RiscV::watchStores;
    RiscV_RV32I &cpu = machine.cpu;
    // Counts down so the link is looked at once per pollInterval instructions, every 65536th.
    uint32_t untilLook = pollInterval;
    bool first = true; // gdb steps off a breakpoint by continuing from it
    try {
        for (;;) {
            // Tested before the instruction runs, so the stop has pc on the breakpoint. Skipping
            // the test on the first pass lets a continue from a breakpoint execute it.
            if (!first && breakpoints.count(cpu.pc)) return lastStop = "S05";
            first = false;
            if (--untilLook == 0) {
                untilLook = pollInterval;
                if (link.interruptRequested()) return lastStop = "S02";
            }
            switch (machine.stepChecked<checks>()) {
            case Machine::Event::None: break;
            // A video update is handed over and the run goes on.
            case Machine::Event::VideoUpdate: videoport::take(machine.videoPort()); break;
            case Machine::Event::Watch: {
                // gdb wants the hit before the store, pc on it; it steps
                // over the store itself.
                const uint32_t address = machine.watchHit().range.address;
                machine.stepBack(1);
                return lastStop = "T05watch:" + hexNumber(address) + ";";
            }
            case Machine::Event::Exit: {
                char text[8];
                // Only the low 8 bits are sent, so a status of 0x103 gives "W03". Eight chars are
                // enough for "W" plus two digits and the NUL.
                std::snprintf(text, sizeof text, "W%02x", unsigned(machine.exitStatus() & 0xFF));
                return lastStop = text;
            }
            case Machine::Event::Breakpoint: return lastStop = "S05";
            case Machine::Event::Interrupt:
            case Machine::Event::InputWait: return lastStop = "S02";
            }
            // A step with no other event stops after one instruction.
            if (step) return lastStop = "S05";
        }
    } catch (const Exception &e) {
        return failure(e);
    }
}

std::string Stub::reverse(bool step) {
    constexpr const char *begin = "T05replaylog:begin;";
    try {
        // Steps back one instruction. When there is nothing to step back over, gdb is told that
        // the start of the recorded history was reached.
        if (step) return lastStop = machine.stepBack(1) ? "S05" : begin;
        // Runs back until the predicate finds a breakpoint at pc, a watched store is undone, or
        // the start of history is reached.
        switch (machine.runBack([this](uint32_t pc) { return breakpoints.count(pc) != 0; })) {
        case Machine::BackStop::Breakpoint: return lastStop = "S05";
        case Machine::BackStop::Watch:
            return lastStop = "T05watch:" + hexNumber(machine.watchHit().range.address) + ";";
        case Machine::BackStop::Start: return lastStop = begin;
        }
    } catch (const Exception &e) {
        return failure(e);
    }
    return lastStop;
}

} // namespace gdb
