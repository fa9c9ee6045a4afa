// "Load ASM": the source memo's listing becomes the loaded program.
#include "frmMainU.h"

#include "Disassembler.h"
#include "Elf.h"
#include "Exception.h"
#include "HexText.h"
#include "Listing.h"
#include "ListingModel.h"
#include "platform.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QStringDecoder>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The memo's lines as the user sees them: text that ends in a line break has
// no further, empty line.
QStringList memoLines(const QPlainTextEdit *memo) {
    QStringList lines = splitListingText(memo->toPlainText());
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    return lines;
}

} // namespace

void TfrmMain::btnLoadAsmClick(QObject *) {
    beginLoad();

    // A failing line leaves the rows read so far in the listing.
    Listing parsed;
    try {
        parseListing(memoLines(SourceContent), memory.get(), uint32_t(memorySize), parsed);
    } catch (const Exception &) {
        listingRows->setListing(std::move(parsed));
        throw;
    }
    const uint32_t textEnd = parsed.textEnd;
    const QStringList hints =
        listingHints(parsed, QStringLiteral("For assembly source, press Ctrl+B to assemble it."));
    // Both buffers started zero-filled: beyond the highest instruction they
    // already agree, and a large memory is not copied page by page.
    uint64_t written = 0;
    for (const ListingRow &row : parsed.rows)
        if (row.isInstruction()) written = std::max(written, uint64_t(row.tag) + 4);
    listingRows->setListing(std::move(parsed));

    finishLoad(0, textEnd, written);
    // Once per load, and only when something was left out.
    if (!hints.isEmpty()) platform::showMessage(hints.join(QStringLiteral("\n\n")));
}

void TfrmMain::beginLoad() {
    // The core lets go of the memory before it is released.
    releaseMemory();
    const auto size = int32_t(ConvertToInt(editMemSize->text()));
    allocateMemory(size);

    // The watch keeps showing the old snapshot until it is redrawn, as a grid
    // keeps its cells; the form itself holds no reference to it.
    shownSnapshot = std::move(memorySnapshot);
    try {
        memorySnapshot = allocateZeroed(size);
    } catch (const Exception &) {
        // Without its snapshot the memory cannot be watched: no program then.
        releaseMemory();
        throw;
    }

    editTextStart->clear();
    editTextEnd->clear();
}

void TfrmMain::finishLoad(uint32_t textStart, uint32_t textEnd, uint64_t written) {
    editTextStart->setText(ConvertToString(int32_t(textStart)));
    editTextEnd->setText(ConvertToString(int32_t(textEnd)));

    std::memcpy(memorySnapshot.get(), memory.get(), size_t(written));
    RedrawMemory();
    shownSnapshot.reset();

    const uint32_t initialPc = ConvertToInt(editPC->text());
    const uint32_t stackPointer = ConvertToInt(editStack->text());
    loadCore(initialPc, stackPointer, textStart, textEnd);

    btnResetClick(btnReset);
}

namespace {

const QString expectedForms =
    QStringLiteral("expected an objdump -d listing, a RISC-V ELF executable or assembly source");

bool isAssemblyName(const QString &path) {
    return path.endsWith(QLatin1String(".s"), Qt::CaseInsensitive) ||
           path.endsWith(QLatin1String(".asm"), Qt::CaseInsensitive);
}

} // namespace

void TfrmMain::openFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(
            QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()).toStdString());
    const QByteArray bytes = file.readAll();
    const QString name = QFileInfo(path).fileName();
    if (bytes.isEmpty())
        throw Exception(QStringLiteral("%1 is empty: %2").arg(name, expectedForms).toStdString());

    const auto *bytesIn = reinterpret_cast<const uint8_t *>(bytes.constData());
    const bool elfFile = elf::isElf(bytesIn, size_t(bytes.size()));
    QString text;
    program::Image image;
    if (elfFile) {
        try {
            image = elf::readElf(bytesIn, size_t(bytes.size()));
        } catch (const program::LoadError &e) {
            throw Exception(
                QStringLiteral("%1: %2").arg(name, QString::fromUtf8(e.what())).toStdString());
        }
    } else {
        QStringDecoder utf8(QStringDecoder::Utf8);
        text = utf8(bytes);
        if (utf8.hasError() || bytes.contains('\0'))
            throw Exception(
                QStringLiteral("%1 holds binary data: %2").arg(name, expectedForms).toStdString());
    }

    // Breakpoints belong to a program: another file clears them, a reload keeps them.
    if (QFileInfo(path).absoluteFilePath() != QFileInfo(currentFile).absoluteFilePath())
        clearBreakpoints();
    currentFile = QFileInfo(path).absoluteFilePath();
    rememberRecentFile(currentFile);
    memoFile = elfFile ? QString() : currentFile;

    if (elfFile) {
        // What the memo shows is what "Load ASM" would load.
        SourceContent->setPlainText(
            QString::fromStdString(disasm::objdumpListing(image, name.toStdString())));
        editPC->setText(ConvertToString(int32_t(image.entry)));
        loadProgramImage(image, memoLines(SourceContent));
    } else if (isAssemblyName(path)) {
        SourceContent->setPlainText(text);
        assembleAndLoad();
    } else {
        SourceContent->setPlainText(text);
        btnLoadAsmClick(btnLoadAsm);
    }
}

void TfrmMain::reloadFile() {
    if (currentFile.isEmpty()) throw Exception("No file to reload: open one first (Ctrl+O)");
    openFile(currentFile);
}

// The same steps as "Load ASM", with the image's sections and text segment in
// place of the listing's words.
void TfrmMain::loadProgramImage(const program::Image &image, const QStringList &listing) {
    beginLoad();
    try {
        placeImage(image);
    } catch (const Exception &) {
        releaseMemory();
        throw;
    }
    // The rows come from the image's listing; its words are the image's
    // own, already in memory.
    Listing parsed;
    parseListing(listing, memory.get(), uint32_t(memorySize), parsed);
    listingRows->setListing(std::move(parsed));
    finishLoad(image.textStart, image.textEnd, image.memoryNeeded);
}

void TfrmMain::rememberRecentFile(const QString &path) {
    recentFiles.removeAll(path);
    recentFiles.prepend(path);
    while (recentFiles.size() > maxRecentFiles)
        recentFiles.removeLast();
    QSettings().setValue(QStringLiteral("recentFiles"), recentFiles);
}
