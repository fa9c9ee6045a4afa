#include "WindowPlacement.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

void placeBeside(QWidget &window, const QWidget &main, QSize preferred) {
    if (window.isVisible()) return;
    constexpr int gap = 8, narrowest = 320;
    const QRect owner = main.frameGeometry();
    const QRect screen = main.screen()->availableGeometry();
    // Not shown yet, the window has no frame to measure: it gets one like the main window's.
    const QSize frame = owner.size() - main.size();
    const int roomRight = screen.right() - owner.right() - gap;
    const int roomLeft = owner.left() - screen.left() - gap;
    const int room = std::max(roomRight, roomLeft);
    const int width = std::clamp(room, narrowest, preferred.width() + frame.width());
    const int height = std::min(preferred.height() + frame.height(), screen.height());
    window.resize(width - frame.width(), height - frame.height());
    int left = screen.right() + 1 - width; // no room beside: at the screen's edge
    if (room >= narrowest)
        left = roomRight >= roomLeft ? owner.right() + 1 + gap : owner.left() - gap - width;
    const int top = std::clamp(owner.top(), screen.top(), screen.bottom() + 1 - height);
    window.move(left, top);
}
