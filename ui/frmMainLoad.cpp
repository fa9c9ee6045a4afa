// Loading: "Load ASM" on the source memo's listing, and files in every form.
// The machine reads, recognises and loads; the window adds its own steps of
// a load (the memory watch's snapshot, the text fields, the listing view,
// Reset) and what it shows of the file.
#include "frmMainU.h"

#include "Disassembler.h"
#include "Exception.h"
#include "HexText.h"
#include "Listing.h"
#include "ListingModel.h"
#include "ProgramFile.h"
#include "platform.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTime>

#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// The memo's lines as the user sees them: text that ends in a line break has
// no further, empty line.
QStringList memoLines(const QPlainTextEdit *memo) {
    QStringList lines = splitListingText(memo->toPlainText());
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    return lines;
}

} // namespace

Machine::LoadSettings TfrmMain::loadSettings(bool automatic) const {
    LoadSettings settings;
    settings.memorySize = int32_t(ConvertToInt(editMemSize->text()));
    settings.initialPc = ConvertToInt(editPC->text());
    settings.stackPointer = ConvertToInt(editStack->text());
    // The fields' defaults are the settings'.
    settings.sizeAutomatic = automatic && settings.memorySize == LoadSettings{}.memorySize;
    settings.stackAutomatic = automatic && settings.stackPointer == LoadSettings{}.stackPointer;
    return settings;
}

void TfrmMain::btnLoadAsmClick(QObject *) {
    memoAssembled = false;
    Listing parsed;
    try {
        loadListing(memoLines(SourceContent), loadSettings(), parsed);
    } catch (const Exception &) {
        // A failing line leaves the rows read so far in the listing; a load
        // that failed before reading any keeps the listing it had.
        if (!parsed.rows.empty()) listingRows->setListing(std::move(parsed));
        throw;
    }
    // What was read as a listing looks like one.
    if (listingRows->listing().textHeadingFound) SourceContent->setAssembly(false);
    // Once per load, and only when something was left out.
    const QStringList hints = listingHints(
        listingRows->listing(),
        QStringLiteral("The program loaded before is gone; for assembly source, press Ctrl+B "
                       "to assemble and load it."));
    if (!hints.isEmpty()) platform::showMessage(hints.join(QStringLiteral("\n\n")));
}

void TfrmMain::memoryAllocated() {
    // The watch keeps showing the old snapshot until it is redrawn, as a grid
    // keeps its cells; the form itself holds no reference to it. Without
    // its snapshot the memory cannot be watched: the load fails then.
    shownSnapshot = std::move(memorySnapshot);
    memorySnapshot = allocateZeroed(memorySize);
    marks = std::exchange(nextMarks, {});
    errorMarksChanged = !errorMarks.isEmpty();
    errorMarks.clear();
    editTextStart->clear();
    editTextEnd->clear();
}

void TfrmMain::programPlaced(uint32_t textStart, uint32_t textEnd, uint64_t written,
                             Listing *rows) {
    if (rows != nullptr) {
        listingRows->setListing(std::move(*rows));
        fitAddressColumn();
    }
    editTextStart->setText(ConvertToString(int32_t(textStart)));
    editTextEnd->setText(ConvertToString(int32_t(textEnd)));

    // Both buffers started zero-filled: beyond what the load wrote they
    // already agree, and a large memory is not copied page by page.
    std::memcpy(memorySnapshot.get(), memory.get(), size_t(written));
    RedrawMemory();
    shownSnapshot.reset();
}

void TfrmMain::resetAfterLoad(const LoadSettings &settings) {
    chosenStack.reset();
    if (chosenForLoad.chosen && settings.stackAutomatic && !chosenForLoad.ownStack)
        chosenStack = chosenForLoad.stackPointer;
    btnResetClick(btnReset);
}

void TfrmMain::openFile(const QString &path) {
    const QString name = QFileInfo(path).fileName();
    const QByteArray bytes = readProgramFile(QFile::encodeName(path), name);
    const ProgramSource source = recogniseProgram(bytes, name, isAssemblyName(path));

    // Breakpoints belong to a program: another file clears them, a reload keeps them.
    if (QFileInfo(path).absoluteFilePath() != QFileInfo(currentFile).absoluteFilePath())
        clearBreakpoints();
    currentFile = QFileInfo(path).absoluteFilePath();
    rememberRecentFile(currentFile);
    // An ELF file's listing is no text to save over it.
    memoFile = source.form == ProgramSource::Form::Elf ? QString() : currentFile;

    switch (source.form) {
    case ProgramSource::Form::Elf:
        // What the memo shows is what "Load ASM" would load.
        SourceContent->setAssembly(false);
        SourceContent->setPlainText(
            QString::fromStdString(disasm::objdumpListing(source.image, name.toStdString())));
        editPC->setText(ConvertToString(int32_t(source.image.entry)));
        loadProgramImage(source.image, memoLines(SourceContent), true);
        break;
    case ProgramSource::Form::Assembly:
        SourceContent->setAssembly(true);
        SourceContent->setPlainText(QString::fromUtf8(source.text));
        assembleAndLoad();
        break;
    case ProgramSource::Form::Listing:
        SourceContent->setAssembly(false);
        SourceContent->setPlainText(QString::fromUtf8(source.text));
        btnLoadAsmClick(btnLoadAsm);
        break;
    }
}

void TfrmMain::reloadFile() {
    if (currentFile.isEmpty()) throw Exception("No file to reload: open one first (Ctrl+O)");
    openFile(currentFile);
}

void TfrmMain::loadProgramImage(const program::Image &image, const QStringList &listing, bool elf) {
    // The data: the .data section, else the first writable one.
    for (const program::Section &section : image.sections)
        if (section.writable && (!nextMarks.data || section.name == ".data")) {
            nextMarks.data = section.address;
            if (section.name == ".data") break;
        }
    Listing rows;
    try {
        loadImage(image, loadSettings(elf), &rows, &listing);
    } catch (...) {
        nextMarks = {}; // a load that failed before it began takes nothing
        throw;
    }
    if (!chosenForLoad.chosen) return;
    // Once per load, in the log: the fields still show their defaults.
    QString note = QStringLiteral("%1 - Load - memory size %2 chosen for its sections")
                       .arg(platform::timeStamp(QTime::currentTime()),
                            ConvertToString(chosenForLoad.memorySize));
    if (chosenForLoad.ownStack)
        note += QStringLiteral(" (its own stack among them)");
    else
        note += QStringLiteral(" and %1 KiB of stack").arg(automaticStack / 1024);
    if (chosenStack) note += QStringLiteral(", sp %1").arg(ConvertToString(int32_t(*chosenStack)));
    memoOutput->appendPlainText(note);
    memoOutput->moveCursor(QTextCursor::End);
}

void TfrmMain::rememberRecentFile(const QString &path) {
    recentFiles.removeAll(path);
    recentFiles.prepend(path);
    while (recentFiles.size() > maxRecentFiles)
        recentFiles.removeLast();
    QSettings().setValue(QStringLiteral("recentFiles"), recentFiles);
}
