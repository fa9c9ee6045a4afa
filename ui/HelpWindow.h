// The window that F1 opens: the keys, the gestures and what the program is.
#pragma once

#include <QList>
#include <QTextBrowser>

class QAction;

class HelpWindow : public QTextBrowser {
public:
    // `keys`: the form's actions with a key, each with its tool tip saying
    // what it does.
    HelpWindow(const QList<QAction *> &keys, QWidget *parent);

    // Shows the window beside `main`, on the side with more room on its
    // screen, narrowed to fit there; over it only when neither side has room.
    void showBeside(const QWidget &main);

protected:
    static constexpr QSize preferredSize{620, 560};
    // A read-only text takes no cursor keys: they scroll it, and Escape closes it.
    void keyPressEvent(QKeyEvent *event) override;
};
