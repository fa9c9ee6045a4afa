// The program's console as a user meets it: small assembly programs that
// print, read, exit and fault, run and stepped through the window's buttons,
// with input typed into the console's line.
#include "ConsoleWindow.h"
#include "HelpWindow.h"
#include "ListingModel.h"
#include "window_harness.h"

#include <QAction>
#include <QActionGroup>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBlock>

namespace {

// Hello, a number, then exit with 3.
const char printing[] = R"(
    .data
msg: .asciz "Hello, console\n"
    .text
_start:
    la a0, msg
    li a7, 4
    ecall
    li a0, -42
    li a7, 1
    ecall
    li a0, 3
    li a7, 93
    ecall
)";

// Two integers read, their sum printed and returned as the exit status.
const char adding[] = R"(
_start:
    li a7, 5
    ecall
    mv t0, a0
    li a7, 5
    ecall
    add a0, a0, t0
    li a7, 1
    ecall
    li a7, 93
    ecall
)";

class Console : public WindowTest {
protected:
    void SetUp() override {
        if (!keepConvention) forgetChoices();
        WindowTest::SetUp();
    }
    void TearDown() override {
        WindowTest::TearDown();
        forgetChoices();
    }
    static void forgetChoices() {
        QSettings().remove(QStringLiteral("consoleConvention"));
        QSettings().remove(QStringLiteral("consoleDialect"));
    }

    void assemble(const char *source) {
        form->SourceContent->setPlainText(QString::fromUtf8(source));
        form->assembleAction();
        ASSERT_TRUE(takeBoxes().empty());
    }
    bool keepConvention = false; // a new window, as after a restart

    ConsoleWindow &console() { return *form->console; }
    QString shown() { return console().view->toPlainText(); }
    void enter(const char *line) {
        QTest::keyClicks(console().input, QString::fromUtf8(line));
        QTest::keyClick(console().input, Qt::Key_Return);
    }
    bool waits() {
        return QTest::qWaitFor([this] { return form->inputWait != TfrmMain::Waiting::None; }, 5000);
    }
    int rowOfAddress(uint32_t address) {
        for (int row = 0; row < form->listingRows->rowCount(); ++row)
            if (form->listingRows->tag(row) == qint64(address)) return row;
        return -1;
    }
    QAction *menuAction(const char *text) {
        std::unique_ptr<QMenu> menu(console().contextMenu());
        for (QAction *a : menu->actions())
            if (a->text() == QLatin1String(text)) return a;
        ADD_FAILURE() << "no menu action " << text;
        return nullptr;
    }
};

TEST_F(Console, OpensWithTheFirstOutputAndShowsTheExit) {
    assemble(printing);
    EXPECT_FALSE(console().isVisible());
    click(form->btnRun);
    ASSERT_TRUE(runEnds());
    EXPECT_TRUE(console().isVisible());
    EXPECT_TRUE(console().isWindow());
    EXPECT_EQ(shown(), QStringLiteral("Hello, console\n-42\nexited with status 3\n"));
    EXPECT_EQ(form->cpu.pc, 0x24u); // on the exiting call
    EXPECT_EQ(enabledButtons(), idleSet);
    EXPECT_TRUE(takeBoxes().empty());
    // The main window keeps the focus: output never takes it.
    EXPECT_NE(QApplication::activeWindow(), &console());
}

// After the exit, Step and Run (and Run at) say so until Reset.
TEST_F(Console, AnExitedProgramIsRefusedUntilReset) {
    assemble(printing);
    click(form->btnRun);
    ASSERT_TRUE(runEnds());
    takeBoxes();
    form->editRunAt->setText(QStringLiteral("4"));
    for (QPushButton *b : {form->btnStep, form->btnRun, form->btnRunAt}) {
        SCOPED_TRACE(b->text().toStdString());
        click(b);
        EXPECT_EQ(takeBoxes(),
                  std::vector{errorBox("The program has exited: Reset starts it again.")});
        EXPECT_EQ(form->cpu.pc, 0x24u);
        EXPECT_EQ(enabledButtons(), idleSet);
    }
    click(form->btnReset);
    EXPECT_EQ(shown(), QString()); // a new run: the console emptied
    steps(4);
    EXPECT_TRUE(takeBoxes().empty());
    EXPECT_EQ(shown(), QStringLiteral("Hello, console\n"));
}

