#include "Machine.h"

#include "Exception.h"
#include "HexText.h"

#include <QRegularExpression>

#include <cstring>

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
    if (end > begin + hugePage)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#endif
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
}

Listing Machine::loadListing(const QStringList &lines, int32_t size, uint32_t initialPc,
                             uint32_t stackPointer) {
    return loadListingWith(
        [&](Listing &listing) { parseListing(lines, memory.get(), uint32_t(memorySize), listing); },
        size, initialPc, stackPointer);
}

Listing Machine::loadListingText(QByteArrayView utf8, int32_t size, uint32_t initialPc,
                                 uint32_t stackPointer) {
    return loadListingWith(
        [&](Listing &listing) {
            parseListingText(utf8, memory.get(), uint32_t(memorySize), listing,
                             KeepRows::SymbolLines);
        },
        size, initialPc, stackPointer);
}

template <typename Parse>
Listing Machine::loadListingWith(Parse parse, int32_t size, uint32_t initialPc,
                                 uint32_t stackPointer) {
    allocateMemory(size);
    Listing listing;
    try {
        parse(listing);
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
    addListingSymbols(listing, symbols);
    return listing;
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

void Machine::loadImage(const program::Image &image, int32_t size, uint32_t initialPc,
                        uint32_t stackPointer, const char *setting) {
    allocateMemory(size);
    try {
        placeImage(image, setting);
    } catch (const Exception &) {
        releaseMemory();
        throw;
    }
    loadCore(initialPc, stackPointer, image.textStart, image.textEnd);
    cpu.Reset(initialPc, stackPointer);
    for (const program::Symbol &symbol : image.symbols) {
        // Section and file symbols, and the $x/$d mapping symbols, name no place.
        if (symbol.name.empty() || symbol.name[0] == '$' || symbol.type == 3 || symbol.type == 4)
            continue;
        // A global name wins over a local one of the same name.
        if (symbol.binding != 0 || !symbols.count(symbol.name)) symbols[symbol.name] = symbol.value;
    }
}
