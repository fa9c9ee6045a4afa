#include "Input.h"

#include "Assembler.h"
#include "Disassembler.h"
#include "Elf.h"
#include "Exception.h"
#include "HexText.h"
#include "SampleListing.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(fd);
            inputError(QStringLiteral("cannot read %1: file to open is a directory").arg(path));
        }
        ok = file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    }
    if (!ok) inputError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

// Checked a piece at a time: the whole text as UTF-16 would double it.
bool isUtf8(const QByteArray &bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    constexpr qsizetype piece = 1 << 20;
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        [[maybe_unused]] const QString text =
            utf8(QByteArrayView(bytes.constData() + at, std::min(piece, bytes.size() - at)));
        if (utf8.hasError()) return false;
    }
    // A sequence cut off at the end.
    [[maybe_unused]] const QString rest = utf8(QByteArrayView());
    return !utf8.hasError();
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

// A listing's failure says where: the window shows the row, the runner the line.
void listingFailed(const ListingError &e) {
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

void loadListing(Machine &machine, const Options &o, QByteArrayView utf8) {
    Listing listing;
    try {
        listing = machine.loadListingText(utf8, o.memorySize, o.initialPc, o.stackPointer);
    } catch (const ListingError &e) {
        listingFailed(e);
    } catch (const Exception &e) {
        loadFailed(e);
    }
    warnOddRows(listing);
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
        loadListing(machine, o, sampleListingText().toUtf8());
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
    if (!isUtf8(bytes) || bytes.contains('\0'))
        inputError(QStringLiteral("%1 holds binary data: %2").arg(name, expected));
    if (o.assembly || assemblyName(name)) {
        loadAssembly(machine, o, name, QString::fromUtf8(bytes));
        return;
    }
    if (o.disassemble) {
        print(bytes.toStdString()); // a listing already is the disassembly
        std::exit(exitRunOk);
    }
    loadListing(machine, o, bytes);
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
