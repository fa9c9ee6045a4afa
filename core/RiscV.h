// The processor's state, its checked memory access and the step driver.
// The instruction set lives in RiscV_RV32I, which overrides Process.
#pragma once

#include "Exception.h"

#include <cstdint>

class RiscV {
public:
    char *memory = nullptr; // borrowed from the owner; never allocated or freed here
    uint32_t memorySize = 0;
    uint32_t textStart = 0;
    uint32_t textEnd = 0;
    uint32_t pc = 0;
    uint32_t x[32] = {};

    RiscV() = default;

    uint32_t getRegister(int i) const { return i == 0 ? 0 : x[i]; }
    void setRegister(int i, uint32_t value) {
        if (i != 0) x[i] = value;
    }

    // The little-endian word at pc; the caller guarantees it lies inside memory.
    uint32_t getInstruction() const { return readWord(pc); }

    // The checked access for one load or store of n bytes (1, 2 or 4).
    char *getMemory(uint32_t address, uint32_t n) {
        if (uint64_t(address) + n > memorySize) fault("Segmentation fault");
        if (address >= textStart && address < textEnd) fault("Access to .text segment");
        return memory + address;
    }

    void Load(char *mem, uint32_t size, uint32_t initialPc, uint32_t stackPointer, uint32_t start,
              uint32_t end);
    void Reset(uint32_t initialPc, uint32_t stackPointer);
    void GoTo(uint32_t address);

    void Step() {
        if (memory == nullptr || memorySize == 0) fault("Program non loaded");
        if (pc < textStart || pc >= textEnd || uint64_t(pc) + 4 > memorySize)
            fault("Segmentation fault");
        Process();
        pc += 4;
    }

    virtual void Process();

protected:
    uint32_t readWord(uint32_t address) const {
        const auto *p = reinterpret_cast<const unsigned char *>(memory) + address;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }

    // Every fault of the core is raised here, off the hot path.
    [[noreturn, gnu::cold, gnu::noinline]] static void fault(const char *message);
};