// Stepping shows the output of each step at once.
TEST_F(Console, StepsShowTheirOutputAndExit) {
    assemble(printing);
    steps(3); // la is two instructions
    EXPECT_FALSE(console().isVisible());
    steps(1);
    EXPECT_EQ(shown(), QStringLiteral("Hello, console\n"));
    EXPECT_TRUE(console().isVisible());
    steps(6);
    EXPECT_EQ(shown(), QStringLiteral("Hello, console\n-42\nexited with status 3\n"));
    EXPECT_TRUE(takeBoxes().empty());
}

TEST_F(Console, ARunWaitsForALineTypedIntoTheConsole) {
    assemble(adding);
    click(form->btnRun);
    ASSERT_TRUE(waits());
    // Paused, not ended: the timer stopped, the buttons as during a run.
    EXPECT_EQ(form->inputWait, TfrmMain::Waiting::Run);
    EXPECT_EQ(form->runState, TfrmMain::Running);
    EXPECT_FALSE(form->TimerStep->isActive());
    EXPECT_EQ(enabledButtons(), runningSet);
    EXPECT_EQ(form->editCurPC->text(), QStringLiteral("00000004")); // on the call
    EXPECT_TRUE(console().isVisible());
    EXPECT_TRUE(console().isWaiting());
    EXPECT_EQ(console().prompt->text(), QStringLiteral("<b>Waiting for input:</b>"));
    EXPECT_TRUE(console().windowTitle().endsWith(QStringLiteral("(waiting for input)")));
    EXPECT_TRUE(QTest::qWaitForWindowActive(&console()));
    EXPECT_EQ(console().focusWidget(), console().input);

    enter("40");
    ASSERT_TRUE(waits()); // the second read
    EXPECT_EQ(form->editCurPC->text(), QStringLiteral("00000010"));
    enter("2");
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(shown(), QStringLiteral("40\n2\n42\nexited with status 42\n"));
    EXPECT_FALSE(console().isWaiting());
    EXPECT_EQ(console().prompt->text(), QStringLiteral("Input:"));
    EXPECT_EQ(enabledButtons(), idleSet);
    EXPECT_TRUE(takeBoxes().empty());
}

// A breakpoint on the reading call stops the run before it; the next Run
// waits there, and the line lets it go on past the breakpoint.
TEST_F(Console, AReadUnderABreakpointGoesOnOnceTheLineCame) {
    assemble(adding);
    form->toggleBreakpoint(rowOfAddress(4));
    click(form->btnRun);
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(form->cpu.pc, 4u);
    click(form->btnRun);
    ASSERT_TRUE(waits());
    enter("1");
    ASSERT_TRUE(waits());
    EXPECT_EQ(form->cpu.pc, 0x10u); // the second read
    enter("2");
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(shown(), QStringLiteral("1\n2\n3\nexited with status 3\n"));
    EXPECT_TRUE(takeBoxes().empty());
}

// Lines typed before the program asks are read when it does; Reset drops
// what was not read.
TEST_F(Console, InputTypedAheadIsReadLaterAndResetDropsIt) {
    assemble(adding);
    enter("5");
    enter("6");
    click(form->btnRun);
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(shown(), QStringLiteral("5\n6\n11\nexited with status 11\n"));

    click(form->btnReset);
    enter("7"); // typed, then dropped by Reset
    click(form->btnReset);
    click(form->btnRun);
    ASSERT_TRUE(waits());
    click(form->btnStop);
    EXPECT_TRUE(takeBoxes().empty());
}

TEST_F(Console, AStepOntoAReadWaitsAndTheLineCompletesIt) {
    assemble(adding);
    steps(2); // li, then the call
    EXPECT_EQ(form->inputWait, TfrmMain::Waiting::Step);
    EXPECT_EQ(enabledButtons(), runningSet);
    EXPECT_EQ(form->cpu.pc, 4u);
    EXPECT_TRUE(console().isWaiting());
    enter("9");
    EXPECT_EQ(form->inputWait, TfrmMain::Waiting::None);
    EXPECT_EQ(form->runState, TfrmMain::Idle);
    EXPECT_EQ(enabledButtons(), idleSet);
    EXPECT_EQ(form->cpu.pc, 8u);
    EXPECT_EQ(reg(10), QStringLiteral("00000009"));
    EXPECT_FALSE(console().isWaiting());
    EXPECT_TRUE(takeBoxes().empty());
}

