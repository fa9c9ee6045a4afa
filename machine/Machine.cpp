#include "Machine.h"

#include "Disassembler.h"
#include "Exception.h"
#include "HexText.h"
#include "fields.h"

#include <QRegularExpression>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

Machine::Buffer Machine::allocateZeroed(int32_t size) {
    char *p = size < 0 ? nullptr : static_cast<char *>(std::calloc(size_t(size ? size : 1), 1));
    if (p == nullptr)
        throw Exception("Cannot allocate memory of " + ConvertToString(size).toStdString() +
                        " bytes");
    return Buffer(p);
}

namespace {

// objdump's symbol lines: "00000078 <main>:", with 8 or 16 digits.
void addListingSymbols(const Listing &listing, std::map<std::string, uint32_t> &symbols) {
    static const QRegularExpression symbolLine(
        QStringLiteral("^\\s*([0-9a-fA-F]{1,16}) <([^<>]+)>:\\s*$"));
    for (const ListingRow &row : listing.rows) {
        if (row.isInstruction() || !row.line.contains(u'<')) continue;
        const QRegularExpressionMatch m = symbolLine.match(row.line);
        if (!m.hasMatch()) continue;
        bool ok = false;
        const qulonglong address = m.captured(1).toULongLong(&ok, 16);
        if (ok && address <= 0xFFFFFFFFu)
            symbols.emplace(m.captured(2).toStdString(), uint32_t(address));
    }
}

} // namespace

void Machine::releaseMemory() {
    cpu.record(nullptr);
    history.attach(nullptr, 0);
    cpu.Load(nullptr, 0, cpu.pc, cpu.getRegister(2), cpu.textStart, cpu.textEnd);
    portPresent = false;
    imageOverPort = false;
    symbols.clear();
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
    portPresent = programLoaded() && !imageOverPort &&
                  videoport::present(uint32_t(memorySize), textStart, textEnd);
    cpu.watch(videoport::address, portPresent ? videoport::size : 0);
    history.attach(memory.get(), uint32_t(memorySize));
    cpu.record(programLoaded() ? &history : nullptr);
    watchRanges.clear();
    watchShadows.clear();
    cpu.watchUser(0, 0);
}

void Machine::resetAfterLoad(const LoadSettings &settings) {
    // As "Reset" after "Load ASM", which needs a program.
    if (!programLoaded()) throw Exception("Program not loaded");
    cpu.Reset(settings.initialPc, settings.stackPointer);
}

void Machine::beginLoad(int32_t size) {
    allocateMemory(size);
    try {
        memoryAllocated();
    } catch (const Exception &) {
        releaseMemory();
        throw;
    }
}

void Machine::loadListing(const QStringList &lines, const LoadSettings &settings, Listing &rows) {
    loadListingWith(
        [&](Listing &listing) { parseListing(lines, memory.get(), uint32_t(memorySize), listing); },
        settings, rows);
}

Listing Machine::loadListingText(QByteArrayView utf8, const LoadSettings &settings) {
    Listing rows;
    try {
        loadListingWith(
            [&](Listing &listing) {
                parseListingText(utf8, memory.get(), uint32_t(memorySize), listing,
                                 KeepRows::SymbolLines);
            },
            settings, rows);
    } catch (const Exception &) {
        releaseMemory();
        throw;
    }
    return rows;
}

template <typename Parse>
void Machine::loadListingWith(Parse parse, const LoadSettings &settings, Listing &rows) {
    rows = Listing();
    chosenForLoad = Chosen{};
    beginLoad(settings.memorySize);
    parse(rows);
    addListingSymbols(rows, symbols);
    // Both buffers started zero-filled: beyond the highest instruction
    // nothing was written.
    uint64_t written = 0;
    for (const ListingRow &row : rows.rows)
        if (row.isInstruction()) written = std::max(written, uint64_t(row.tag) + 4);
    const uint32_t textEnd = rows.textEnd;
    programPlaced(0, textEnd, written, &rows);
    loadCore(settings.initialPc, settings.stackPointer, 0, textEnd);
    restartEnvironment(uint32_t(std::min<uint64_t>(written, uint32_t(memorySize))));
    resetAfterLoad(settings);
}

Listing Machine::loadListing(const QStringList &lines, int32_t size, uint32_t initialPc,
                             uint32_t stackPointer) {
    Listing rows;
    try {
        loadListing(lines, LoadSettings{size, initialPc, stackPointer}, rows);
    } catch (const Exception &) {
        releaseMemory();
        throw;
    }
    return rows;
}

