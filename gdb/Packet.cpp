/*
 * Frames, reads and escapes gdb remote protocol packets, and converts between bytes and lower-case
 * hex. PacketReader::feed is a state machine whose state, body, running sum and checksum digits
 * persist between calls, so a packet split across several feeds still completes. framed escapes
 * the four special characters and appends the checksum, and unescape undoes that escaping.
 */
#include "Packet.h"

#include <cstdint>

namespace gdb {

namespace {

// Returns -1 for any non-hex character; callers treat that as invalid input.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr char digits[] = "0123456789abcdef";

} // namespace

void PacketReader::feed(std::string_view bytes, std::vector<Received> &out) {
    for (const char c : bytes) {
        switch (state) {
        // Between packets, any byte other than '$', 0x03, '+' or '-' is dropped without a trace.
        case State::Between:
            if (c == '$') {
                state = State::Body;
                body.clear();
                overlong = false;
                sum = 0;
            } else if (c == '\x03') {
                out.push_back({Received::Interrupt, {}});
            } else if (c == '+') {
                out.push_back({Received::Ack, {}});
            } else if (c == '-') {
                out.push_back({Received::Nack, {}});
            }
            break;
        case State::Body:
            if (c == '#') {
                state = State::Checksum1;
                given = 0;
                digitsValid = true;
                break;
            }
            if (c == '$') { // a packet cut short: start again with this one
                body.clear();
                overlong = false;
                sum = 0;
                break;
            }
            // Every body byte counts toward the sum, including those past maxPacket, so an
            // overlong packet is still read through to its '#'.
            sum = (sum + uint8_t(c)) & 0xFF;
            if (body.size() < maxPacket)
                body += c;
            else
                overlong = true;
            break;
        case State::Checksum1:
        case State::Checksum2: {
            const int v = hexValue(c);
            // A bad digit counts as 0 so that both digit positions are still consumed, and
            // digitsValid records the failure: "#4g" gives 0x40 and BadChecksum.
            if (v < 0) digitsValid = false;
            given = given << 4 | unsigned(v < 0 ? 0 : v);
            if (state == State::Checksum1) {
                state = State::Checksum2;
                break;
            }
            state = State::Between;
            // TooLong is reported before the checksum is checked, so an overlong packet never
            // counts as a bad checksum.
            if (overlong)
                out.push_back({Received::TooLong, {}});
            else if (!digitsValid || given != sum)
                out.push_back({Received::BadChecksum, {}});
            else
                out.push_back({Received::Packet, std::move(body)});
            // Cleared after the move so the next packet does not depend on the moved-from string's
            // contents.
            body.clear();
            break;
        }
        }
    }
}

std::string framed(std::string_view payload) {
    std::string out = "$";
    unsigned sum = 0;
    for (const char c : payload) {
        // The escaped byte is c XOR 0x20, so '#' (0x23) is sent as '}' followed by 0x03; the
        // checksum covers the bytes as sent.
        if (c == '#' || c == '$' || c == '}' || c == '*') {
            out += '}';
            sum += uint8_t('}');
            out += char(c ^ 0x20);
            sum += uint8_t(c ^ 0x20);
        } else {
            out += c;
            sum += uint8_t(c);
        }
    }
    out += '#';
    // Only the low 8 bits of the sum are written, which is the sum modulo 256.
    out += digits[(sum >> 4) & 0xF];
    out += digits[sum & 0xF];
    return out;
}

bool unescape(std::string_view in, std::string &out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '}') {
            out += in[i];
            continue;
        }
        // A trailing '}' with nothing after it is malformed.
        if (++i == in.size()) return false;
        out += char(in[i] ^ 0x20);
    }
    return true;
}

std::string hexOf(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        out += digits[uint8_t(c) >> 4];
        out += digits[uint8_t(c) & 0xF];
    }
    return out;
}

bool bytesOfHex(std::string_view hex, std::string &out) {
    out.clear();
    if (hex.size() % 2 != 0) return false;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = hexValue(hex[i]), lo = hexValue(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out += char(hi << 4 | lo);
    }
    return true;
}

bool parseHex32(std::string_view text, uint32_t &value) {
    // At most 8 digits, so the value fits in 32 bits; after a bad digit, value is left partly set.
    if (text.empty() || text.size() > 8) return false;
    value = 0;
    for (const char c : text) {
        const int v = hexValue(c);
        if (v < 0) return false;
        value = value << 4 | uint32_t(v);
    }
    return true;
}

} // namespace gdb
