// GDB's remote serial protocol at the level of bytes: packets framed as
// $payload#checksum, acknowledgements, and the interrupt byte. Standard C++
// only; the parser takes any bytes and keeps at most one packet's worth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gdb {

// The largest payload taken (and offered to gdb as PacketSize).
constexpr size_t maxPacket = 0x4000;

struct Received {
    enum Kind {
        Packet,      // a payload whose checksum matched (escapes not yet undone)
        BadChecksum, // a packet whose checksum did not match, or had no hex digits
        TooLong,     // a packet longer than maxPacket: its bytes were dropped
        Interrupt,   // the 0x03 byte outside a packet
        Ack,         // '+'
        Nack,        // '-': the last packet sent should be sent again
    } kind;
    std::string payload;
    bool operator==(const Received &) const = default;
};

class PacketReader {
public:
    // Reads `bytes`, appending what they completed to `out`. Bytes between
    // packets other than the ones above are ignored, as gdb does.
    void feed(std::string_view bytes, std::vector<Received> &out);

private:
    enum class State { Between, Body, Checksum1, Checksum2 } state = State::Between;
    std::string body;
    bool overlong = false;
    unsigned sum = 0, given = 0;
    bool digitsValid = true;
};

// $payload#checksum, with '#', '$', '}' and '*' escaped.
std::string framed(std::string_view payload);

// A binary payload's escapes undone ('}' then the byte XOR 0x20); false
// when the data ends right after a '}'.
bool unescape(std::string_view in, std::string &out);

// Hex text of bytes, two lower-case digits each, and back.
std::string hexOf(std::string_view bytes);
bool bytesOfHex(std::string_view hex, std::string &out);
// One hex number of at most 8 digits (no prefix); false for none or more.
bool parseHex32(std::string_view text, uint32_t &value);

} // namespace gdb
