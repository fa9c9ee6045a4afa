// The register grid's rows: x0 to x31, the ABI name beside the value as hex
// text. The window hands it all 32 values at every refresh.
#pragma once

#include <QAbstractTableModel>

#include <array>
#include <cstdint>

class RegisterModel : public QAbstractTableModel {
public:
    using Values = std::array<uint32_t, 32>;

    using QAbstractTableModel::QAbstractTableModel;

    // Shows `now`; only the rows whose value differs are redrawn.
    void show(const Values &now);
    uint32_t value(int row) const { return shown[size_t(row)]; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    Values shown{};
};
