#include "TestsWindow.h"

#include "Report.h"
#include "Version.h"
#include "WindowPlacement.h"
#include "platform.h"

#include <QBoxLayout>
#include <QColor>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>
#include <QThread>

#include <exception>

namespace {

const char title[] = TARNWICK_NAME " - tests";
constexpr QSize preferredSize{640, 480};

enum Column { Result, Name, Points, Columns };

QString text(const std::string &s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

QString verdictText(grading::Verdict v) {
    switch (v) {
    case grading::Verdict::Pass: return QStringLiteral("pass");
    case grading::Verdict::Fail: return QStringLiteral("fail");
    case grading::Verdict::Error: break;
    }
    return QStringLiteral("error");
}

} // namespace

void TestResultsModel::show(std::vector<grading::TestResult> now) {
    beginResetModel();
    shown = std::move(now);
    endResetModel();
}

int TestResultsModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(shown.size());
}

int TestResultsModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : Columns;
}

QVariant TestResultsModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid()) return {};
    const grading::TestResult &t = shown[size_t(index.row())];
    if (role == Qt::ForegroundRole && index.column() == Result)
        return t.verdict == grading::Verdict::Pass ? QColor(0x00, 0x70, 0x00)
                                                   : QColor(0xA0, 0x00, 0x00);
    if (role == Qt::ToolTipRole && t.verdict != grading::Verdict::Pass)
        return QStringLiteral("Double-click: load the program as this test ran it, ready to step");
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
    case Result: return verdictText(t.verdict);
    case Name: return text(t.name) + (t.hidden ? QStringLiteral(" (hidden)") : QString());
    case Points:
        return text(grading::pointsText(t.score)) + QLatin1Char('/') +
               text(grading::pointsText(t.points));
    default: return {};
    }
}

QVariant TestResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case Result: return QStringLiteral("Result");
    case Name: return QStringLiteral("Test");
    case Points: return QStringLiteral("Points");
    default: return {};
    }
}

TestsWindow::TestsWindow(QWidget *owner) : QWidget(owner) {
    setObjectName(QStringLiteral("TestsWindow"));
    setWindowFlag(Qt::Window);
    setWindowTitle(QLatin1String(title));

    status = new QLabel(this);
    status->setObjectName(QStringLiteral("testsStatus"));
    status->setWordWrap(true);
    results = new TestResultsModel(this);
    table = new QTableView(this);
    table->setObjectName(QStringLiteral("testsTable"));
    table->setModel(results);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(Name, QHeaderView::Stretch);
    connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &now) { showDetails(now.row()); });
    connect(table, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (running() || !index.isValid()) return;
        if (results->result(index.row()).verdict != grading::Verdict::Pass)
            emit replayRequested(index.row());
    });

    difference = new QLabel(this);
    difference->setObjectName(QStringLiteral("testsDifference"));
    difference->setWordWrap(true);
    difference->setTextInteractionFlags(Qt::TextSelectableByMouse);
    difference->setTextFormat(Qt::PlainText);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const auto pane = [&](const char *name, const char *caption, QPlainTextEdit *&edit) {
        auto *box = new QVBoxLayout;
        box->addWidget(new QLabel(QLatin1String(caption), this));
        edit = new QPlainTextEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->setReadOnly(true);
        edit->setFont(fixed);
        edit->setLineWrapMode(QPlainTextEdit::NoWrap);
        box->addWidget(edit);
        return box;
    };
    auto *sides = new QHBoxLayout;
    sides->addLayout(pane("testsExpected", "Expected output", expected));
    sides->addLayout(pane("testsActual", "Actual output", actual));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(status);
    layout->addWidget(table, 3);
    layout->addWidget(difference);
    layout->addLayout(sides, 2);
    showDetails(-1);
}

TestsWindow::~TestsWindow() {
    // The worker uses the file and the result until it ends.
    if (worker) {
        worker->wait();
        delete worker;
    }
}

bool TestsWindow::start(grading::TestFile tests, TestedProgram program) {
    if (running()) return false;
    file = std::move(tests);
    programName = program.name;
    result = {};
    results->show({});
    showDetails(-1);
    status->setText(QStringLiteral("Running %1 test(s) of %2 over %3...")
                        .arg(file.tests.size())
                        .arg(text(file.name), text(programName)));
    pending = std::make_shared<grading::ProgramResult>();
    // Copies of its own: nothing the window changes meanwhile reaches it.
    worker = QThread::create([out = pending, tests = file, p = std::move(program)] {
        try {
            const grading::Program read =
                p.fromFile ? grading::readProgram(p.path, p.name, p.assembly, tests)
                           : grading::programFromBytes(p.bytes, p.name, p.assembly, tests);
            *out = grading::runTests(tests, read);
        } catch (const std::exception &e) {
            // The host ran out of something: the program scores 0 saying so.
            *out = grading::scoredZero(tests, p.name, e.what());
        }
    });
    connect(worker, &QThread::finished, this, &TestsWindow::showFinished);
    worker->start();
    return true;
}

void TestsWindow::showFinished() {
    worker->wait();
    delete worker;
    worker = nullptr;
    result = std::move(*pending);
    pending.reset();
    results->show(result.tests);
    QString score =
        QStringLiteral("%1: score: %2").arg(text(programName), text(grading::scoreText(result)));
    if (!result.error.empty()) score += QStringLiteral("\nerror: ") + text(result.error);
    status->setText(score);
    // The first test that did not pass, ready to be looked at.
    int first = 0;
    while (first < results->rowCount() && results->result(first).verdict == grading::Verdict::Pass)
        ++first;
    if (results->rowCount() > 0) table->selectRow(first < results->rowCount() ? first : 0);
    emit finished();
    // A name the program lacks is the test file's mistake, said as the runner says it.
    if (result.fileError) showTestFileMistakes({text(result.error)});
}

void showTestFileMistakes(const QStringList &lines) {
    platform::showMessage(
        QStringLiteral("The test file has %1 mistake(s); no test ran.\n").arg(lines.size()) +
        lines.join(QLatin1Char('\n')));
}

void TestsWindow::showDetails(int row) {
    expected->setPlaceholderText(QString());
    expected->clear();
    actual->clear();
    if (row < 0 || row >= results->rowCount()) {
        difference->clear();
        return;
    }
    const grading::TestResult &t = results->result(row);
    if (t.hidden) {
        // Only whether it passed: its expected values stay with the teacher.
        difference->setText(QStringLiteral("%1 (a hidden test: what it expects is not shown)")
                                .arg(verdictText(t.verdict)));
        return;
    }
    QString said = verdictText(t.verdict);
    if (!t.difference.empty()) said += QStringLiteral(": ") + text(t.difference);
    if (!t.detail.empty()) said += QStringLiteral("\ndetail: ") + text(t.detail);
    difference->setText(said);
    const grading::Test &test = file.tests[size_t(row)];
    if (test.output)
        expected->setPlainText(text(*test.output));
    else
        expected->setPlaceholderText(QStringLiteral("(the test expects no particular output)"));
    actual->setPlainText(text(t.output));
}

void TestsWindow::open(const QWidget &main) {
    placeBeside(*this, main, preferredSize);
    show();
    raise();
    activateWindow();
}
