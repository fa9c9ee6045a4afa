// The debug views: registers, current PC, the listing's current row and the
// memory watch. They are pulled after steps, never pushed by the core.
#include "frmMainU.h"

#include "GridView.h"
#include "HexText.h"
#include "ListingModel.h"
#include "MemoryModel.h"
#include "RegisterModel.h"

#include <QLineEdit>

#include <algorithm>
#include <cstring>
#include <vector>

void TfrmMain::RefreshDebug() {
    refreshViews(true);
}

// Registers and memory rows that this refresh changes are marked, and the
// marks of the refresh before go; without `markChanges` they stay.
void TfrmMain::refreshViews(bool markChanges) {
    RegisterModel::Values registers;
    for (int i = 0; i < 32; ++i)
        registers[size_t(i)] = cpu.getRegister(i);
    registerRows->show(registers, markChanges);
    editCurPC->setText(ConvertToString(int32_t(cpu.pc)));

    // The first row tagged with the pc; rows without an instruction carry -1,
    // which no 32-bit pc equals.
    const int rows = listingRows->rowCount();
    for (int row = 0; row < rows; ++row) {
        if (listingRows->tag(row) != qint64(cpu.pc)) continue;
        DebInsn->selectRowOnly(row);
        const int top = DebInsn->TopRow();
        if (row < top || row > top + DebInsn->VisibleRowCount()) DebInsn->setTopRow(row);
        break;
    }

    memoryRows->startRefresh(markChanges);
    if (!memory || !memorySnapshot || memorySize <= 0) return;
    // Only the pages that stores flagged since the last refresh can differ
    // from the snapshot, so a refresh costs what the program changed, not
    // what memory holds. A store flags the page it begins on and may end in
    // the first row of the next, so that row is compared as well.
    const auto size = uint32_t(memorySize);
    const char *now = memory.get();
    char *shown = memorySnapshot.get();
    std::vector<uint8_t> &flags = cpu.writtenPages;
    constexpr uint32_t pageBytes = uint32_t(1) << RiscV::pageBits;
    uint64_t next = 0; // the first byte not yet compared: rows go in ascending order
    uint8_t *const first = flags.data(), *const last = first + flags.size();
    for (uint8_t *f = first; f != last; ++f) {
        // memchr, not std::find: a 2 GiB memory has half a million flags.
        f = static_cast<uint8_t *>(std::memchr(f, 1, size_t(last - f)));
        if (f == nullptr) break;
        *f = 0;
        const uint64_t pageStart = uint64_t(f - first) << RiscV::pageBits;
        const uint64_t end = std::min<uint64_t>(size, pageStart + pageBytes + 16);
        for (uint64_t at = std::max(next, pageStart); at < end; at += 16) {
            const auto n = size_t(std::min<uint64_t>(16, size - at));
            if (std::memcmp(now + at, shown + at, n) == 0) continue;
            std::memcpy(shown + at, now + at, n);
            RedrawMemoryRow(int(at / 16));
        }
        next = std::max(next, end);
    }
}

// The model builds a row's text from the snapshot when the view paints it.
void TfrmMain::RedrawMemoryRow(int row) {
    memoryRows->rowChanged(row);
}

void TfrmMain::RedrawMemory() {
    memoryRows->attach(memorySnapshot.get(), uint32_t(memorySize));
    DebMemory->selectRowOnly(0);
    DebMemory->setTopRow(0);
}
