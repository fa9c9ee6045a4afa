// The simulated machine under every front end: the processor, the memory it
// borrows, the load of a program into it, and the step with its look at the
// video port. The window and the runner only turn gestures and options into
// calls to it and show what it reports.
#pragma once

#include "Environment.h"
#include "History.h"
#include "Listing.h"
#include "ProgramImage.h"
#include "RiscV_RV32I.h"
#include "VideoPort.h"

#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Machine {
public:
    Machine() { setConvention(env::Convention::Standard); }
    Machine(const Machine &) = delete;
    Machine &operator=(const Machine &) = delete;
    virtual ~Machine() = default;

    struct FreeBuffer {
        void operator()(char *p) const noexcept { std::free(p); }
    };
    using Buffer = std::unique_ptr<char[], FreeBuffer>;

    RiscV_RV32I cpu;
    Buffer memory;
    int32_t memorySize = 0; // a signed byte count, as the "Memory size" field gives it

    bool programLoaded() const { return memory != nullptr && memorySize != 0; }

    // Zero-filled memory of `size` bytes. calloc leaves the pages untouched
    // until used, so even a large memory is there at once. Raises "Cannot
    // allocate memory of XXXXXXXX bytes" for a negative size or when the
    // host has no room.
    static Buffer allocateZeroed(int32_t size);

    // What a load takes from the user: the memory's size, where the program
    // starts and its stack, and where the user raises the size (for the
    // message of a program that does not fit).
    struct LoadSettings {
        int32_t memorySize = 0x2000;
        uint32_t initialPc = 0, stackPointer = 0x1A40;
        const char *sizeSetting = "Memory size";
        // The user left the size (and the stack pointer) as they were: an
        // image that does not fit gets the memory it needs (see loadImage).
        bool sizeAutomatic = false, stackAutomatic = false;
    };

    // What the last load chose itself: the memory size and stack pointer
    // it used instead of the settings' (chosen is false when it used them).
    struct Chosen {
        bool chosen = false;
        int32_t memorySize = 0;
        uint32_t stackPointer = 0;
        bool ownStack = false; // the image brings its stack (a .stack section, a __stack symbol)
    };
    Chosen chosenForLoad;
    // The room given to the stack of an image without its own.
    static constexpr uint32_t automaticStack = 0x10000;

    // The one load of every front end, in this order: the memory released
    // and allocated anew (zero-filled), memoryAllocated(), the program's
    // bytes placed, programPlaced(), the core loaded with the text segment,
    // resetAfterLoad(). A failure stops the load where it happens.
    //
    // A front end's steps that fail release the memory: no program then.
    //
    // A listing: its rows go to `rows`, also when a line fails (the rows
    // read so far, the failing one empty); memory then keeps the words
    // before it and the core stays unloaded.
    void loadListing(const QStringList &lines, const LoadSettings &settings, Listing &rows);
    // An image: when `listingLines` is given (its objdump listing), its rows
    // go to `rows`. An image that does not fit raises "needs at least
    // XXXXXXXX bytes of memory: raise " and the size setting, and leaves no
    // program loaded; unless the size is automatic: then the memory covers
    // its sections and the top of its stack (a __stack symbol, as picolibc
    // names it, or the like) and, for an image with neither such a symbol
    // nor a .stack section, 64 KiB of stack above them, with the stack
    // pointer at the top when that is automatic too (see chosenForLoad).
    void loadImage(const program::Image &image, const LoadSettings &settings,
                   Listing *rows = nullptr, const QStringList *listingLines = nullptr);

    // The same listing load, the rows returned; a failure leaves no
    // program loaded.
    Listing loadListing(const QStringList &lines, int32_t size, uint32_t initialPc,
                        uint32_t stackPointer);
    // The same from the listing's UTF-8 text, keeping only the rows that
    // may name a symbol: for a front end without a listing view.
    Listing loadListingText(QByteArrayView utf8, const LoadSettings &settings);

    // The first step of every load: the core lets go of the memory, which is
    // then released, so nothing keeps a released buffer. No program is
    // loaded afterwards.
    void releaseMemory();

    // The loaded program's symbols by name: an image's symbol table, or a
    // listing's "<name>:" lines.
    std::map<std::string, uint32_t> symbols;

    bool videoPortPresent() const { return portPresent; }
    videoport::Record *videoPort() {
        return reinterpret_cast<videoport::Record *>(memory.get() + videoport::address);
    }

    // After an instruction: nothing; a video update to show; an interrupt
    // that was requested; the program's exit (pc on the exiting call); an
    // EBREAK that is no semihosting call (pc past it); a call that waits for
    // input (pc on it: it runs again once input came); a write into a
    // watchpoint (stepChecked with watchStores only; see watchHit()).
    enum class Event { None, VideoUpdate, Interrupt, Exit, Breakpoint, InputWait, Watch };

    // One instruction through the core, and what it left to handle: a video
    // update to show, or an interrupt that was requested. The port's flag
    // can only turn nonzero through a store into the port, so the port is
    // looked at only after one.
    [[gnu::always_inline]] Event stepAndPoll() {
        cpu.Step();
        if (cpu.attention) [[unlikely]]
            return attend();
        return Event::None;
    }

    // stepAndPoll with the store path's extra work (RiscV::StoreChecks):
    // recordStores records the step in the history (see below), watchStores
    // reports writes into the watchpoints as Event::Watch. With both, a
    // write watched and a video update in one instruction report the write,
    // and the update after the next instruction.
    template <unsigned checks> [[gnu::always_inline]] Event stepChecked() {
        constexpr bool records = (checks & RiscV::recordStores) != 0;
        if constexpr (records)
            if (--history.untilCheckpoint < 0) [[unlikely]]
                checkpoint();
        if constexpr ((checks & RiscV::watchStores) != 0) writerPc = cpu.pc;
        stepCounted<checks>();
        if (cpu.attention) [[unlikely]]
            return attendChecked(records);
        return Event::None;
    }
    Event stepRecorded() { return stepChecked<RiscV::recordStores>(); }

    // What an instruction that raised the core's attention left to handle;
    // clears the attention. stepAndPoll's slow path, for loops that step the
    // core themselves.
    Event attend() {
        // Cleared before the interrupt is read: a request made after this
        // sets it again and is seen after the next instruction.
        cpu.attention = 0;
        if (cpu.trap != RiscV::Trap::None) {
            const Event served = serveTrap();
            if (served != Event::None) return served;
        }
        if (interruptRequested) return Event::Interrupt;
        return portPresent && videoport::pending(memory.get()) ? noteVideo() : Event::None;
    }

    // Asks a run to stop between two instructions: stepAndPoll reports
    // Event::Interrupt after the next one. Safe from a signal handler.
    void requestInterrupt() noexcept {
        interruptRequested = 1;
        cpu.attention = 1;
    }
    bool interruptPending() const noexcept { return interruptRequested != 0; }

    // The program's environment: the convention of its calls, its console
    // and the seed of its random numbers.
    env::Environment environment;
    void setConvention(env::Convention convention) {
        environment.convention = convention;
        cpu.trapsEnabled = convention != env::Convention::None;
    }
    env::Convention convention() const { return environment.convention; }

    // A new run of the loaded program, as Reset: the core reset, the
    // environment's heap, input and files anew, the exit forgotten.
    void restart(uint32_t initialPc, uint32_t stackPointer);

    // RARS' programs end by running past their last instruction: with
    // `textEndExits`, the step's fault at the text's end is the program's
    // exit with status 0. exitAtTextEnd(), after a fault, tells whether it
    // was that exit, and notes it (exited(), exitStatus() 0).
    bool textEndExits = false;
    bool exitAtTextEnd() {
        if (!textEndExits || hasExited || !programLoaded() || cpu.pc != cpu.textEnd) return false;
        hasExited = true;
        status = 0;
        return true;
    }

    // Whether the program exited (by a call), and its status; until the
    // next load or restart.
    bool exited() const { return hasExited; }
    int32_t exitStatus() const { return status; }
    // The address of the EBREAK of the last Event::Breakpoint.
    uint32_t breakAddress() const { return breakAt; }

    // After a run-time error: the instruction at pc and, for an access,
    // the address, the size and why it failed; for a call, what the call
    // was and why it failed.
    std::string errorDetail() const;

    // Where the last video update put the ball, if any since the run began
    // (the history puts it back with the rest).
    bool videoShown() const { return video.shown; }
    videoport::Position videoPosition() const { return {video.left, video.top}; }

    // ---- Watchpoints: stop when the program writes a range of memory.
    // Stores check them only in stepChecked with watchStores; calls that
    // write memory (read, read string) check them too.
    struct Watchpoint {
        uint32_t address = 0, length = 0;
    };
    void setWatchpoints(std::vector<Watchpoint> ranges);
    const std::vector<Watchpoint> &watchpoints() const { return watchRanges; }
    // The last write into a watchpoint: the writing instruction's address,
    // the watchpoint, and its bytes before and after.
    struct WatchHit {
        uint32_t pc = 0;
        Watchpoint range;
        std::string before, after;
    };
    const WatchHit &watchHit() const { return lastHit; }

    // ---- The history: what the recorded steps did, to go back through.
    // Only stepChecked with recordStores (stepRecorded) records: while
    // recording, a front end steps no other way, and calls clearHistory()
    // when it changes the state itself (a register or memory edited, pc
    // moved by Go To). Loads and restart() clear it.
    void setRecording(bool on);
    bool recording() const { return recordingOn; }
    void clearHistory();
    // Instructions that can be undone, and the history's bytes.
    uint64_t historyDepth() const { return history.position() - history.start(); }
    size_t historyBytes() const { return history.bytes(); }
    void setHistoryLimit(size_t bytes) { history.limit = bytes; }
    // Undoes the last `count` instructions: registers, pc, memory, the
    // video port and the ball's place, the environment (output counted
    // back, input given back, heap, random numbers, files, exit). False,
    // with nothing changed, when fewer are recorded.
    bool stepBack(uint64_t count = 1);
    // Goes back until the most recent earlier point where pc is at an
    // address `breakpointAt` accepts (before that instruction), or right
    // after the most recent write into a watchpoint, or to the start of the
    // history.
    enum class BackStop { Breakpoint, Watch, Start };
    BackStop runBack(const std::function<bool(uint32_t)> &breakpointAt);

