#include "Input.h"

#include "Assembler.h"
#include "Disassembler.h"
#include "Exception.h"
#include "HexText.h"
#include "ProgramFile.h"
#include "SampleListing.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {

void print(QByteArrayView text) {
    std::fwrite(text.data(), 1, size_t(text.size()), stdout);
}

[[noreturn]] void loadFailed(const Exception &e) {
    inputError(QStringLiteral("load failed: %1").arg(QString::fromStdString(e.Message())));
}

// A listing's failure says where: the window shows the row, the runner the line.
[[noreturn]] void listingFailed(const ListingError &e) {
    inputError(QStringLiteral("load failed: %1 at line %2: %3")
                   .arg(QString::fromStdString(e.Message()), QString::number(e.line), e.text));
}

void warnOddRows(const Listing &listing) {
    for (const OddRow &row : listing.oddRows)
        warning(QStringLiteral("line %1 loads as an instruction at %2, as the listing rules read "
                               "%3: %4")
                    .arg(QString::number(row.line), ConvertToString(int32_t(row.address)),
                         row.noColon ? QStringLiteral("an address without its colon (its last "
                                                      "character dropped)")
                                     : QStringLiteral("a field that is not hex (a digit pair "
                                                      "that is not hex counts as 00)"),
                         row.text));
    if (listing.oddRowCount > listing.oddRows.size())
        warning(QStringLiteral("%1 more such line(s)")
                    .arg(listing.oddRowCount - listing.oddRows.size()));
}

// An ELF file given no --mem-size gets the memory it needs (`automatic`).
Machine::LoadSettings settings(const Options &o, uint32_t entry, bool automatic = false) {
    Machine::LoadSettings s;
    s.memorySize = o.memorySize;
    s.initialPc = o.pcGiven ? o.initialPc : entry;
    s.stackPointer = o.stackPointer;
    s.sizeSetting = "--mem-size";
    s.sizeAutomatic = automatic && !o.memorySizeGiven;
    s.stackAutomatic = automatic && !o.stackPointerGiven;
    return s;
}

[[noreturn]] void nothingToRun(const QString &name) {
    inputError(QStringLiteral("%1 holds no instructions: nothing to run").arg(name));
}

void loadImage(Machine &machine, const Options &o, const program::Image &image, const QString &name,
               bool elf) {
    if (o.disassemble) {
        print(disasm::objdumpListing(image, name.toStdString()));
        std::exit(exitRunOk);
    }
    try {
        machine.loadImage(image, settings(o, image.entry, elf));
    } catch (const Exception &e) {
        loadFailed(e);
    }
    if (image.textEnd <= image.textStart) nothingToRun(name);
}

void loadAssembly(Machine &machine, const Options &o, const QString &name, const QByteArray &text) {
    const std::string file = name.toStdString();
    // No byte is made for a program larger than the memory it goes into.
    const assembler::AsmResult result = assembler::assemble(
        text.toStdString(), file, uint64_t(std::max<int32_t>(o.memorySize, 0)), o.dialect);
    if (!result.ok()) {
        // Every error, as GNU as reports them; nothing runs.
        for (const assembler::AsmDiagnostic &d : result.errors)
            std::fprintf(stderr, "%s\n", assembler::formatDiagnostic(file, d).c_str());
        std::exit(exitUsage);
    }
    loadImage(machine, o, result.image, name, false);
}

void loadListing(Machine &machine, const Options &o, QByteArrayView utf8, const QString &name) {
    if (o.disassemble) {
        print(utf8); // a listing already is the disassembly
        std::exit(exitRunOk);
    }
    Listing listing;
    try {
        listing = machine.loadListingText(utf8, settings(o, o.initialPc));
    } catch (const ListingError &e) {
        listingFailed(e);
    } catch (const Exception &e) {
        loadFailed(e);
    }
    warnOddRows(listing);
    for (const QString &hint : listingHints(
             listing, QStringLiteral("For assembly source, name it .s or .asm, or pass --asm.")))
        warning(hint);
    if (listing.textEnd == 0) nothingToRun(name);
}

} // namespace

void loadInput(Machine &machine, const Options &o) {
    if (!o.input) {
        loadListing(machine, o, sampleListingText().toUtf8(), QStringLiteral("the sample"));
        return;
    }
    const QString &name = *o.input;
    ProgramSource source;
    try {
        // The name's own bytes: one that is not UTF-8 reaches the file system as given.
        const QByteArray bytes =
            name == QLatin1String("-")
                ? readProgramStream(STDIN_FILENO, name)
                : readProgramFile(QByteArray::fromStdString(o.inputPath), name);
        source = recogniseProgram(bytes, name, o.assembly || isAssemblyName(name));
    } catch (const Exception &e) {
        inputError(argumentText(e.Message().c_str()));
    }
    switch (source.form) {
    case ProgramSource::Form::Elf: loadImage(machine, o, source.image, name, true); break;
    case ProgramSource::Form::Assembly: loadAssembly(machine, o, name, source.text); break;
    case ProgramSource::Form::Listing: loadListing(machine, o, source.text, name); break;
    }
}

uint32_t resolveAddress(const Machine &machine, const QString &text, const char *option) {
    const auto symbol = machine.symbols.find(text.toStdString());
    if (symbol != machine.symbols.end()) return symbol->second;
    const std::optional<uint32_t> value = parseHex(text);
    if (!value)
        usageError(QStringLiteral("--%1 takes a symbol of the program or hex (an optional 0x and "
                                  "1 to 8 hex digits), not '%2'")
                       .arg(QLatin1String(option), text));
    return *value;
}
