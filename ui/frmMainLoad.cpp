// "Load ASM": the source memo's listing becomes the loaded program.
#include "frmMainU.h"

#include "Exception.h"
#include "HexText.h"
#include "Listing.h"
#include "ListingModel.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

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

    // A failing line leaves the rows read so far in the listing.
    Listing parsed;
    try {
        parseListing(memoLines(SourceContent), memory.get(), uint32_t(memorySize), parsed);
    } catch (const Exception &) {
        listingRows->setListing(std::move(parsed));
        throw;
    }
    const uint32_t textEnd = parsed.textEnd;
    // Both buffers started zero-filled: beyond the highest instruction they
    // already agree, and a large memory is not copied page by page.
    uint64_t written = 0;
    for (const ListingRow &row : parsed.rows)
        if (row.isInstruction()) written = std::max(written, uint64_t(row.tag) + 4);
    listingRows->setListing(std::move(parsed));

    editTextStart->setText(ConvertToString(0));
    editTextEnd->setText(ConvertToString(int32_t(textEnd)));

    std::memcpy(memorySnapshot.get(), memory.get(), size_t(written));
    RedrawMemory();
    shownSnapshot.reset();

    const uint32_t initialPc = ConvertToInt(editPC->text());
    const uint32_t stackPointer = ConvertToInt(editStack->text());
    loadCore(initialPc, stackPointer, 0, textEnd);

    btnResetClick(btnReset);
}
