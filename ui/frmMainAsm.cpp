// Assembly source typed or opened into the source memo becomes the loaded
// program: "Assemble and load" (Ctrl+B).
#include "frmMainU.h"

#include "Assembler.h"
#include "Disassembler.h"
#include "Exception.h"
#include "HexText.h"
#include "Listing.h"
#include "platform.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>

#include <algorithm>

bool TfrmMain::assembleAndLoad() {
    memoAssembled = true;
    const std::string name =
        (currentFile.isEmpty() ? QStringLiteral("source.s") : QFileInfo(currentFile).fileName())
            .toStdString();
    // No byte is made for a program larger than the memory it goes into.
    const auto memoryLimit = uint64_t(std::max<int32_t>(loadSettings().memorySize, 0));
    const assembler::AsmResult result =
        assembler::assemble(SourceContent->toPlainText().toStdString(), name, memoryLimit);
    if (!result.ok()) {
        // Nothing is loaded. Every error in one box, then the cursor on the first.
        QStringList lines{QStringLiteral("Nothing was loaded: the source has %1 error(s).")
                              .arg(result.errors.size())};
        for (const assembler::AsmDiagnostic &d : result.errors)
            lines << QString::fromStdString(assembler::formatDiagnostic(name, d));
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
    loadProgramImage(result.image, splitListingText(QString::fromStdString(listing)));
    return true;
}
