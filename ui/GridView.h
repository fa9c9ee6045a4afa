// A table view that scrolls by whole rows and answers as a string grid does:
// which row is at the top, how many rows are wholly visible, and a row
// selection that leaves the scroll position alone. It never scrolls
// sideways: every row is shown from its first column, whatever is clicked.
#pragma once

#include <QTableView>

class GridView : public QTableView {
public:
    explicit GridView(QWidget *parent = nullptr);

    // Every row is `height` pixels high.
    void setUniformRowHeight(int height);

    int TopRow() const;
    // Clamped to the rows that can come to the top.
    void setTopRow(int row);
    // Rows from the top row down to the last one that is wholly visible.
    int VisibleRowCount() const;
    // Selects all cells of one row without scrolling to it.
    void selectRowOnly(int row);

protected:
    void updateGeometries() override;
};
