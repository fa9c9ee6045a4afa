#include "Input.h"

#include "Assembler.h"
#include "Disassembler.h"
#include "Exception.h"
#include "ProgramFile.h"
#include "SampleListing.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

void print(const std::string &text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

[[noreturn]] void failed(const Exception &e) {
    inputError(QString::fromStdString(e.Message()));
}

Machine::LoadSettings settings(const Options &o, uint32_t entry) {
    Machine::LoadSettings s;
    s.memorySize = o.memorySize;
    s.initialPc = o.pcGiven ? o.initialPc : entry;
    s.stackPointer = o.stackPointer;
    s.sizeSetting = "--mem-size";
    return s;
}

void loadImage(Machine &machine, const Options &o, const program::Image &image,
               const QString &name) {
    if (o.disassemble) {
        print(disasm::objdumpListing(image, name.toStdString()));
        std::exit(exitRunOk);
    }
    try {
        machine.loadImage(image, settings(o, image.entry));
    } catch (const Exception &e) {
        inputError(QStringLiteral("load failed: %1").arg(QString::fromStdString(e.Message())));
    }
    if (image.textEnd <= image.textStart)
        inputError(QStringLiteral("%1 holds no instructions: nothing to run").arg(name));
}

void loadAssembly(Machine &machine, const Options &o, const QString &name, const QString &text) {
    const std::string file = name.toStdString();
    const assembler::AsmResult result = assembler::assemble(text.toStdString(), file);
    if (!result.ok()) {
        // Every error, as GNU as reports them; nothing runs.
        for (const assembler::AsmDiagnostic &d : result.errors)
            std::fprintf(stderr, "%s\n", assembler::formatDiagnostic(file, d).c_str());
        std::exit(exitUsage);
    }
    loadImage(machine, o, result.image, name);
}

void loadListing(Machine &machine, const Options &o, const QStringList &lines,
                 const QString &name) {
    if (o.disassemble) {
        print(lines.join(u'\n').toStdString()); // a listing already is the disassembly
        std::exit(exitRunOk);
    }
    Listing listing;
    try {
        listing = machine.loadListing(lines, o.memorySize, o.initialPc, o.stackPointer);
    } catch (const Exception &e) {
        inputError(QStringLiteral("load failed: %1").arg(QString::fromStdString(e.Message())));
    }
    for (const QString &hint : listingHints(
             listing, QStringLiteral("For assembly source, name it .s or .asm, or pass --asm.")))
        warning(hint);
    if (std::none_of(listing.rows.begin(), listing.rows.end(),
                     [](const ListingRow &r) { return r.isInstruction(); }))
        inputError(QStringLiteral("%1 holds no instructions: nothing to run").arg(name));
}

} // namespace

void loadInput(Machine &machine, const Options &o) {
    if (!o.input) {
        if (o.disassemble) {
            print(sampleListingText().toStdString());
            std::exit(exitRunOk);
        }
        loadListing(machine, o, sampleListingLines(), QStringLiteral("the sample"));
        return;
    }
    const QString &name = *o.input;
    ProgramSource source;
    try {
        const QByteArray bytes = name == QLatin1String("-")
                                     ? readProgramStream(STDIN_FILENO, name)
                                     : readProgramFile(QFile::encodeName(name), name);
        source = recogniseProgram(bytes, name, o.assembly || isAssemblyName(name));
    } catch (const Exception &e) {
        failed(e);
    }
    switch (source.form) {
    case ProgramSource::Form::Elf: loadImage(machine, o, source.image, name); break;
    case ProgramSource::Form::Assembly: loadAssembly(machine, o, name, source.text); break;
    case ProgramSource::Form::Listing:
        loadListing(machine, o, splitListingText(source.text), name);
        break;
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
