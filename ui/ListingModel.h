// The listing view's rows: four text cells and an address tag each, as the
// listing parser built them, and a red marker on the rows of breakpoints.
#pragma once

#include "Listing.h"

#include <QAbstractTableModel>

class Breakpoints;

class ListingModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setListing(Listing &&listing);
    const Listing &listing() const { return parsed; }
    // The instruction's address, or -1 for a row without one.
    qint64 tag(int row) const { return parsed.rows[size_t(row)].tag; }

    // The breakpoints to mark, which must outlive the model.
    void showBreakpoints(const Breakpoints *shown);
    // Some breakpoints were set or removed.
    void breakpointsChanged();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    const Breakpoints *breakpoints = nullptr;
    // A grid never has fewer than one row.
    Listing parsed = [] {
        Listing blank;
        blank.rows.emplace_back();
        return blank;
    }();
};
