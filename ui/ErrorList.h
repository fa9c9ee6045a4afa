// The errors of a failed assembly, one a row, in a small window of their
// own beside the main one: a click or Enter on a row takes the source memo's
// cursor to its line.
#pragma once

#include <QWidget>

class QLabel;
class QListWidget;

class ErrorList : public QWidget {
    Q_OBJECT

public:
    explicit ErrorList(QWidget *owner);

    // The rows, each with its 1-based line in the memo; the first current.
    // Shown beside `main` without taking the focus from it.
    void showErrors(const QStringList &rows, const QList<int> &lines, const QWidget &main);

    QLabel *summary;
    QListWidget *list;

signals:
    void lineChosen(int line);

private:
    bool placed = false;
};
