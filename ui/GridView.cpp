#include "GridView.h"

#include <QHeaderView>
#include <QScrollBar>

GridView::GridView(QWidget *parent) : QTableView(parent) {
    setVerticalScrollMode(ScrollPerItem);
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setEditTriggers(NoEditTriggers);
    setWordWrap(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes on to the next control; the arrows move inside the grid.
    setTabKeyNavigation(false);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setMinimumSectionSize(0);
    // The selected row stays visible when the grid has no focus.
    QPalette p = palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight,
               p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText,
               p.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(p);
}

void GridView::setUniformRowHeight(int height) {
    QHeaderView *rows = verticalHeader();
    rows->setMinimumSectionSize(0);
    rows->setDefaultSectionSize(height);
    rows->setSectionResizeMode(QHeaderView::Fixed);
}

int GridView::TopRow() const {
    return verticalScrollBar()->value();
}

void GridView::setTopRow(int row) {
    // The scroll range may still describe the model before its last reset.
    updateGeometries();
    verticalScrollBar()->setValue(row);
}

int GridView::VisibleRowCount() const {
    const int height = viewport()->height(), rows = model() ? model()->rowCount() : 0;
    int count = 0;
    for (int r = TopRow(); r < rows && rowViewportPosition(r) + rowHeight(r) <= height; ++r)
        ++count;
    return count;
}

void GridView::selectRowOnly(int row) {
    if (!model() || row < 0 || row >= model()->rowCount()) return;
    // Moving the current index scrolls to it unless auto-scroll is off.
    const bool autoScroll = hasAutoScroll();
    setAutoScroll(false);
    selectionModel()->setCurrentIndex(model()->index(row, 0), QItemSelectionModel::ClearAndSelect |
                                                                  QItemSelectionModel::Rows);
    setAutoScroll(autoScroll);
}

void GridView::updateGeometries() {
    QTableView::updateGeometries();
    // With no range, no click, key, wheel or scrollTo can move it.
    horizontalScrollBar()->setRange(0, 0);
}
