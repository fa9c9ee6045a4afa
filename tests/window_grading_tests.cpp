// Assignment tests from the window: "Run tests" over the example class and
// over a program that reads, the tests window read back against the
// runner's lines, a failed test loaded again, and a test file's mistakes.
#include "ConsoleWindow.h"
#include "HelpWindow.h"
#include "TestsWindow.h"
#include "window_harness.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>

namespace {

const QString classDir = QStringLiteral(TARNWICK_EXAMPLES "/grading");

// Reads an integer, adds a1 to it, prints the sum and exits with 0.
const char adding[] = R"(_start:
    li a7, 5
    ecall
    add a0, a0, a1
    li a7, 1
    ecall
    li a0, 0
    li a7, 93
    ecall
)";

const char addingTests[] = R"([[test]]
name = "adds"
input = "5\n"
initial-registers = { a1 = 7 }
output = "12"

[[test]]
name = "wrong on purpose"
input = "40\n"
initial-registers = { a1 = 2 }
output = "41"
points = 2

[[test]]
name = "secret"
input = "1\n"
output = "999"
hidden = true
)";

void write(const QString &path, const char *text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// The runner's line of a hidden test as the window shows it: its verdict only.
void hide(QStringList &lines, int test) {
    lines[test] = lines[test].section(QLatin1Char(':'), 0, 0) + QStringLiteral(" (hidden)");
}

// The runner's lines for one program, run where the window names it alike.
QStringList runnerLines(const QString &workDir, const QString &tests, const QString &program) {
    QProcess p;
    p.setWorkingDirectory(workDir);
    p.start(QStringLiteral(TARNWICK_RUN), {QStringLiteral("--test"), tests, program});
    EXPECT_TRUE(p.waitForFinished(60000));
    QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'));
    lines.removeAll(QString());
    const QStringList errors = QString::fromUtf8(p.readAllStandardError()).split(QLatin1Char('\n'));
    for (const QString &e : errors)
        if (!e.isEmpty()) lines << e;
    return lines;
}

class Tests : public WindowTest {
protected:
    void TearDown() override {
        platform::setFileChooser({});
        WindowTest::TearDown();
    }

    // Run tests, the test file `chosen` when the user is asked for one; true
    // once the results are in.
    bool runTests(const QString &chosen = {}) {
        asked = 0;
        platform::setFileChooser([this, chosen] {
            ++asked;
            return chosen;
        });
        form->actRunTests->trigger();
        return !form->tests || QTest::qWaitFor([this] { return !form->tests->running(); }, 60000);
    }

    QTableView *table() const { return form->tests->table; }
    QString shown(int row, int column) const {
        return table()->model()->index(row, column).data().toString();
    }
    // The window's results as the runner's lines: "pass NAME", "fail NAME:
    // DIFFERENCE" (read from the details of the selected row), "score: X/Y".
    QStringList windowLines() {
        QStringList lines;
        for (int row = 0; row < table()->model()->rowCount(); ++row) {
            table()->selectRow(row);
            QString line = shown(row, 0) + QLatin1Char(' ') + shown(row, 1);
            const QString said = form->tests->difference->text().section(QLatin1Char('\n'), 0, 0);
            if (said.startsWith(shown(row, 0) + QLatin1String(": ")))
                line += said.mid(shown(row, 0).size());
            lines << line;
        }
        lines << form->tests->status->text().section(QLatin1String(": "), 1);
        return lines;
    }
    QStringList points() const {
        QStringList all;
        for (int row = 0; row < table()->model()->rowCount(); ++row)
            all << shown(row, 2);
        return all;
    }
    void doubleClickRow(int row) {
        const QRect at = table()->visualRect(table()->model()->index(row, 1));
        doubleClick(table()->viewport(), at.center());
    }

    int asked = 0;
};

// The example class: a right answer, one off by one, one that faults. The
// runner's lines are the window's, but for the hidden test's difference.
TEST_F(Tests, TheWindowAndTheRunnerAgreeOnTheExampleClass) {
    const struct {
        const char *program;
        QStringList points;
    } cases[] = {
        {"solution.s", {"2/2", "1/1", "1/1", "1/1"}},
        {"submissions/bob.s", {"0/2", "0/1", "1/1", "1/1"}},
        {"submissions/frank.s", {"0/2", "0/1", "0/1", "0/1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.program);
        const QString path = classDir + QLatin1Char('/') + QLatin1String(c.program);
        form->openFileAction(path);
        ASSERT_TRUE(runTests(classDir + QStringLiteral("/tests.toml")));
        EXPECT_EQ(asked, 1); // no bob.tests.toml beside it: the user opens one
        const QString dir = QFileInfo(path).absolutePath();
        QStringList runner =
            runnerLines(dir, classDir + QStringLiteral("/tests.toml"), QFileInfo(path).fileName());
        hide(runner, 3);
        EXPECT_EQ(windowLines(), runner);
        EXPECT_EQ(points(), c.points);
        EXPECT_TRUE(form->tests->isVisible());
        EXPECT_TRUE(takeBoxes().empty());
    }
    // The same program again: the test file opened for it is kept.
    ASSERT_TRUE(runTests());
    EXPECT_EQ(asked, 0);
}

TEST_F(Tests, AFailedTestShowsBothOutputsAndAHiddenOneOnlyItsVerdict) {
    QTemporaryDir dir;
    write(dir.filePath(QStringLiteral("adding.s")), adding);
    write(dir.filePath(QStringLiteral("adding.tests.toml")), addingTests);
    form->openFileAction(dir.filePath(QStringLiteral("adding.s")));
    ASSERT_TRUE(runTests());
    EXPECT_EQ(asked, 0); // the file beside the program
    QStringList runner =
        runnerLines(dir.path(), QStringLiteral("adding.tests.toml"), QStringLiteral("adding.s"));
    hide(runner, 2);
    EXPECT_EQ(windowLines(), runner);
    EXPECT_EQ(points(), (QStringList{"1/1", "0/2", "0/1"}));

    table()->selectRow(1);
    EXPECT_EQ(form->tests->expected->toPlainText(), QStringLiteral("41"));
    EXPECT_EQ(form->tests->actual->toPlainText(), QStringLiteral("42"));
    table()->selectRow(2);
    EXPECT_EQ(form->tests->difference->text(),
              QStringLiteral("fail (a hidden test: what it expects is not shown)"));
    EXPECT_EQ(form->tests->expected->toPlainText(), QString());
    EXPECT_EQ(form->tests->actual->toPlainText(), QString());
}

// Double-clicked, the failed test is loaded as it ran: its initial
// registers set, its input typed ahead; run, it prints what the test saw.
TEST_F(Tests, AFailedTestDoubleClickedIsLoadedWithItsInputAndRegisters) {
    QTemporaryDir dir;
    write(dir.filePath(QStringLiteral("adding.s")), adding);
    write(dir.filePath(QStringLiteral("adding.tests.toml")), addingTests);
    form->openFileAction(dir.filePath(QStringLiteral("adding.s")));
    type(form->editMemSize, QStringLiteral("4000")); // the test's memory is the runner's
    ASSERT_TRUE(runTests());

    doubleClickRow(0); // a passing test: nothing
    EXPECT_EQ(reg(11), QStringLiteral("00000000"));
    doubleClickRow(1);
    EXPECT_EQ(form->editMemSize->text(), QStringLiteral("00002000"));
    EXPECT_EQ(reg(11), QStringLiteral("00000002"));
    EXPECT_EQ(form->cpu.pc, 0u);
    EXPECT_TRUE(form->console->view->toPlainText().contains(QStringLiteral("40\n")));
    click(form->btnRun);
    ASSERT_TRUE(runEnds());
    EXPECT_TRUE(
        form->console->view->toPlainText().endsWith(QStringLiteral("42\nexited with status 0\n")));
    EXPECT_TRUE(takeBoxes().empty());
}

// An ELF file's memo holds only its listing: the tests, and the test loaded
// again, take the file.
TEST_F(Tests, AnElfFileIsTestedFromItsFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(QStringLiteral(TARNWICK_TEST_DATA "/elf/data.elf"),
                            dir.filePath(QStringLiteral("data.elf"))));
    write(dir.filePath(QStringLiteral("data.tests.toml")),
          "[[test]]\nname = \"returns 98\"\nexit = 98\n\n"
          "[[test]]\nname = \"returns 99\"\nexit = 99\ninitial-registers = { s1 = 5 }\n");
    form->openFileAction(dir.filePath(QStringLiteral("data.elf")));
    ASSERT_TRUE(runTests());
    EXPECT_EQ(windowLines(), runnerLines(dir.path(), QStringLiteral("data.tests.toml"),
                                         QStringLiteral("data.elf")));
    EXPECT_EQ(windowLines().last(), QStringLiteral("score: 1/2"));
    doubleClickRow(1);
    EXPECT_EQ(reg(9), QStringLiteral("00000005"));
    click(form->btnRun);
    ASSERT_TRUE(runEnds());
    EXPECT_TRUE(
        form->console->view->toPlainText().endsWith(QStringLiteral("exited with status 98\n")));
    EXPECT_TRUE(takeBoxes().empty());
}

// One run at a time: while one goes, the key and the menu entry are off.
TEST_F(Tests, ASecondRequestWhileTheTestsRunIsRefused) {
    QTemporaryDir dir;
    write(dir.filePath(QStringLiteral("adding.s")), adding);
    write(dir.filePath(QStringLiteral("adding.tests.toml")), addingTests);
    form->openFileAction(dir.filePath(QStringLiteral("adding.s")));
    form->actRunTests->trigger();
    ASSERT_TRUE(form->tests->running());
    EXPECT_FALSE(form->actRunTests->isEnabled());
    form->actRunTests->trigger(); // disabled: nothing happens
    std::unique_ptr<QMenu> menu(form->sourceMenu());
    EXPECT_TRUE(menu->actions().contains(form->actRunTests));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form->tests->running(); }, 60000));
    EXPECT_TRUE(form->actRunTests->isEnabled());
    EXPECT_EQ(table()->model()->rowCount(), 3);
}