void Machine::placeImage(const program::Image &image, const char *setting) {
    if (image.memoryNeeded > uint64_t(uint32_t(memorySize)) || memorySize < 0)
        throw Exception(program::memoryNeededMessage(image.memoryNeeded, setting));
    for (const program::Section &section : image.sections) {
        if (section.nobits || section.bytes.empty()) continue;
        // memoryNeeded covers every section; an image that says otherwise is refused.
        if (uint64_t(section.address) + section.bytes.size() > uint32_t(memorySize))
            throw Exception(program::memoryNeededMessage(
                uint64_t(section.address) + section.bytes.size(), setting));
        std::memcpy(memory.get() + section.address, section.bytes.data(), section.bytes.size());
    }
    // A program's own data over the port is its memory, not the port.
    for (const program::Section &section : image.sections)
        if (section.address < videoport::address + videoport::size &&
            uint64_t(section.address) + section.size > videoport::address)
            imageOverPort = true;
}

void Machine::addImageSymbols(const program::Image &image) {
    for (const program::Symbol &symbol : image.symbols) {
        // Section and file symbols, and the $x/$d mapping symbols, name no place.
        if (symbol.name.empty() || symbol.name[0] == '$' || symbol.type == 3 || symbol.type == 4)
            continue;
        // A global name wins over a local one of the same name.
        if (symbol.binding != 0 || !symbols.count(symbol.name)) symbols[symbol.name] = symbol.value;
    }
}

Machine::LoadSettings Machine::automaticSettings(const program::Image &image,
                                                 const LoadSettings &settings) {
    chosenForLoad = Chosen{};
    // Start-up code sets sp to the top of its stack, which linker scripts
    // name by one of these symbols (picolibc's is __stack): memory must
    // reach it.
    uint64_t needed = image.memoryNeeded;
    bool stackSymbol = false;
    for (const program::Symbol &symbol : image.symbols)
        for (const char *name : {"__stack", "__stack_top", "_stack_top", "__StackTop", "_estack"})
            if (symbol.name == name && symbol.value <= 0x7FFFFFFF) {
                needed = std::max<uint64_t>(needed, symbol.value);
                stackSymbol = true;
            }
    if (!settings.sizeAutomatic || settings.memorySize < 0 ||
        needed <= uint64_t(settings.memorySize) || needed > 0x7FFFFFFF)
        return settings;
    LoadSettings s = settings;
    Chosen &c = chosenForLoad;
    c.chosen = true;
    c.ownStack =
        stackSymbol || std::any_of(image.sections.begin(), image.sections.end(),
                                   [](const program::Section &x) { return x.name == ".stack"; });
    uint64_t size = needed;
    if (!c.ownStack) size = ((size + 0xFFF) & ~uint64_t(0xFFF)) + automaticStack;
    s.memorySize = int32_t(std::min<uint64_t>(size, 0x7FFFFFFF));
    if (!c.ownStack && settings.stackAutomatic) s.stackPointer = uint32_t(s.memorySize) & ~15u;
    c.memorySize = s.memorySize;
    c.stackPointer = s.stackPointer;
    return s;
}

void Machine::loadImage(const program::Image &image, const LoadSettings &requested, Listing *rows,
                        const QStringList *listingLines) {
    const LoadSettings settings = automaticSettings(image, requested);
    beginLoad(settings.memorySize);
    try {
        placeImage(image, settings.sizeSetting);
    } catch (const Exception &) {
        releaseMemory();
        throw;
    }
    if (rows != nullptr) {
        // The rows come from the image's listing; its words are the image's
        // own, already in memory.
        *rows = Listing();
        if (listingLines != nullptr)
            parseListing(*listingLines, memory.get(), uint32_t(memorySize), *rows);
    }
    addImageSymbols(image);
    programPlaced(image.textStart, image.textEnd, image.memoryNeeded, rows);
    loadCore(settings.initialPc, settings.stackPointer, image.textStart, image.textEnd);
    // The heap starts after the highest section; a stack section at the
    // top of memory is the stack's, not the heap's.
    uint64_t highest = 0;
    for (const program::Section &section : image.sections)
        if (section.name != ".stack")
            highest = std::max(highest, uint64_t(section.address) + section.size);
    restartEnvironment(uint32_t(std::min<uint64_t>(highest, uint32_t(memorySize))));
    resetAfterLoad(settings);
}

void Machine::restartEnvironment(uint32_t start) {
    heapStart = start;
    environment.restart(start);
    hasExited = false;
    status = 0;
    cpu.trap = RiscV::Trap::None;
    video = Video{};
    history.clear();
}

void Machine::restart(uint32_t initialPc, uint32_t stackPointer) {
    cpu.Reset(initialPc, stackPointer);
    restartEnvironment(heapStart);
    refreshWatchShadows();
}

Machine::Event Machine::noteVideo() {
    const auto *port = reinterpret_cast<const unsigned char *>(memory.get()) + videoport::address;
    video = {true, int16_t(uint16_t(port[2] | port[3] << 8)),
             int16_t(uint16_t(port[4] | port[5] << 8))};
    return Event::VideoUpdate;
}

