#include "Machine.h"

#include "Exception.h"
#include "HexText.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

Machine::Buffer Machine::allocateZeroed(int32_t size) {
    char *p = size < 0 ? nullptr : static_cast<char *>(std::calloc(size_t(size ? size : 1), 1));
    if (p == nullptr)
        throw Exception("Cannot allocate memory of " + ConvertToString(size).toStdString() +
                        " bytes");
#ifdef __linux__
    // The memory watch compares all of memory: in huge pages its first pass
    // over untouched memory costs a fault per 2 MiB instead of one per 4 KiB.
    constexpr uintptr_t page = 4096, hugePage = uintptr_t(1) << 21;
    const uintptr_t begin = (uintptr_t(p) + page - 1) & ~(page - 1);
    const uintptr_t end = (uintptr_t(p) + uintptr_t(size)) & ~(page - 1);
    if (end > begin + hugePage) madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#endif
    return Buffer(p);
}

void Machine::releaseMemory() {
    cpu.Load(nullptr, 0, cpu.pc, cpu.getRegister(2), cpu.textStart, cpu.textEnd);
    portPresent = false;
    memory.reset();
    memorySize = 0;
}

void Machine::allocateMemory(int32_t size) {
    releaseMemory();
    memory = allocateZeroed(size);
    memorySize = size;
}

void Machine::loadCore(uint32_t initialPc, uint32_t stackPointer, uint32_t textStart,
                       uint32_t textEnd) {
    cpu.Load(memory.get(), uint32_t(memorySize), initialPc, stackPointer, textStart, textEnd);
    portPresent = programLoaded() && videoport::present(uint32_t(memorySize), textStart, textEnd);
    cpu.watch(videoport::address, portPresent ? videoport::size : 0);
}

Listing Machine::loadListing(const QStringList &lines, int32_t size, uint32_t initialPc,
                             uint32_t stackPointer) {
    allocateMemory(size);
    Listing listing;
    try {
        parseListing(lines, memory.get(), uint32_t(memorySize), listing);
    } catch (const Exception &) {
        releaseMemory();
        throw;
    }
    // As "Load ASM" ends with "Reset", which needs a program.
    if (memorySize == 0) {
        releaseMemory();
        throw Exception("Program not loaded");
    }
    loadCore(initialPc, stackPointer, 0, listing.textEnd);
    cpu.Reset(initialPc, stackPointer);
    return listing;
}
