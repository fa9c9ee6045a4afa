#include "ListingModel.h"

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

QVariant ListingModel::data(const QModelIndex &index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return parsed.rows[size_t(index.row())].cell(index.column());
}
