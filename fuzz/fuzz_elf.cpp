// The ELF reader and the disassembler on arbitrary bytes: a refusal is a
// LoadError, an accepted image keeps every section inside memoryNeeded and
// its bytes the size it says, and its listing is produced without a read
// outside the input (ASan).
#include "Disassembler.h"
#include "Elf.h"
#include "FuzzCheck.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    program::Image image;
    try {
        image = elf::readElf(data, size);
    } catch (const program::LoadError &) {
        return 0;
    }
    for (const auto &s : image.sections) {
        FUZZ_CHECK(uint64_t(s.address) + s.size <= image.memoryNeeded,
                   "section %s ends past memoryNeeded", s.name.c_str());
        FUZZ_CHECK(s.nobits ? s.bytes.empty() : s.bytes.size() == s.size,
                   "section %s has %zu bytes for size %u", s.name.c_str(), s.bytes.size(), s.size);
        if (s.executable && s.size)
            FUZZ_CHECK(s.address >= image.textStart && s.address + s.size <= image.textEnd,
                       "section %s outside the text segment", s.name.c_str());
    }
    const std::string listing = disasm::objdumpListing(image, "fuzz.elf");
    FUZZ_CHECK(!listing.empty(), "empty listing");
    return 0;
}