// Stop ends the wait, pc stays on the call, and the next Run asks again.
TEST_F(Console, StopEndsTheWaitOfARunOrAStep) {
    assemble(adding);
    for (bool stepping : {false, true}) {
        SCOPED_TRACE(stepping ? "step" : "run");
        click(form->btnReset);
        if (stepping)
            steps(2);
        else
            click(form->btnRun);
        ASSERT_TRUE(waits());
        click(form->btnStop);
        EXPECT_EQ(form->inputWait, TfrmMain::Waiting::None);
        EXPECT_EQ(form->runState, TfrmMain::Idle);
        EXPECT_EQ(enabledButtons(), idleSet);
        EXPECT_EQ(form->cpu.pc, 4u);
        EXPECT_EQ(form->editCurPC->text(), QStringLiteral("00000004"));
        EXPECT_FALSE(console().isWaiting());
        // A line entered now is typed ahead: nothing runs.
        enter("1");
        EXPECT_EQ(form->cpu.pc, 4u);
        EXPECT_EQ(form->runState, TfrmMain::Idle);
    }
    enter("2");
    click(form->btnRun);
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(shown(), QStringLiteral("1\n2\n3\nexited with status 3\n"));
    EXPECT_TRUE(takeBoxes().empty());
}

// Ctrl+D on an empty input line ends the input: reading a character gives -1.
TEST_F(Console, CtrlDEndsTheInput) {
    assemble(R"(
_start:
    li a7, 12
    ecall
    li a7, 93
    ecall
)");
    click(form->btnRun);
    ASSERT_TRUE(waits());
    QTest::keyClick(console().input, Qt::Key_D, Qt::ControlModifier);
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(shown(), QStringLiteral("end of input\nexited with status -1\n"));
}

// A fault keeps its message box as before; the console gives the detail.
TEST_F(Console, AFaultShowsItsBoxAndTheDetailInTheConsole) {
    const char *source = R"(
_start:
    li a0, 1
    li t0, -4
    sw a0, 0(t0)
)";
    for (bool running : {false, true}) {
        SCOPED_TRACE(running ? "run" : "step");
        assemble(source);
        if (running) {
            click(form->btnRun);
            ASSERT_TRUE(runEnds());
        } else {
            steps(3);
        }
        EXPECT_EQ(takeBoxes(true), std::vector{withPc(plainBox("Segmentation fault"), "00000008")});
        EXPECT_EQ(shown(), QStringLiteral("detail: sw a0,0(t0) at 00000008: 4 bytes at FFFFFFFC, "
                                          "outside memory of size 00002000\n"));
        EXPECT_TRUE(console().isVisible());
    }
}

// A call that fails: its own message, its detail; a bad value typed in the
// block size field is no program's error and gets no detail.
TEST_F(Console, ACallsErrorAndAFieldsError) {
    assemble(R"(
_start:
    li a0, -8
    li a7, 4
    ecall
)");
    click(form->btnRun);
    ASSERT_TRUE(runEnds());
    const std::vector<ShownBox> box = takeBoxes();
    ASSERT_EQ(box.size(), 1u);
    EXPECT_EQ(box[0].kind, platform::Box::Plain);
    EXPECT_EQ(box[0].text, QStringLiteral("Segmentation fault"));
    EXPECT_TRUE(shown().startsWith(QStringLiteral("detail: ")));
    EXPECT_EQ(form->cpu.pc, 8u);

    click(form->btnReset);
    type(form->editExecBlockSize, QStringLiteral("x"));
    click(form->btnRun);
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(takeBoxes(), std::vector{plainBox("'x' is not a valid integer value")});
    EXPECT_EQ(shown(), QString());
}

