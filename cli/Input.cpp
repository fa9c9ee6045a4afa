#include "Input.h"

#include "Assembler.h"
#include "Disassembler.h"
#include "Elf.h"
#include "Exception.h"
#include "SampleListing.h"

#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>

namespace {

const QString expected =
    QStringLiteral("expected an objdump -d listing, a RISC-V ELF executable or assembly source");

QByteArray readBytes(const QString &path, const std::string &rawPath) {
    QFile file;
    bool ok;
    if (path == QLatin1String("-"))
        ok = file.open(stdin, QIODevice::ReadOnly);
    else {
        // The name's own bytes: Qt's name encoding would change one that is not UTF-8.
        const int fd = ::open(rawPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            inputError(QStringLiteral("cannot read %1: %2")
                           .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        ok = file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    }
    if (!ok) inputError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

void print(const std::string &text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

bool assemblyName(const QString &path) {
    return path.endsWith(QLatin1String(".s"), Qt::CaseInsensitive) ||
           path.endsWith(QLatin1String(".asm"), Qt::CaseInsensitive);
}

void loadFailed(const Exception &e) {
    inputError(QStringLiteral("load failed: %1").arg(QString::fromStdString(e.Message())));
}

void loadImage(Machine &machine, const Options &o, const program::Image &image) {
    try {
        machine.loadImage(image, o.memorySize, o.pcGiven ? o.initialPc : image.entry,
                          o.stackPointer, "--mem-size");
    } catch (const Exception &e) {
        loadFailed(e);
    }
}

void loadElf(Machine &machine, const Options &o, const QString &name, const QByteArray &bytes) {
    program::Image image;
    try {
        image = elf::readElf(reinterpret_cast<const uint8_t *>(bytes.constData()),
                             size_t(bytes.size()));
    } catch (const program::LoadError &e) {
        inputError(QStringLiteral("%1: %2").arg(name, QString::fromStdString(e.what())));
    }
    if (o.disassemble) {
        print(disasm::objdumpListing(image, name.toStdString()));
        std::exit(exitRunOk);
    }
    loadImage(machine, o, image);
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
    if (o.disassemble) {
        print(disasm::objdumpListing(result.image, file));
        std::exit(exitRunOk);
    }
    loadImage(machine, o, result.image);
}

void loadListing(Machine &machine, const Options &o, const QStringList &lines) {
    Listing listing;
    try {
        listing = machine.loadListing(lines, o.memorySize, o.initialPc, o.stackPointer);
    } catch (const Exception &e) {
        loadFailed(e);
    }
    for (const QString &hint : listingHints(
             listing, QStringLiteral("For assembly source, name it .s or .asm, or pass --asm.")))
        warning(hint);
}

} // namespace

void loadInput(Machine &machine, const Options &o) {
    if (!o.input) {
        if (o.disassemble) {
            print(sampleListingText().toStdString());
            std::exit(exitRunOk);
        }
        loadListing(machine, o, sampleListingLines());
        return;
    }
    const QString &name = *o.input;
    const QByteArray bytes = readBytes(name, o.inputPath);
    if (bytes.isEmpty()) inputError(QStringLiteral("%1 is empty: %2").arg(name, expected));
    if (elf::isElf(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()))) {
        loadElf(machine, o, name, bytes);
        return;
    }
    // Text from here on: a NUL or a byte sequence that is not UTF-8 is neither.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    if (utf8.hasError() || bytes.contains('\0'))
        inputError(QStringLiteral("%1 holds binary data: %2").arg(name, expected));
    if (o.assembly || assemblyName(name)) {
        loadAssembly(machine, o, name, text);
        return;
    }
    if (o.disassemble) {
        print(text.toStdString()); // a listing already is the disassembly
        std::exit(exitRunOk);
    }
    loadListing(machine, o, splitListingText(text));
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
