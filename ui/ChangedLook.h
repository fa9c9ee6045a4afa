// How the grids show a value that changed at the latest refresh: dark red
// and bold, which the selection's highlight keeps legible.
#pragma once

#include <QColor>
#include <QFont>
#include <QVariant>

inline QVariant changedLook(int role) {
    if (role == Qt::ForegroundRole) return QColor(0xC0, 0, 0);
    if (role == Qt::FontRole) {
        QFont bold;
        bold.setBold(true); // resolved against the grid's own font
        return bold;
    }
    return {};
}
