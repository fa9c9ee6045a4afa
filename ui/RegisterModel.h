// The register grid's rows: x0 to x31, the ABI name beside the value. The
// window hands it all 32 values at every refresh; the rows whose value
// changed since the refresh before are marked.
#pragma once

#include <QAbstractTableModel>

#include <array>
#include <bitset>
#include <cstdint>

class RegisterModel : public QAbstractTableModel {
public:
    using Values = std::array<uint32_t, 32>;
    enum class Format { Hex, Signed, Unsigned };

    using QAbstractTableModel::QAbstractTableModel;

    // Shows `now`. With `markChanges`, the marks go to the rows whose value
    // differs from the one shown; without, they stay where they are.
    void show(const Values &now, bool markChanges);
    uint32_t value(int row) const { return shown[size_t(row)]; }
    bool changed(int row) const { return marked[size_t(row)]; }

    Format format() const { return shownAs; }
    void setFormat(Format format);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    Values shown{};
    std::bitset<32> marked;
    Format shownAs = Format::Hex;
};

// The value in each of the three formats, and its bytes as ASCII in memory
// order (little-endian), a dot for each byte that is no printable character.
QString registerToolTip(const char *name, int number, uint32_t value);
