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
    const auto size = uint32_t(memorySize);
    const uint32_t full = size / 16 * 16, tail = size % 16;
    const char *now = memory.get();
    char *shown = memorySnapshot.get();
    // A run touches few places: whole blocks are compared first, and only a
    // block that differs is gone through row by row, in ascending order.
    constexpr uint32_t block = 4096;
    for (uint32_t base = 0; base < full; base += block) {
        const uint32_t end = std::min(full, base + block);
        if (std::memcmp(now + base, shown + base, end - base) == 0) continue;
        for (uint32_t at = base; at < end; at += 16) {
            if (std::memcmp(now + at, shown + at, 16) == 0) continue;
            std::memcpy(shown + at, now + at, 16);
            RedrawMemoryRow(int(at / 16));
        }
    }
    if (tail != 0 && std::memcmp(now + full, shown + full, tail) != 0) {
        std::memcpy(shown + full, now + full, tail);
        RedrawMemoryRow(int(full / 16));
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
