#include "MemoryModel.h"

QString memoryRowText(uint32_t address, const unsigned char *bytes, int count) {
    static const char digits[] = "0123456789ABCDEF";
    char16_t text[8 + 2 + 48 + 2 + 16];
    int n = 0;
    for (int shift = 28; shift >= 0; shift -= 4)
        text[n++] = char16_t(digits[(address >> shift) & 0xF]);
    text[n++] = u':';
    text[n++] = u' ';
    for (int j = 0; j < 16; ++j) {
        if (j < count) {
            text[n++] = char16_t(digits[bytes[j] >> 4]);
            text[n++] = char16_t(digits[bytes[j] & 0xF]);
            text[n++] = j == 7 ? u'-' : u' ';
        } else {
            for (int k = 0; k < 3; ++k)
                text[n++] = u' '; // keeps the hex part 48 wide
        }
    }
    text[n++] = u';';
    text[n++] = u' ';
    for (int j = 0; j < count; ++j)
        text[n++] = bytes[j] >= 0x20 && bytes[j] <= 0x7E ? char16_t(bytes[j]) : u'.';
    return QString(reinterpret_cast<const QChar *>(text), n);
}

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
