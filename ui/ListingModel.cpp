#include "ListingModel.h"

#include "Breakpoints.h"

#include <QPainter>
#include <QPixmap>

namespace {

// A red disc: drawn over the selection's highlight too, so it stays visible.
QPixmap breakpointMarker() {
    QPixmap marker(10, 10);
    marker.fill(Qt::transparent);
    QPainter painter(&marker);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(0x80, 0, 0));
    painter.setBrush(QColor(0xE0, 0x10, 0x10));
    painter.drawEllipse(QRectF(0.5, 0.5, 9, 9));
    return marker;
}

} // namespace

void ListingModel::setListing(Listing &&listing) {
    beginResetModel();
    parsed = std::move(listing);
    if (parsed.rows.empty()) parsed.rows.emplace_back();
    endResetModel();
}

int ListingModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(parsed.rows.size());
}

int ListingModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : 4;
}

void ListingModel::showBreakpoints(const Breakpoints *shown) {
    breakpoints = shown;
    breakpointsChanged();
}

void ListingModel::breakpointsChanged() {
    emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
}

QVariant ListingModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid()) return {};
    const ListingRow &row = parsed.rows[size_t(index.row())];
    if (role == Qt::DisplayRole) return row.cell(index.column());
    if (role == Qt::DecorationRole && index.column() == 0 && breakpoints && row.isInstruction() &&
        breakpoints->contains(uint32_t(row.tag))) {
        static const QPixmap marker = breakpointMarker();
        return marker;
    }
    return {};
}
