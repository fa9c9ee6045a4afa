// The simulated machine under every front end: the processor, the memory it
// borrows, the load of a program into it, and the step with its look at the
// video port. The window and the runner only turn gestures and options into
// calls to it and show what it reports.
#pragma once

#include "Listing.h"
#include "ProgramImage.h"
#include "RiscV_RV32I.h"
#include "VideoPort.h"

#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

class Machine {
public:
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

    // The first step of every load: the core lets go of the memory, which is
    // then released, so nothing keeps a released buffer. No program is
    // loaded afterwards.
    void releaseMemory();
    // Releases the memory and allocates `size` zeroed bytes in its place.
    void allocateMemory(int32_t size);
    // The last step of every load: the core gets the memory and the text
    // segment, and the video port is looked for: it is there when memory
    // holds it and neither the text nor a section of a placed image covers it.
    void loadCore(uint32_t initialPc, uint32_t stackPointer, uint32_t textStart, uint32_t textEnd);

    // A whole listing load as the runner and the tests make it: memory, the
    // lines, the core loaded and reset. Raises what the load raises; a
    // failure leaves no program loaded.
    Listing loadListing(const QStringList &lines, int32_t size, uint32_t initialPc,
                        uint32_t stackPointer);
    // The same from the listing's UTF-8 text, keeping only the rows that
    // may name a symbol: a front end without a listing view.
    Listing loadListingText(QByteArrayView utf8, int32_t size, uint32_t initialPc,
                            uint32_t stackPointer);

    // Puts every section of the image at its address in the memory, which
    // is zero-filled and must hold them all: otherwise raises "needs at
    // least XXXXXXXX bytes of memory: raise " and `setting`.
    void placeImage(const program::Image &image, const char *setting = "Memory size");
    // A whole image load: memory, the sections, the core loaded with the
    // image's text segment and reset.
    void loadImage(const program::Image &image, int32_t size, uint32_t initialPc,
                   uint32_t stackPointer, const char *setting = "Memory size");

    // The loaded program's symbols by name: an image's symbol table, or a
    // listing's "<name>:" lines.
    std::map<std::string, uint32_t> symbols;

    bool videoPortPresent() const { return portPresent; }
    videoport::Record *videoPort() {
        return reinterpret_cast<videoport::Record *>(memory.get() + videoport::address);
    }

    enum class Event { None, VideoUpdate, Interrupt };

    // One instruction through the core, and what it left to handle: a video
    // update to show, or an interrupt that was requested. The port's flag
    // can only turn nonzero through a load or a store into the port, so the
    // port is looked at only after one.
    [[gnu::always_inline]] Event stepAndPoll() {
        cpu.Step();
        if (cpu.attention) [[unlikely]]
            return attend();
        return Event::None;
    }

    // What an instruction that raised the core's attention left to handle;
    // clears the attention. stepAndPoll's slow path, for loops that step the
    // core themselves.
    Event attend() {
        // Cleared before the interrupt is read: a request made after this
        // sets it again and is seen after the next instruction.
        cpu.attention = 0;
        if (interruptRequested) return Event::Interrupt;
        return portPresent && videoport::pending(memory.get()) ? Event::VideoUpdate : Event::None;
    }

    // Asks a run to stop between two instructions: stepAndPoll reports
    // Event::Interrupt after the next one. Safe from a signal handler.
    void requestInterrupt() noexcept {
        interruptRequested = 1;
        cpu.attention = 1;
    }

private:
    // A listing load around its parse step.
    template <typename Parse>
    Listing loadListingWith(Parse parse, int32_t size, uint32_t initialPc, uint32_t stackPointer);

    bool portPresent = false;
    bool imageOverPort = false; // a section of the placed image covers the port
    volatile std::sig_atomic_t interruptRequested = 0;
};
