// The listing view's rows: four text cells and an address tag each, as the
// listing parser built them.
#pragma once

#include "Listing.h"

#include <QAbstractTableModel>

class ListingModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setListing(Listing &&listing);
    // The instruction's address, or -1 for a row without one.
    qint64 tag(int row) const { return parsed.rows[size_t(row)].tag; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    // A grid never has fewer than one row.
    Listing parsed = [] {
        Listing blank;
        blank.rows.emplace_back();
        return blank;
    }();
};
