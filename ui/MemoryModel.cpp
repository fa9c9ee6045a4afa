#include "MemoryModel.h"

#include "ChangedLook.h"
#include "HexText.h"

#include <QColor>

#include <algorithm>
#include <utility>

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

void MemoryModel::showWatched(std::function<bool(uint32_t, uint32_t)> shown) {
    watched = std::move(shown);
    watchedChanged();
}

void MemoryModel::watchedChanged() {
    emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::BackgroundRole});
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
    if (role == Qt::BackgroundRole) {
        const uint32_t from = uint32_t(index.row()) * 16;
        if (watched && watched(from, std::min<uint32_t>(from + 16, size)))
            return QColor(0xFF, 0xE8, 0xA0); // amber, beside the change's dark red
        return {};
    }
    if (role != Qt::DisplayRole) return changed(index.row()) ? changedLook(role) : QVariant();
    const auto row = uint32_t(index.row());
    const uint32_t offset = row * 16;
    const int count = offset + 16 <= size ? 16 : int(size - offset);
    return memoryRowText(offset, snapshot + offset, count);
}