// EBREAK pauses a run as a breakpoint does, after it; Run goes on.
TEST_F(Console, EbreakPausesARunAfterIt) {
    assemble(R"(
_start:
    li a0, 1
    ebreak
    li a0, 2
    li a7, 93
    ecall
)");
    click(form->btnRun);
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(form->cpu.pc, 8u);
    EXPECT_EQ(reg(10), QStringLiteral("00000001"));
    click(form->btnRun);
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(shown(), QStringLiteral("exited with status 2\n"));
    EXPECT_TRUE(takeBoxes().empty());
}

// The convention is the console's menu's, applied at once and remembered
// by the next window.
TEST_F(Console, TheConventionIsChosenInTheMenuAndRemembered) {
    const char *venus = R"(
_start:
    li a0, 1
    li a1, 77
    ecall
    li a0, 10
    ecall
)";
    EXPECT_EQ(form->convention(), env::Convention::Standard);
    EXPECT_TRUE(menuAction("Calls: standard")->isChecked());
    menuAction("Calls: Venus")->trigger();
    EXPECT_EQ(form->convention(), env::Convention::Venus);
    assemble(venus);
    click(form->btnRun);
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(shown(), QStringLiteral("77\nexited with status 0\n"));
    EXPECT_TRUE(takeBoxes().empty());

    // Without calls, ecall does nothing: the program runs off its end.
    menuAction("Calls: none")->trigger();
    EXPECT_EQ(form->convention(), env::Convention::None);
    click(form->btnReset);
    click(form->btnRun);
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(takeBoxes(), std::vector{plainBox("Segmentation fault")});
    EXPECT_EQ(shown(), QStringLiteral("detail: pc 00000014 is outside the text segment "
                                      "00000000-00000014\n"));

    menuAction("Calls: Venus")->trigger();
    WindowTest::TearDown();
    keepConvention = true;
    SetUp();
    EXPECT_EQ(form->convention(), env::Convention::Venus);
    EXPECT_TRUE(menuAction("Calls: Venus")->isChecked());
}

// RARS' dialect chosen in the menu: Ctrl+B reads RARS' source, the program
// starts at its first instruction and its end is an exit with 0, run or
// stepped; GNU as's dialect faults there. Venus' calls bring Venus' dialect.
TEST_F(Console, TheDialectIsChosenInTheMenuAndRemembered) {
    const char *rars = R"(
.macro print(%r)
    li a7 1
    mv a0 %r
    ecall
.end_macro
first:
    li t0 4
    print(t0)
main:
    addi t0 t0 1
    print(t0)
)";
    EXPECT_TRUE(menuAction("Assembly: GNU as")->isChecked());
    menuAction("Assembly: RARS")->trigger();
    EXPECT_EQ(console().dialect(), assembler::Dialect::Rars);
    assemble(rars);
    EXPECT_EQ(form->editPC->text(), QStringLiteral("00000000")); // not main's
    click(form->btnRun);
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(shown(), QStringLiteral("45\nexited with status 0\n"));
    EXPECT_TRUE(takeBoxes().empty());
    EXPECT_EQ(enabledButtons(), idleSet);
    // Stepped: the step past the last instruction is the exit; the next is refused.
    click(form->btnReset);
    steps(8);
    EXPECT_EQ(shown(), QStringLiteral("45"));
    steps(1);
    EXPECT_EQ(shown(), QStringLiteral("45\nexited with status 0\n"));
    EXPECT_TRUE(takeBoxes().empty());
    click(form->btnStep);
    EXPECT_EQ(takeBoxes(), std::vector{errorBox("The program has exited: Reset starts it again.")});

    // GNU as's dialect: the same end is a fault.
    menuAction("Assembly: GNU as")->trigger();
    assemble("    li a0, 1\n");
    click(form->btnRun);
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(takeBoxes(), std::vector{plainBox("Segmentation fault")});

    menuAction("Calls: Venus")->trigger();
    EXPECT_TRUE(menuAction("Assembly: Venus")->isChecked());
    menuAction("Assembly: RARS")->trigger();
    WindowTest::TearDown();
    keepConvention = true;
    SetUp();
    EXPECT_EQ(console().dialect(), assembler::Dialect::Rars);
    EXPECT_TRUE(menuAction("Assembly: RARS")->isChecked());
    EXPECT_EQ(form->convention(), env::Convention::Venus);
}

