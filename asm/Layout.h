// Pass two: sizes the fragments (branch relaxation, alignment), places the
// sections on the memory map as the reference linker script does, resolves
// every fixup with the final addresses and writes the image with the symbol
// table in the order GNU ld writes it.
#pragma once

#include "Assembly.h"
#include "ProgramImage.h"

#include <string_view>

namespace assembler {

// A program that needs more than `memoryLimit` bytes of memory gets an
// image with only memoryNeeded set, before any byte is made.
void layout(Assembly &p, std::string_view objectName, uint64_t memoryLimit, program::Image &image);

// The order in which GNU ld's symbol hash table (BFD's, 4051 buckets, grown
// past three quarters full) visits names inserted in `names` order: the
// order of the global symbols in the linked file.
std::vector<size_t> linkerHashOrder(const std::vector<std::string_view> &names);

} // namespace assembler
