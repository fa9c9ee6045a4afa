// The processor's state, its checked memory access and the step driver.
// The instruction set lives in RiscV_RV32I, which overrides Process.
#pragma once

#include "Exception.h"

#include <csignal>
#include <cstdint>
#include <vector>

class RiscV {
public:
    // memory, memorySize, textStart and textEnd change only through Load,
    // which derives the bounds of Step and getMemory from them (a debug
    // build asserts that they still agree).
    char *memory = nullptr; // borrowed from the owner; never allocated or freed here
    uint32_t memorySize = 0;
    uint32_t textStart = 0;
    uint32_t textEnd = 0;
    uint32_t pc = 0;
    uint32_t x[32] = {};

    // ECALL and EBREAK do nothing unless an owner serves them (trapsEnabled):
    // then the one that ran is recorded here and attention raised, pc
    // already past it. Other SYSTEM words stay no-ops either way.
    enum class Trap : uint8_t { None, Ecall, Ebreak };
    bool trapsEnabled = false;
    Trap trap = Trap::None;

    // Set by Load, by every store that touches the watched range, and by the
    // owner itself from anywhere, a signal handler included (hence
    // volatile sig_atomic_t). Memory changes only through the first two, so
    // an owner that watches a device in memory (the video port) or waits for
    // an outside request clears this and looks only when it is set again.
    volatile std::sig_atomic_t attention = 0;
    // The range [start, start + size) that stores are watched for; size 0
    // watches nothing.
    void watch(uint32_t start, uint32_t size) {
        watchStart = size != 0 ? start : 0; // at 0, touchesWatch is never true for size 0
        watchSize = size;
    }

    // One flag per page of memory, set by every store on the page where the
    // store begins (it may end up to 3 bytes into the next page). Load
    // clears them all. An owner that keeps a copy of memory (the memory
    // watch) compares only the flagged pages and clears them itself; one
    // that writes memory other than through Load says so by noteWritten,
    // before it writes (a recorder keeps the bytes as they were).
    static constexpr uint32_t pageBits = 12;
    std::vector<uint8_t> writtenPages;
    void noteWritten(uint32_t address, uint32_t n) {
        if (n == 0 || uint64_t(address) + n > memorySize) return;
        if (recorder != nullptr) recorder->save(address, n);
        flagWritten(address, n);
        if (touches(address, n, userWatchStart, userWatchSize)) userWatchTouched(address, n);
    }
    // The memory watch's flags alone, for memory put back as it was.
    void flagWritten(uint32_t address, uint32_t n) {
        for (uint32_t page = address >> pageBits; page <= (address + n - 1) >> pageBits; ++page)
            writtenPages[page] = 1;
    }

    // What the store path does beyond the common one, chosen by the caller
    // at compile time (see RiscV_RV32I::StepChecked), so that a loop with
    // neither pays nothing for them.
    enum StoreChecks : unsigned {
        recordStores = 1, // the recorder saves each block before its first write
        watchStores = 2,  // stores into the user's watched range raise attention
    };

    // Keeps memory as it was before writes, a block at a time, for a
    // history: `saved` has one flag per block, set once the block is kept
    // (until the recorder clears it), so a store looks at one flag or two.
    struct Recorder {
        static constexpr uint32_t blockBits = 6;
        uint8_t *saved = nullptr;
        // Keeps the blocks of [address, address + n) that are not flagged.
        virtual void save(uint32_t address, uint32_t n) = 0;

    protected:
        ~Recorder() = default;
    };
    // Set while a program is loaded into an owner that records; savedBlocks
    // is its `saved`, here so that a store reaches it in one load.
    void record(Recorder *r) {
        recorder = r;
        savedBlocks = r != nullptr ? r->saved : nullptr;
    }
    Recorder *recorder = nullptr;
    const uint8_t *savedBlocks = nullptr;

    // The user's watched range, beside the video port's; stores check it
    // only with watchStores. A write into it raises attention and sets
    // userWatchHit with the write's range.
    void watchUser(uint32_t start, uint32_t size) {
        userWatchStart = size != 0 ? start : 0;
        userWatchSize = size;
    }
    struct WriteRange {
        uint32_t address = 0, size = 0;
    };
    bool userWatchHit = false;
    WriteRange userWatchWrite;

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
        if (address - textStart < textSpan) fault("Access to .text segment");
        return memory + address;
    }

    void Load(char *mem, uint32_t size, uint32_t initialPc, uint32_t stackPointer, uint32_t start,
              uint32_t end);
    void Reset(uint32_t initialPc, uint32_t stackPointer);
    void GoTo(uint32_t address);

    void Step() {
        stepWith([this] { Process(); });
    }

    virtual void Process();

protected:
    // Step, with the instruction set's Process passed in so that a derived
    // class whose type is known calls it directly, not through the vtable.
    template <typename ProcessFn> [[gnu::always_inline]] void stepWith(ProcessFn process) {
        // One comparison on the common path; the ordered checks otherwise.
        if (pc - stepBase >= stepSpan) [[unlikely]]
            checkStep();
        process();
        pc += 4;
    }

    // Where every check of Step passes: textStart up to the lower of textEnd
    // and the last word inside memory; empty while no program is loaded.
    // Derived from the fields that only Load changes.
    uint32_t stepBase = 0, stepSpan = 0;
    // textEnd - textStart, or 0 for an empty segment: one comparison per access.
    uint32_t textSpan = 0;
    uint32_t watchStart = 0, watchSize = 0;
    uint32_t userWatchStart = 0, userWatchSize = 0;

    // Before a store that getMemory let through, with the checks asked for.
    template <unsigned checks>
    [[gnu::always_inline]] void beforeStore(uint32_t address, uint32_t n) {
        if constexpr ((checks & recordStores) != 0) {
            const uint8_t *saved = savedBlocks;
            if (!(saved[address >> Recorder::blockBits] &
                  saved[(address + n - 1) >> Recorder::blockBits])) [[unlikely]]
                recorder->save(address, n);
        }
    }

    // After a store that getMemory let through: its page is flagged, and
    // the owner's attention raised when it touched the watched range.
    template <unsigned checks = 0>
    [[gnu::always_inline]] void noteStore(uint32_t address, uint32_t n) {
        writtenPages[address >> pageBits] = 1;
        if (touchesWatch(address, n)) [[unlikely]]
            attention = 1;
        if constexpr ((checks & watchStores) != 0)
            if (touches(address, n, userWatchStart, userWatchSize)) [[unlikely]]
                userWatchTouched(address, n);
    }

    // After a store of n bytes at address, which getMemory let through (so
    // address + n does not wrap): whether it touched the watched range.
    bool touchesWatch(uint32_t address, uint32_t n) const {
        return address + n - 1 - watchStart < watchSize + n - 1;
    }
    static bool touches(uint32_t address, uint32_t n, uint32_t start, uint32_t size) {
        return address + n - 1 - start < size + n - 1;
    }
    [[gnu::cold, gnu::noinline]] void userWatchTouched(uint32_t address, uint32_t n) {
        userWatchHit = true;
        userWatchWrite = {address, n};
        attention = 1;
    }

    struct Bounds {
        uint32_t stepBase, stepSpan, textSpan;
        bool operator==(const Bounds &) const = default;
    };
    Bounds derivedBounds() const;

    // Raises the first of Step's errors that applies.
    void checkStep() const;

    uint32_t readWord(uint32_t address) const {
        const auto *p = reinterpret_cast<const unsigned char *>(memory) + address;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }

    // Every fault of the core is raised here, off the hot path.
    [[noreturn, gnu::cold, gnu::noinline]] static void fault(const char *message);
};
