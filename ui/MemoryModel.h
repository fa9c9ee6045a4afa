// The memory watch: one row per 16 bytes of the snapshot buffer, its text
// built when the view asks for it, so that even a memory of hundreds of
// megabytes costs nothing but the rows on screen. The rows changed by the
// latest refresh are marked.
#pragma once

#include <QAbstractTableModel>

#include <cstdint>
#include <functional>
#include <vector>

class MemoryModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Shows `size` bytes of `snapshot`, which must outlive the attachment.
    void attach(const char *snapshot, uint32_t size);
    // A refresh begins: with `markChanges` the rows it changes will be
    // marked and the marks of the one before go; without, they stay.
    void startRefresh(bool markChanges);
    // The row's bytes have changed in the snapshot; rows come in ascending
    // order within a refresh.
    void rowChanged(int row);
    bool changed(int row) const;
    // Rows holding a watched byte are shown on their own background;
    // `watched` says whether [from, to) holds one.
    void showWatched(std::function<bool(uint32_t from, uint32_t to)> watched);
    void watchedChanged();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    const unsigned char *snapshot = nullptr;
    uint32_t size = 0;
    std::vector<int> marked; // ascending
    bool marking = false;
    std::function<bool(uint32_t, uint32_t)> watched;
};