TEST_F(Console, ClearAndSaveOutput) {
    assemble(printing);
    click(form->btnRun);
    ASSERT_TRUE(runEnds());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.txt"));
    platform::setSaveFileChooser([&path] { return path; });
    menuAction("Save output as...")->trigger();
    platform::setSaveFileChooser({});
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("Hello, console\n-42\nexited with status 3\n"));
    menuAction("Clear")->trigger();
    EXPECT_EQ(shown(), QString());
    EXPECT_TRUE(takeBoxes().empty());
}

// A line without end shows in blocks of the longest line (the text layout
// of one block costs its whole length at every change); Save joins them.
TEST_F(Console, ALongLineShowsInPiecesAndSavesWhole) {
    assemble(R"(
_start:
    li t0, 10000
    li a0, 120
    li a7, 11
loop:
    ecall
    addi t0, t0, -1
    bnez t0, loop
    li a0, 10
    ecall
    li a7, 10
    ecall
)");
    type(form->editExecBlockSize, QStringLiteral("100000"));
    click(form->btnRun);
    ASSERT_TRUE(runEnds());
    QStringList blocks;
    for (QTextBlock b = console().view->document()->begin(); b.isValid(); b = b.next())
        blocks << b.text();
    const QString x(ConsoleWindow::longestLine, u'x');
    EXPECT_EQ(blocks, QStringList({x, x, QString(10000 - 2 * x.size(), u'x'),
                                   QStringLiteral("exited with status 0"), QString()}));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.txt"));
    platform::setSaveFileChooser([&path] { return path; });
    EXPECT_TRUE(console().saveOutput());
    platform::setSaveFileChooser({});
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray(10000, 'x') + "\nexited with status 0\n");
}

// Bytes of one character written by two calls show as that character;
// standard error shows with standard output, in order.
TEST_F(Console, OutputIsUtf8AcrossWritesAndBothStreams) {
    assemble(R"(
    .data
err: .ascii "!\n"
    .text
_start:
    li a0, 0xC3
    li a7, 11
    ecall
    li a0, 0xA9
    ecall
    li a0, 2
    la a1, err
    li a2, 2
    li a7, 64
    ecall
    li a7, 10
    ecall
)");
    click(form->btnRun);
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(shown(), QStringLiteral(u"\u00e9!\nexited with status 0\n"));
}

// A program printing without end: the view keeps the newest output only,
// by whole lines, and each tick appends once.
TEST_F(Console, EndlessOutputIsBounded) {
    assemble(R"(
    .data
line: .asciz "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde\n"
    .text
_start:
    la a0, line
    li a7, 4
loop:
    ecall
    j loop
)");
    type(form->editExecBlockSize, QStringLiteral("100000"));
    type(form->editExecBlockInterval, QStringLiteral("100000"));
    click(form->btnRun);
    for (int tick = 0; tick < 4; ++tick)
        form->TimerStepTimer(form->TimerStep); // 50000 lines of 64 characters each
    click(form->btnStop);
    ASSERT_TRUE(runEnds());
    const QTextDocument *document = console().view->document();
    EXPECT_LE(document->characterCount(), ConsoleWindow::keptCharacters);
    EXPECT_GE(document->characterCount(), ConsoleWindow::keptCharacters / 2);
    EXPECT_EQ(document->firstBlock().text().size(), 63);
    EXPECT_TRUE(takeBoxes().empty());
}

// Its key opens the console, listed in F1 with what it does.
TEST_F(Console, ItsKeyOpensItAndF1ListsIt) {
    activate();
    press(Qt::CTRL | Qt::SHIFT | Qt::Key_C);
    EXPECT_TRUE(console().isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&console()));
    EXPECT_EQ(console().focusWidget(), console().input);
    // The form's keys work there too: F10 steps.
    press(Qt::Key_F10);
    EXPECT_EQ(form->editCurPC->text(), QStringLiteral("00000004"));

    activate();
    press(Qt::Key_F1);
    ASSERT_NE(form->help, nullptr);
    EXPECT_TRUE(form->help->toPlainText().contains(
        QStringLiteral("Ctrl+Shift+C\nConsole: the program's output and input")));
    EXPECT_TRUE(form->memoOutput->toolTip().endsWith(QStringLiteral("(Ctrl+Shift+C)")));
}

} // namespace
