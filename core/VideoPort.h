// The memory-mapped video port: 16-bit update flag, then signed 16-bit left
// and top, little-endian at 0x1B00. Shared by the window and the runner.
#pragma once

#include <cstdint>

namespace videoport {

constexpr uint32_t address = 0x1B00;
constexpr uint32_t size = 6;

// The port exists only when memory holds all six of its bytes.
constexpr bool present(uint32_t memorySize) {
    return memorySize >= address + size;
}

inline uint16_t read16(const char *memory, uint32_t offset) {
    const auto *p = reinterpret_cast<const unsigned char *>(memory) + address + offset;
    return uint16_t(p[0] | p[1] << 8);
}

inline bool pending(const char *memory) {
    return read16(memory, 0) != 0;
}
inline int16_t left(const char *memory) {
    return int16_t(read16(memory, 2));
}
inline int16_t top(const char *memory) {
    return int16_t(read16(memory, 4));
}
inline void clearUpdate(char *memory) {
    memory[address] = memory[address + 1] = 0;
}

} // namespace videoport
