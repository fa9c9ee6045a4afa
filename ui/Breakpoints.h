// The addresses at which a run stops before executing. The run loop asks at
// every instruction, so the answer for an address without a breakpoint is
// one byte of a filter indexed by the word address modulo 64 Ki: code of up
// to 256 KiB never shares an entry, and a shared entry only costs a lookup.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>

class Breakpoints {
public:
    bool empty() const { return addresses.empty(); }
    size_t size() const { return addresses.size(); }
    bool contains(uint32_t address) const { return addresses.count(address) != 0; }
    const std::set<uint32_t> &all() const { return addresses; }

    // Sets a breakpoint where there is none and removes one where there is;
    // true when one is set afterwards.
    bool toggle(uint32_t address);
    void clear();

    // contains(), as fast as the run loop needs it.
    [[gnu::always_inline]] bool stopsAt(uint32_t address) const {
        if (filter[entry(address)] == 0) [[likely]]
            return false;
        return contains(address);
    }

private:
    static constexpr uint32_t entries = 1u << 16;
    static uint32_t entry(uint32_t address) { return (address >> 2) & (entries - 1); }
    std::array<uint8_t, entries> filter{};
    std::set<uint32_t> addresses;
};
