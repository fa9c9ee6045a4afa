// The tests window: a teacher's test file run over the program in the
// window, each test's result and points, the score, and for a test that
// failed its expected and actual output side by side. The tests run on a
// thread of their own, each on a machine of its own, so the window stays
// responsive; the results come back whole when the last test ends.
#pragma once

#include "Grader.h"
#include "TestFile.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <string>

class QLabel;
class QPlainTextEdit;
class QTableView;
class QThread;

// One row per test: its result, its name, its points as score/points.
class TestResultsModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    void show(std::vector<grading::TestResult> results);
    const grading::TestResult &result(int row) const { return shown[size_t(row)]; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<grading::TestResult> shown;
};

// What the tests run over: the program's file as it is on disk (an ELF
// file), or the bytes the window holds of it (the source memo).
struct TestedProgram {
    std::string name; // as messages name it
    bool fromFile = false;
    std::string path; // fromFile: its path, as bytes
    QByteArray bytes; // else: the source
    bool assembly = false;
};

// Mistakes of a test file ("FILE:LINE: message"), in the plain message box.
void showTestFileMistakes(const QStringList &lines);

class TestsWindow : public QWidget {
    Q_OBJECT

public:
    explicit TestsWindow(QWidget *owner);
    ~TestsWindow() override; // waits for a run that is still going

    // Runs `file`'s tests over the program; refused (false) while a run goes.
    bool start(grading::TestFile file, TestedProgram program);
    bool running() const { return worker != nullptr; }

    // The file of the run shown (or going).
    const grading::TestFile &testFile() const { return file; }
    const grading::ProgramResult &programResult() const { return result; }

    // Shown beside `main`, to the front.
    void open(const QWidget &main);

    QLabel *status;
    QTableView *table;
    TestResultsModel *results;
    QLabel *difference;
    QPlainTextEdit *expected, *actual;

signals:
    // A test that did not pass was double-clicked: the window is to load
    // the program as that test ran it.
    void replayRequested(int test);
    void finished();

private:
    void showFinished();
    void showDetails(int row);

    grading::TestFile file;
    std::string programName;
    grading::ProgramResult result;
    QThread *worker = nullptr;
    std::shared_ptr<grading::ProgramResult> pending; // the worker's, until it ends
};