// ---- Watchpoints

void Machine::setWatchpoints(std::vector<Watchpoint> ranges) {
    watchRanges.clear();
    uint64_t low = UINT64_MAX, high = 0;
    for (const Watchpoint &w : ranges) {
        if (w.length == 0 || !programLoaded()) continue;
        const uint64_t end =
            std::min<uint64_t>(uint64_t(w.address) + w.length, uint32_t(memorySize));
        if (w.address >= end) continue;
        watchRanges.push_back({w.address, uint32_t(end - w.address)});
        low = std::min<uint64_t>(low, w.address);
        high = std::max(high, end);
    }
    // The core checks one range: the hull of them all; the slow path
    // tells which (if any) was written.
    if (watchRanges.empty())
        cpu.watchUser(0, 0);
    else
        cpu.watchUser(uint32_t(low), uint32_t(high - low));
    cpu.userWatchHit = false;
    refreshWatchShadows();
}

void Machine::refreshWatchShadows() {
    watchShadows.clear();
    for (const Watchpoint &w : watchRanges)
        watchShadows.emplace_back(memory.get() + w.address, w.length);
}

bool Machine::watchTouched() {
    if (!cpu.userWatchHit) return false;
    cpu.userWatchHit = false;
    const RiscV::WriteRange write = cpu.userWatchWrite;
    bool hit = false;
    for (size_t i = 0; i < watchRanges.size(); ++i) {
        const Watchpoint &w = watchRanges[i];
        std::string now(memory.get() + w.address, w.length);
        const bool overlaps = uint64_t(write.address) < uint64_t(w.address) + w.length &&
                              uint64_t(w.address) < uint64_t(write.address) + write.size;
        if (overlaps && !hit) {
            lastHit = {writerPc, w, watchShadows[i], now};
            hit = true;
        }
        watchShadows[i] = std::move(now);
    }
    return hit;
}

Machine::Event Machine::attendChecked(bool recorded) {
    Event event;
    try {
        event = attend();
    } catch (const Exception &) {
        if (recorded) history.uncount(); // a call that failed did not execute
        throw;
    }
    if (event == Event::InputWait && recorded) history.uncount();
    if (watchTouched()) {
        if (event == Event::VideoUpdate) cpu.attention = 1; // seen after the next instruction
        if (event == Event::None || event == Event::VideoUpdate) return Event::Watch;
    }
    return event;
}

// ---- The history

void Machine::setRecording(bool on) {
    recordingOn = on;
    history.clear();
    environment.keepLogs(on);
}

void Machine::clearHistory() {
    history.clear();
    environment.forgetBefore(environment.state());
}

History::State Machine::snapshot() const {
    History::State s;
    s.pc = cpu.pc;
    std::copy(std::begin(cpu.x), std::end(cpu.x), s.x);
    s.environment = environment.state();
    s.exited = hasExited;
    s.status = status;
    s.breakAt = breakAt;
    s.videoShown = video.shown;
    s.videoLeft = video.left;
    s.videoTop = video.top;
    return s;
}

void Machine::checkpoint() {
    environment.forgetBefore(history.checkpoint(snapshot()).environment);
}

void Machine::goBackTo(uint64_t target) {
    const History::State &s =
        history.restore(target, [this](uint32_t at, uint32_t n) { cpu.flagWritten(at, n); });
    cpu.pc = s.pc;
    std::copy(std::begin(s.x), std::end(s.x), cpu.x);
    environment.restore(s.environment);
    hasExited = s.exited;
    status = s.status;
    breakAt = s.breakAt;
    video = {s.videoShown, s.videoLeft, s.videoTop};
    cpu.trap = RiscV::Trap::None;
    cpu.userWatchHit = false;
    refreshWatchShadows();
    replayTo(target);
}

void Machine::replayTo(uint64_t target, const std::function<void(uint64_t, Event)> &after) {
    constexpr unsigned checks = RiscV::recordStores | RiscV::watchStores;
    environment.replaying = true;
    bool interrupted = false;
    try {
        while (history.position() < target) {
            Event event = stepChecked<checks>();
            // An interrupt asked for meanwhile waits for the run that follows;
            // the video port is looked at as it was then.
            if (event == Event::InputWait)
                throw Exception("The history cannot be run again: input it read is missing");
            if (event == Event::Interrupt) {
                interrupted = true;
                event = portPresent && videoport::pending(memory.get()) ? noteVideo() : Event::None;
            }
            if (event == Event::VideoUpdate) videoport::take(videoPort());
            if (event == Event::Watch && cpu.attention && portPresent &&
                videoport::pending(memory.get())) {
                noteVideo();
                videoport::take(videoPort());
            }
            if (after) after(history.position(), event);
        }
    } catch (...) {
        environment.replaying = false;
        throw;
    }
    environment.replaying = false;
    if (interrupted) cpu.attention = 1;
}

