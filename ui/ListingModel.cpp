#include "ListingModel.h"

#include "Breakpoints.h"

#include <QPainter>
#include <QPixmap>

#include <utility>

namespace {

// A red disc for a breakpoint, a green arrow for the pc, each in its place
// of a gutter that every instruction row has, so that the addresses after
// it line up: drawn over the selection's highlight too, so they stay visible.
QPixmap rowMarker(bool breakpoint, bool pc) {
    QPixmap marker(ListingModel::markerSize);
    marker.fill(Qt::transparent);
    QPainter painter(&marker);
    painter.setRenderHint(QPainter::Antialiasing);
    if (breakpoint) {
        painter.setPen(QColor(0x80, 0, 0));
        painter.setBrush(QColor(0xE0, 0x10, 0x10));
        painter.drawEllipse(QRectF(0.5, 0.5, 9, 9));
    }
    painter.translate(11, 0);
    if (pc) {
        painter.setPen(QColor(0, 0x50, 0));
        painter.setBrush(QColor(0x10, 0xB0, 0x10));
        const QPointF arrow[] = {{0.5, 2.5}, {4.5, 2.5}, {4.5, 0.5}, {9.5, 5},
                                 {4.5, 9.5}, {4.5, 7.5}, {0.5, 7.5}};
        painter.drawPolygon(arrow, 7);
    }
    return marker;
}

} // namespace

void ListingModel::setListing(Listing &&listing) {
    beginResetModel();
    parsed = std::move(listing);
    if (parsed.rows.empty()) parsed.rows.emplace_back();
    pc = -1;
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
    emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole, BreakpointRole});
}

void ListingModel::setPcRow(int row) {
    if (row == pc) return;
    const int before = std::exchange(pc, row);
    for (int r : {before, row})
        if (r >= 0 && r < rowCount())
            emit dataChanged(index(r, 0), index(r, 0), {Qt::DecorationRole, PcRole});
}

bool ListingModel::breakpointAt(const ListingRow &row) const {
    return breakpoints && row.isInstruction() && breakpoints->contains(uint32_t(row.tag));
}

QVariant ListingModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid()) return {};
    const ListingRow &row = parsed.rows[size_t(index.row())];
    if (role == Qt::DisplayRole) return row.cell(index.column());
    if (index.column() != 0) return {};
    if (role == BreakpointRole) return breakpointAt(row);
    if (role == PcRole) return index.row() == pc;
    if (role == Qt::DecorationRole) {
        if (!row.isInstruction() && index.row() != pc) return {};
        const bool breakpoint = breakpointAt(row), atPc = index.row() == pc;
        static const QPixmap markers[] = {rowMarker(false, false), rowMarker(false, true),
                                          rowMarker(true, false), rowMarker(true, true)};
        return markers[(breakpoint ? 2 : 0) + (atPc ? 1 : 0)];
    }
    return {};
}
