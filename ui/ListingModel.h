// The listing view's rows: four text cells and an address tag each, as the
// listing parser built them, a red disc on the rows of breakpoints and an
// arrow on the row of the pc, beside the disc when both are on one row.
#pragma once

#include "Listing.h"

#include <QAbstractTableModel>
#include <QSize>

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

    // The row the pc is on, or -1: its arrow, whatever row is selected.
    void setPcRow(int row);
    int pcRow() const { return pc; }

    // What the first cell's decoration shows.
    enum Role { BreakpointRole = Qt::UserRole, PcRole };
    // The decoration's size: the disc's place, then the arrow's.
    static constexpr QSize markerSize{21, 10};

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    bool breakpointAt(const ListingRow &row) const;
    const Breakpoints *breakpoints = nullptr;
    int pc = -1;
    // A grid never has fewer than one row.
    Listing parsed = [] {
        Listing blank;
        blank.rows.emplace_back();
        return blank;
    }();
};
