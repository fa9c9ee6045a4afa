// Where the window's own windows (help, console) open: beside the main
// window, so that neither hides the other where the screen has room.
#pragma once

#include <QSize>

class QWidget;

// Sizes and moves `window`, not shown yet, beside `main`, on the side with
// more room on its screen, narrowed to fit there; over it only when neither
// side has room. A window already shown stays where the user put it.
void placeBeside(QWidget &window, const QWidget &main, QSize preferred);
