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
};
