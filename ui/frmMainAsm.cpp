// Assembly source typed or opened into the source memo becomes the loaded
// program: "Assemble and load" (Ctrl+B).
#include "frmMainU.h"

#include "Assembler.h"
#include "ConsoleWindow.h"
#include "Disassembler.h"
#include "ErrorList.h"
#include "Exception.h"
#include "HexText.h"
#include "Listing.h"
#include "platform.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>

bool TfrmMain::assembleAndLoad() {
    memoAssembled = true;
    SourceContent->setAssembly(true);
    const std::string name =
        (currentFile.isEmpty() ? QStringLiteral("source.s") : QFileInfo(currentFile).fileName())
            .toStdString();
    // The whole path, so that .include finds files beside the source; the
    // messages name the source by its base name all the same.
    const std::string path =
        currentFile.isEmpty() ? name : QFile::encodeName(currentFile).toStdString();
    // No byte is made for a program larger than the memory it goes into.
    const auto memoryLimit = uint64_t(std::max<int32_t>(loadSettings().memorySize, 0));
    const assembler::AsmResult result = assembler::assemble(
        SourceContent->toPlainText().toStdString(), path, memoryLimit, console->dialect());
    if (!result.ok()) {
        // Nothing is loaded. Every error in one box and in the error list,
        // then the cursor on the first.
        QStringList lines{QStringLiteral("Nothing was loaded: the source has %1 error(s).")
                              .arg(result.errors.size())};
        QStringList rows;
        QList<int> rowLines;
        const std::string folder = path.substr(0, path.size() - name.size());
        for (assembler::AsmDiagnostic d : result.errors) {
            // An included file beside the source by its name, as before.
            if (!folder.empty() && d.file.starts_with(folder)) d.file.erase(0, folder.size());
            rows << QString::fromStdString(assembler::formatDiagnostic(name, d));
            rowLines << d.line;
        }
        lines << rows;
        if (errorList == nullptr) {
            errorList = new ErrorList(this);
            connect(errorList, &ErrorList::lineChosen, this, &TfrmMain::goToSourceLine);
        }
        errorList->showErrors(rows, rowLines, *this);
        // Every error line marked, in the text as it stands: the marks move with edits.
        errorMarks.clear();
        errorMarksChanged = true;
        for (const assembler::AsmDiagnostic &d : result.errors) {
            const QTextBlock block = SourceContent->document()->findBlockByNumber(d.line - 1);
            if (!block.isValid()) continue;
            QTextEdit::ExtraSelection mark;
            mark.cursor = QTextCursor(block);
            mark.format.setBackground(QColor(0xFF, 0xC8, 0xC8));
            mark.format.setProperty(QTextFormat::FullWidthSelection, true);
            errorMarks.append(mark);
        }
        markSource();
        platform::showMessage(lines.join(u'\n'));
        goToSourceLine(result.errors.front().line);
        return false;
    }
    if (errorList != nullptr) errorList->hide();
    editPC->setText(ConvertToString(int32_t(result.image.entry)));
    const std::string listing = disasm::objdumpListing(result.image, name);
    nextMarks.lines = result.lines;
    loadProgramImage(result.image, splitListingText(QString::fromStdString(listing)));
    return true;
}

// The pc's line, for a program assembled from the memo as it still stands,
// over the error lines of a failed assembly; scrolled into view, the caret
// left where the user put it.
// Once per refresh: nothing is redrawn while the marks stay as they are.
void TfrmMain::markSource() {
    const bool inText = cpu.pc >= cpu.textStart && cpu.pc < cpu.textEnd;
    const int line = marks.lines.empty() || !inText ? 0 : assembler::lineOf(marks.lines, cpu.pc);
    if (line == sourceLine && !errorMarksChanged) return;
    errorMarksChanged = false;
    sourceLine = line;
    QList<QTextEdit::ExtraSelection> shown = errorMarks;
    const QTextBlock block = SourceContent->document()->findBlockByNumber(sourceLine - 1);
    if (sourceLine > 0 && block.isValid()) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(block);
        mark.format.setBackground(QColor(0xC8, 0xF0, 0xC8));
        mark.format.setProperty(QTextFormat::FullWidthSelection, true);
        shown.append(mark);
        // Without line wrap the scroll bar counts lines.
        QScrollBar *bar = SourceContent->verticalScrollBar();
        const int visible = std::max(1, SourceContent->viewport()->height() /
                                            SourceContent->fontMetrics().lineSpacing());
        const int first = bar->value(), at = block.blockNumber();
        if (at < first || at >= first + visible) bar->setValue(at - visible / 2);
    } else {
        sourceLine = 0;
    }
    SourceContent->setExtraSelections(shown);
}

// An edit of the memo makes its lines those of no loaded program.
void TfrmMain::sourceEdited(int, int removed, int added) {
    if (removed == 0 && added == 0) return;
    if (marks.lines.empty()) return;
    marks.lines.clear();
    markSource();
}

// The memo's cursor at the start of `line` (1-based), in view, the memo
// focused in the main window.
void TfrmMain::goToSourceLine(int line) {
    const QTextBlock block = SourceContent->document()->findBlockByNumber(line - 1);
    if (block.isValid()) {
        SourceContent->setTextCursor(QTextCursor(block));
        SourceContent->centerCursor();
    }
    activateWindow();
    SourceContent->setFocus(Qt::OtherFocusReason);
}

void TfrmMain::setUpSourceEditor() {
    connect(keyAction(QStringLiteral("Find"), findKey, "Find text in the source memo"),
            &QAction::triggered, SourceContent, &SourceEditor::openFind);
    connect(keyAction(QStringLiteral("Find next"), QKeySequence(Qt::Key_F3),
                      "Find the next match in the source memo"),
            &QAction::triggered, SourceContent, [this] { SourceContent->findNext(); });
    connect(keyAction(QStringLiteral("Find previous"), QKeySequence(Qt::SHIFT | Qt::Key_F3),
                      "Find the previous match in the source memo"),
            &QAction::triggered, SourceContent, [this] { SourceContent->findNext(true); });
    SourceContent->setToolTip(
        QStringLiteral("The program: a listing (Load ASM, Ctrl+L) or assembly source (Ctrl+B "
                       "assembles and loads it). Ctrl+F finds, F3 and Shift+F3 the next and "
                       "previous match."));
}
