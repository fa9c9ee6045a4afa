// Reading a RISC-V ELF executable into a program image. Standard C++ only.
#pragma once

#include "ProgramImage.h"

#include <cstddef>
#include <cstdint>

namespace elf {

// True when the data starts with the ELF magic "\x7FELF", or is a start of
// it: a file cut there is a truncated ELF file, not text.
bool isElf(const uint8_t *data, size_t size);

// The allocated sections, symbols, entry and attributes of a 32-bit
// little-endian RISC-V executable. Anything else, and any header, offset,
// size or count that does not fit the file, throws program::LoadError whose
// text names what was found and what to do. Never reads outside
// [data, data + size).
program::Image readElf(const uint8_t *data, size_t size);

} // namespace elf
