#include "Anchors.h"

#include <QWidget>

#include <algorithm>

namespace {

// One axis: where the control starts and how long it is.
std::pair<int, int> place(int start, int length, bool nearEdge, bool farEdge, int growth) {
    if (nearEdge && farEdge) return {start, std::max(0, length + growth)};
    if (farEdge) return {start + growth, length};
    return {start, length};
}

} // namespace

void Anchors::add(QWidget *control, int edges) {
    controls.push_back({control, control->geometry(), edges});
}

void Anchors::apply(QSize client) const {
    const int dx = client.width() - designed.width(), dy = client.height() - designed.height();
    for (const Anchored &a : controls) {
        const auto [x, w] =
            place(a.designed.x(), a.designed.width(), a.edges & Left, a.edges & Right, dx);
        const auto [y, h] =
            place(a.designed.y(), a.designed.height(), a.edges & Top, a.edges & Bottom, dy);
        a.control->setGeometry(x, y, w, h);
    }
}
