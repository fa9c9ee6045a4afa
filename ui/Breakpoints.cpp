#include "Breakpoints.h"

bool Breakpoints::toggle(uint32_t address) {
    const bool set = addresses.insert(address).second;
    if (!set) addresses.erase(address);
    // Other addresses may share the entry: it is rebuilt from all of them.
    filter.fill(0);
    for (uint32_t a : addresses)
        filter[entry(a)] = 1;
    return set;
}

void Breakpoints::clear() {
    addresses.clear();
    filter.fill(0);
}
