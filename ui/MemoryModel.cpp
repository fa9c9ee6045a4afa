#include "MemoryModel.h"

#include "HexText.h"

void MemoryModel::attach(const char *buffer, uint32_t bytes) {
    beginResetModel();
    snapshot = reinterpret_cast<const unsigned char *>(buffer);
    size = buffer ? bytes : 0;
    endResetModel();
}

void MemoryModel::rowChanged(int row) {
    if (row < 0 || row >= rowCount()) return;
    const QModelIndex cell = index(row, 0);
    emit dataChanged(cell, cell, {Qt::DisplayRole});
}

int MemoryModel::rowCount(const QModelIndex &parent) const {
    if (parent.isValid()) return 0;
    // A grid keeps at least one row, also for an empty memory.
    return size == 0 ? 1 : int((uint64_t(size) + 15) / 16);
}

int MemoryModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : 1;
}

QVariant MemoryModel::data(const QModelIndex &index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || size == 0) return {};
    const auto row = uint32_t(index.row());
    const uint32_t offset = row * 16;
    const int count = offset + 16 <= size ? 16 : int(size - offset);
    return memoryRowText(offset, snapshot + offset, count);
}
