// Keeps controls at fixed distances from the edges they are anchored to, as
// laid out for the designed client size: anchored to two opposite edges, a
// control stretches.
#pragma once

#include <QRect>
#include <QSize>

#include <vector>

class QWidget;

class Anchors {
public:
    enum Edge { Left = 1, Top = 2, Right = 4, Bottom = 8 };

    explicit Anchors(QSize designedClient) : designed(designedClient) {}

    // Records the control's present geometry as its designed one.
    void add(QWidget *control, int edges);
    void apply(QSize client) const;

private:
    struct Anchored {
        QWidget *control;
        QRect designed;
        int edges;
    };
    QSize designed;
    std::vector<Anchored> controls;
};
