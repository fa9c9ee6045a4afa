// "Load ASM": the source memo's listing becomes the loaded program.
#include "frmMainU.h"

#include "Exception.h"
#include "HexText.h"
#include "Listing.h"
#include "ListingModel.h"
#include "MemoryModel.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// A memory size is a signed count; calloc leaves the pages untouched until
// used, so even a large memory is there at once.
TfrmMain::Buffer allocateZeroed(int32_t size) {
    char *p = size < 0 ? nullptr : static_cast<char *>(std::calloc(size_t(size ? size : 1), 1));
    if (p == nullptr)
        throw Exception("Cannot allocate memory of " + ConvertToString(size).toStdString() +
                        " bytes");
#ifdef __linux__
    // The watch compares all of memory: in huge pages its first pass over
    // untouched memory costs a fault per 2 MiB instead of one per 4 KiB.
    constexpr uintptr_t page = 4096, hugePage = uintptr_t(1) << 21;
    const uintptr_t begin = (uintptr_t(p) + page - 1) & ~(page - 1);
    const uintptr_t end = (uintptr_t(p) + uintptr_t(size)) & ~(page - 1);
    if (end > begin + hugePage)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#endif
    return TfrmMain::Buffer(p);
}

// The memo's lines as the user sees them: text that ends in a line break has
// no further, empty line.
QStringList memoLines(const QPlainTextEdit *memo) {
    QStringList lines = splitListingText(memo->toPlainText());
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    return lines;
}

} // namespace

void TfrmMain::btnLoadAsmClick(QObject *) {
    // The buffers go first, so nothing may keep them: the core and the memory
    // watch let go now and stay detached unless the load succeeds.
    cpu.Load(nullptr, 0, cpu.pc, cpu.getRegister(2), cpu.textStart, cpu.textEnd);
    memoryRows->detach();

    memory.reset();
    memorySize = 0;
    const auto size = int32_t(ConvertToInt(editMemSize->text()));
    memory = allocateZeroed(size);
    memorySize = size;

    memorySnapshot.reset();
    try {
        memorySnapshot = allocateZeroed(size);
    } catch (const Exception &) {
        // Without its snapshot the memory cannot be watched: no program then.
        memory.reset();
        memorySize = 0;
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

    const uint32_t initialPc = ConvertToInt(editPC->text());
    const uint32_t stackPointer = ConvertToInt(editStack->text());
    cpu.Load(memory.get(), uint32_t(memorySize), initialPc, stackPointer, 0, textEnd);

    btnResetClick(btnReset);
}
