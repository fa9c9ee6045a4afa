#include "ListingModel.h"

void ListingModel::setListing(Listing &&listing) {
    beginResetModel();
    rows = std::move(listing);
    if (rows.rows.empty()) rows.rows.emplace_back();
    endResetModel();
}

int ListingModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(rows.rows.size());
}

int ListingModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : 4;
}

QVariant ListingModel::data(const QModelIndex &index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return rows.rows[size_t(index.row())].cell(index.column());
}