bool Machine::stepBack(uint64_t count) {
    if (!programLoaded() || history.empty() || count > historyDepth()) return false;
    if (count == 0) return true;
    goBackTo(history.position() - count);
    return true;
}

Machine::BackStop Machine::runBack(const std::function<bool(uint32_t)> &breakpointAt) {
    if (!programLoaded() || history.empty()) return BackStop::Start;
    const uint64_t from = history.position();
    uint64_t scanEnd = from;
    for (;;) {
        const std::optional<uint64_t> start = history.checkpointBefore(scanEnd);
        if (!start) break;
        // The interval from that checkpoint to scanEnd, made again: its
        // last stop wins.
        goBackTo(*start);
        std::optional<uint64_t> stop;
        BackStop kind = BackStop::Start;
        if (breakpointAt(cpu.pc)) stop = *start, kind = BackStop::Breakpoint;
        replayTo(scanEnd, [&](uint64_t at, Event event) {
            if (event == Event::Watch && at < from) stop = at, kind = BackStop::Watch;
            if (at < scanEnd && breakpointAt(cpu.pc)) stop = at, kind = BackStop::Breakpoint;
        });
        if (stop) {
            goBackTo(*stop);
            if (kind == BackStop::Watch) {
                // The hit as the write made it, with the bytes before it.
                goBackTo(*stop - 1);
                replayTo(*stop);
            }
            return kind;
        }
        scanEnd = *start;
    }
    goBackTo(history.start());
    return BackStop::Start;
}

Machine::Event Machine::serveTrap() {
    const RiscV::Trap trap = cpu.trap;
    cpu.trap = RiscV::Trap::None;
    // The call is served at its own address, where an error leaves pc.
    const uint32_t at = cpu.pc - 4;
    cpu.pc = at;
    const env::Outcome outcome =
        trap == RiscV::Trap::Ecall ? environment.ecall(cpu) : environment.ebreak(cpu);
    // An exit and a wait leave pc on the call; the rest go past it.
    switch (outcome.kind) {
    case env::Outcome::Wait: return Event::InputWait;
    case env::Outcome::Exit:
        hasExited = true;
        status = outcome.status;
        return Event::Exit;
    case env::Outcome::Breakpoint: breakAt = at; break;
    case env::Outcome::Continue: break;
    }
    cpu.pc = at + 4;
    return outcome.kind == env::Outcome::Breakpoint ? Event::Breakpoint : Event::None;
}

namespace {

std::string hex8(uint32_t v) {
    char text[9];
    std::snprintf(text, sizeof text, "%08" PRIX32, v);
    return text;
}

} // namespace

std::string Machine::errorDetail() const {
    // A listing load that failed keeps the memory but leaves the core unloaded.
    if (!programLoaded() || cpu.memory == nullptr) return "no program is loaded";
    const uint32_t pc = cpu.pc, size = uint32_t(memorySize);
    const std::string segment = hex8(cpu.textStart) + "-" + hex8(cpu.textEnd);
    if (uint64_t(pc) + 4 > size)
        return "pc " + hex8(pc) + " is outside memory of size " + hex8(size);
    if (pc < cpu.textStart || pc >= cpu.textEnd)
        return "pc " + hex8(pc) + " is outside the text segment " + segment;
    const uint32_t word = cpu.getInstruction();
    // A call fails at its own address; nothing else faults on an ECALL or EBREAK.
    if ((word == 0x00000073 || word == 0x00100073) && !environment.detail.empty())
        return environment.detail;
    const disasm::Instruction insn = disasm::disassembleInstruction(word, pc);
    if (insn.mnemonic.empty() || insn.mnemonic[0] == '.')
        return "word " + hex8(word) + " at " + hex8(pc) + " is no RV32IM instruction";
    std::string text = insn.mnemonic;
    if (!insn.operands.empty()) text += ' ' + insn.operands;
    text += " at " + hex8(pc);
    const fields::Access access = fields::accessOf(word);
    if (access.bytes != 0) {
        const uint32_t n = access.bytes;
        const uint32_t address = cpu.getRegister(fields::rs1(word)) + uint32_t(access.offset);
        if (uint64_t(address) + n > size)
            text += ": " + env::byteCount(n) + " at " + hex8(address) +
                    ", outside memory of size " + hex8(size);
        else if (address >= cpu.textStart && address < cpu.textEnd)
            text += ": " + env::byteCount(n) + " at " + hex8(address) +
                    ", inside the text segment " + segment;
    }
    return text;
}
