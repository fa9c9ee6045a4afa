#include "MemoryModel.h"

#include "ChangedLook.h"
#include "HexText.h"

#include <algorithm>

void MemoryModel::attach(const char *buffer, uint32_t bytes) {
    beginResetModel();
    snapshot = reinterpret_cast<const unsigned char *>(buffer);
    size = buffer ? bytes : 0;
    marked.clear();
    endResetModel();
}

void MemoryModel::startRefresh(bool markChanges) {
    marking = markChanges;
    if (!marking || marked.empty()) return;
    const int first = marked.front(), last = marked.back();
    marked.clear();
    emit dataChanged(index(first, 0), index(last, 0), {Qt::ForegroundRole, Qt::FontRole});
}

void MemoryModel::rowChanged(int row) {
    if (row < 0 || row >= rowCount()) return;
    if (marking) marked.push_back(row);
    const QModelIndex cell = index(row, 0);
    emit dataChanged(cell, cell, {Qt::DisplayRole, Qt::ForegroundRole, Qt::FontRole});
}

bool MemoryModel::changed(int row) const {
    return std::binary_search(marked.begin(), marked.end(), row);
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
    if (!index.isValid() || size == 0) return {};
    if (role != Qt::DisplayRole) return changed(index.row()) ? changedLook(role) : QVariant();
    const auto row = uint32_t(index.row());
    const uint32_t offset = row * 16;
    const int count = offset + 16 <= size ? 16 : int(size - offset);
    return memoryRowText(offset, snapshot + offset, count);
}
