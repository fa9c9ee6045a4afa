#include "RiscV.h"

#include <cassert>
#include <cstdio>
#include <string>

void RiscV::fault(const char *message) {
    throw Exception(message);
}

void RiscV::Load(char *mem, uint32_t size, uint32_t initialPc, uint32_t stackPointer,
                 uint32_t start, uint32_t end) {
    memory = mem;
    memorySize = size;
    textStart = start;
    textEnd = end;
    pc = initialPc;
    x[2] = stackPointer;

    attention = 1;
    writtenPages.assign(size_t((uint64_t(size) + (1u << pageBits) - 1) >> pageBits), 0);
    const Bounds b = derivedBounds();
    stepBase = b.stepBase;
    stepSpan = b.stepSpan;
    textSpan = b.textSpan;
}

RiscV::Bounds RiscV::derivedBounds() const {
    Bounds b{textStart, 0, textEnd > textStart ? textEnd - textStart : 0};
    if (memory != nullptr && memorySize >= 4) {
        const uint32_t last = textEnd < memorySize - 3 ? textEnd : memorySize - 3;
        if (last > textStart) b.stepSpan = last - textStart;
    }
    return b;
}

void RiscV::checkStep() const {
    // The bounds are cached by Load; a direct write to memorySize, textStart
    // or textEnd would leave them stale and the checks wrong.
    assert(derivedBounds() == (Bounds{stepBase, stepSpan, textSpan}));
    if (memory == nullptr || memorySize == 0) fault("Program non loaded");
    if (pc < textStart || pc >= textEnd || uint64_t(pc) + 4 > memorySize)
        fault("Segmentation fault");
}

void RiscV::Reset(uint32_t initialPc, uint32_t stackPointer) {
    for (auto &r : x)
        r = 0;
    pc = initialPc;
    x[2] = stackPointer;
}

void RiscV::GoTo(uint32_t address) {
    if (memory == nullptr || memorySize == 0) fault("Program non loaded");
    if (address < textStart || address >= textEnd) fault("Invalid offset");
    pc = address;
}

void RiscV::Process() {
    // Bytes in memory order, as they lie at pc.
    const auto *p = reinterpret_cast<const unsigned char *>(memory) + pc;
    char text[64];
    std::snprintf(text, sizeof text, "Illegal instruction at PC %lu (%02X%02X%02X%02X)",
                  static_cast<unsigned long>(pc), p[0], p[1], p[2], p[3]);
    throw Exception(text);
}
