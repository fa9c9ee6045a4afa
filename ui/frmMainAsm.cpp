// Assembly source typed or opened into the source memo becomes the loaded
// program: "Assemble and load" (Ctrl+B).
#include "frmMainU.h"

#include "Assembler.h"
#include "ConsoleWindow.h"
#include "Disassembler.h"
#include "Exception.h"
#include "HexText.h"
#include "Listing.h"
#include "platform.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>

bool TfrmMain::assembleAndLoad() {
    memoAssembled = true;
    const std::string name =
        (currentFile.isEmpty() ? QStringLiteral("source.s") : QFileInfo(currentFile).fileName())
            .toStdString();
    // No byte is made for a program larger than the memory it goes into.
    const auto memoryLimit = uint64_t(std::max<int32_t>(loadSettings().memorySize, 0));
    const assembler::AsmResult result = assembler::assemble(
        SourceContent->toPlainText().toStdString(), name, memoryLimit, console->dialect());
    if (!result.ok()) {
        // Nothing is loaded. Every error in one box, then the cursor on the first.
        QStringList lines{QStringLiteral("Nothing was loaded: the source has %1 error(s).")
                              .arg(result.errors.size())};
        for (const assembler::AsmDiagnostic &d : result.errors)
            lines << QString::fromStdString(assembler::formatDiagnostic(name, d));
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
        const QTextBlock block =
            SourceContent->document()->findBlockByNumber(result.errors.front().line - 1);
        if (block.isValid()) {
            QTextCursor cursor(block);
            SourceContent->setTextCursor(cursor);
            SourceContent->centerCursor();
        }
        SourceContent->setFocus();
        return false;
    }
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
