#include "Breakpoints.h"

bool Breakpoints::toggle(uint32_t address) {
    const bool set = addresses.insert(address).second;
    if (!set) addresses.erase(address);
    // Other addresses may share the bit: it is rebuilt from all of them.
    filter.fill(0);
    for (uint32_t a : addresses) {
        const uint32_t bit = (a >> 2) & (filterBits - 1);
        filter[bit / 64] |= uint64_t(1) << (bit % 64);
    }
    return set;
}

void Breakpoints::clear() {
    addresses.clear();
    filter.fill(0);
}