// A test file's mistakes: each with its file and line, as the runner says
// them; a symbol the program lacks, once it is loaded.
TEST_F(Tests, ATestFileMistakeShowsItsMessagesAndRunsNothing) {
    QTemporaryDir dir;
    write(dir.filePath(QStringLiteral("adding.s")), adding);
    write(dir.filePath(QStringLiteral("bad.toml")),
          "stepz = 10\n[[test]]\nname = \"x\"\nregisters = { q9 = 1 }\n");
    write(dir.filePath(QStringLiteral("lacking.toml")),
          "[[test]]\nname = \"x\"\nmemory = { result = 1 }\n");
    form->openFileAction(dir.filePath(QStringLiteral("adding.s")));
    for (const char *file : {"bad.toml", "lacking.toml"}) {
        SCOPED_TRACE(file);
        form->chosenTestFile.clear();
        ASSERT_TRUE(runTests(dir.filePath(QLatin1String(file))));
        QStringList said = runnerLines(dir.path(), QLatin1String(file), QStringLiteral("adding.s"));
        said.replaceInStrings(QStringLiteral("tarnwick-run: "), QString());
        if (said.last().startsWith(QLatin1String("score:"))) { // the runner says it as a result
            said.removeLast();
            said.first() = said.first().mid(QStringLiteral("error: ").size());
        }
        const std::vector<ShownBox> shown = takeBoxes();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].kind, platform::Box::Plain);
        EXPECT_EQ(shown[0].text.section(QLatin1Char('\n'), 1), said.join(QLatin1Char('\n')));
        EXPECT_TRUE(shown[0].text.startsWith(
            QStringLiteral("The test file has %1 mistake(s); no test ran.").arg(said.size())));
    }
}

TEST_F(Tests, TheKeyIsListedInTheHelp) {
    EXPECT_EQ(form->actRunTests->shortcut(), TfrmMain::runTestsKey);
    form->showHelp();
    EXPECT_TRUE(form->help->toPlainText().contains(
        QStringLiteral("Ctrl+T\nRun tests: the test file beside the program's file")));
}

} // namespace
