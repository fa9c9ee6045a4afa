// The memory-mapped video port: 16-bit update flag, then signed 16-bit left
// and top, little-endian at 0x1B00. The window and the runner both read it
// through these helpers.
#pragma once

#include <cstdint>
#include <cstring>

namespace videoport {

constexpr uint32_t address = 0x1B00;
constexpr uint32_t size = 6;

// The port's layout in simulated memory. It lies in a byte buffer at any
// alignment, so it is read and written by copying, never through a cast.
struct Record {
    uint16_t update; // nonzero: move the ball
    int16_t left;
    int16_t top;
};
static_assert(sizeof(Record) == size);

// The port exists when memory holds all six of its bytes and no instruction
// lies on them: over the program's own text it would be read as an update
// and written into protected text.
constexpr bool present(uint32_t memorySize, uint32_t textStart, uint32_t textEnd) {
    return memorySize >= address + size && (textEnd <= address || textStart >= address + size);
}

inline uint16_t read16(const char *memory, uint32_t offset) {
    const auto *p = reinterpret_cast<const unsigned char *>(memory) + address + offset;
    return uint16_t(p[0] | p[1] << 8);
}

inline bool pending(const char *memory) {
    return read16(memory, 0) != 0;
}

struct Position {
    int left, top;
};

// What an update shows, and the flag cleared in simulated memory so that the
// program sees it handled. The fields are little-endian whatever the host.
inline Position take(Record *port) {
    auto *p = reinterpret_cast<unsigned char *>(port);
    const Position at{int16_t(uint16_t(p[2] | p[3] << 8)), int16_t(uint16_t(p[4] | p[5] << 8))};
    p[0] = p[1] = 0;
    return at;
}

} // namespace videoport
