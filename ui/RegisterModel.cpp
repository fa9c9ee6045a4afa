#include "RegisterModel.h"

#include "ChangedLook.h"
#include "HexText.h"
#include "Registers.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

QString formatted(uint32_t value, RegisterModel::Format format) {
    switch (format) {
    case RegisterModel::Format::Hex: return ConvertToString(int32_t(value));
    case RegisterModel::Format::Signed: return QString::number(int32_t(value));
    case RegisterModel::Format::Unsigned: return QString::number(value);
    }
    return {};
}

} // namespace

QString registerToolTip(const char *name, int number, uint32_t value) {
    QString ascii;
    for (int shift = 0; shift < 32; shift += 8) {
        const auto byte = char16_t((value >> shift) & 0xFF);
        ascii += byte >= 0x20 && byte <= 0x7E ? QChar(byte) : QLatin1Char('.');
    }
    return QStringLiteral("%1 (x%2)\nhex %3\nsigned %4\nunsigned %5\nASCII \"%6\"")
        .arg(QLatin1String(name))
        .arg(number)
        .arg(formatted(value, RegisterModel::Format::Hex))
        .arg(formatted(value, RegisterModel::Format::Signed))
        .arg(formatted(value, RegisterModel::Format::Unsigned))
        .arg(ascii);
}

void RegisterModel::show(const Values &now, bool markChanges) {
    for (size_t row = 0; row < now.size(); ++row) {
        const bool differs = shown[row] != now[row];
        const bool mark = markChanges ? differs : marked[row];
        if (!differs && mark == marked[row]) continue;
        shown[row] = now[row];
        marked[row] = mark;
        emit dataChanged(index(int(row), 0), index(int(row), 1));
    }
}

void RegisterModel::setFormat(Format format) {
    shownAs = format;
    emit dataChanged(index(0, 1), index(31, 1), {Qt::DisplayRole});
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
    switch (role) {
    case Qt::DisplayRole:
        return index.column() == 0 ? QString::fromLatin1(registers::abiName[row])
                                   : formatted(shown[row], shownAs);
    case Qt::ToolTipRole: return registerToolTip(registers::abiName[row], int(row), shown[row]);
    case Qt::BackgroundRole:
        // The name column looks like a header.
        if (index.column() == 0) return QGuiApplication::palette().button();
        return {};
    default: return index.column() == 1 && marked[row] ? changedLook(role) : QVariant();
    }
}

Qt::ItemFlags RegisterModel::flags(const QModelIndex &index) const {
    // The name column is shown, never selected.
    if (index.column() == 0) return Qt::ItemIsEnabled;
    return QAbstractTableModel::flags(index);
}
