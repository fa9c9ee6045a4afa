// The addresses at which a run stops before executing. The run loop asks at
// every instruction, so the answer for an address without a breakpoint is
// one bit of a small filter, indexed by the word address modulo 64 Ki: code
// of up to 256 KiB never shares a bit, and a shared bit only costs a lookup.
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
        const uint32_t bit = (address >> 2) & (filterBits - 1);
        if (((filter[bit / 64] >> (bit % 64)) & 1) == 0) [[likely]]
            return false;
        return contains(address);
    }

private:
    static constexpr uint32_t filterBits = 1u << 16;
    std::array<uint64_t, filterBits / 64> filter{};
    std::set<uint32_t> addresses;
};
