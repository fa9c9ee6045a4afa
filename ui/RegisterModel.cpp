#include "RegisterModel.h"

#include "HexText.h"
#include "Registers.h"

#include <QGuiApplication>
#include <QPalette>

void RegisterModel::show(const Values &now) {
    for (int row = 0; row < 32; ++row) {
        if (shown[size_t(row)] == now[size_t(row)]) continue;
        shown[size_t(row)] = now[size_t(row)];
        const QModelIndex cell = index(row, 1);
        emit dataChanged(cell, cell);
    }
}

int RegisterModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : 32;
}

int RegisterModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant RegisterModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid()) return {};
    const auto row = size_t(index.row());
    if (index.column() == 0) {
        if (role == Qt::DisplayRole) return QString::fromLatin1(registers::abiName[row]);
        // The name column looks like a header.
        if (role == Qt::BackgroundRole) return QGuiApplication::palette().button();
        return {};
    }
    if (role == Qt::DisplayRole) return ConvertToString(int32_t(shown[row]));
    return {};
}

Qt::ItemFlags RegisterModel::flags(const QModelIndex &index) const {
    // The name column is shown, never selected.
    if (index.column() == 0) return Qt::ItemIsEnabled;
    return QAbstractTableModel::flags(index);
}