protected:
    // A front end's own steps of a load (see loadListing); by default none,
    // and the core is reset to the settings' PC and stack pointer.
    virtual void memoryAllocated() {}
    // `rows` are the load's rows (none for an image loaded without them); the
    // front end may take them.
    virtual void programPlaced(uint32_t /*textStart*/, uint32_t /*textEnd*/, uint64_t /*written*/,
                               Listing * /*rows*/) {}
    virtual void resetAfterLoad(const LoadSettings &settings);

private:
    void allocateMemory(int32_t size);
    void beginLoad(int32_t size); // allocateMemory and memoryAllocated()
    // A listing load around its parse step.
    template <typename Parse>
    void loadListingWith(Parse parse, const LoadSettings &settings, Listing &rows);
    void placeImage(const program::Image &image, const char *setting);
    LoadSettings automaticSettings(const program::Image &image, const LoadSettings &settings);
    void loadCore(uint32_t initialPc, uint32_t stackPointer, uint32_t textStart, uint32_t textEnd);
    void addImageSymbols(const program::Image &image);

    // The ECALL or EBREAK the core recorded: served, and what it asks of the run.
    Event serveTrap();
    void restartEnvironment(uint32_t heapStart);

    Event attendChecked(bool recorded);
    // The core's step; one that faults is not counted in the history.
    template <unsigned checks> [[gnu::always_inline]] void stepCounted() {
        if constexpr ((checks & RiscV::recordStores) != 0) {
            try {
                cpu.StepChecked<checks>();
            } catch (...) {
                history.uncount();
                throw;
            }
        } else {
            cpu.StepChecked<checks>();
        }
    }
    Event noteVideo();
    bool watchTouched();
    void refreshWatchShadows();
    History::State snapshot() const;
    void checkpoint();
    // Back to `target` (not before the history's start): the latest
    // checkpoint at or before it, then the run made again up to it.
    void goBackTo(uint64_t target);
    void replayTo(uint64_t target, const std::function<void(uint64_t, Event)> &after = {});

    History history;
    bool recordingOn = false;
    uint32_t writerPc = 0;
    std::vector<Watchpoint> watchRanges;
    std::vector<std::string> watchShadows;
    WatchHit lastHit;
    struct Video {
        bool shown = false;
        int32_t left = 0, top = 0;
    } video;

    bool portPresent = false;
    bool imageOverPort = false;
    bool hasExited = false;
    int32_t status = 0;
    uint32_t breakAt = 0;
    uint32_t heapStart = 0; // a section of the placed image covers the port
    volatile std::sig_atomic_t interruptRequested = 0;
};
