#include "Machine.h"

#include "Exception.h"
#include "HexText.h"

#include <QRegularExpression>

#include <algorithm>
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

void Machine::loadImage(const program::Image &image, const LoadSettings &settings, Listing *rows,
                        const QStringList *listingLines) {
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
    resetAfterLoad(settings);
}
