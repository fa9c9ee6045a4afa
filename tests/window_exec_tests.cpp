#include "window_harness.h"

#include <QApplication>

namespace {

using Step = WindowTest;

TEST_F(Step, ExecutesOneInstructionAndRefreshesTheViews) {
    load(arithmetic());
    steps(3);
    EXPECT_EQ(reg(10), QStringLiteral("00000005"));
    EXPECT_EQ(reg(11), QStringLiteral("0000000C"));
    EXPECT_EQ(reg(12), QStringLiteral("00000011"));
    EXPECT_EQ(form->editCurPC->text(), QStringLiteral("0000000C"));
    EXPECT_EQ(selectedRow(form->DebInsn), 3);
    EXPECT_TRUE(takeBoxes().empty());
}

TEST_F(Step, AFaultIsShownPlainAfterTheRefreshAndLeavesPcOnIt) {
    load(arithmetic());
    steps(4);
    EXPECT_EQ(takeBoxes(true),
              std::vector{withPc(plainBox("Access to .text segment"), "0000000C")});
    EXPECT_EQ(form->cpu.pc, 0xCu);
    EXPECT_EQ(form->runState, TfrmMain::Idle);
}

TEST_F(Step, AtTheTextEndTheWindowRefusesWithTheErrorBox) {
    load(textSection({"0: 00500513 addi a0,zero,5"}));
    steps(2);
    EXPECT_EQ(takeBoxes(true), std::vector{withPc(errorBox("Segmentation fault."), "00000004")});
    EXPECT_EQ(form->cpu.pc, 4u);
}

TEST_F(Step, ResetClearsRegistersAndShowsTheListingFromTheTop) {
    load(arithmetic());
    steps(3);
    type(form->editPC, QStringLiteral("8"));
    type(form->editStack, QStringLiteral("100"));
    click(form->btnReset);
    EXPECT_EQ(form->cpu.pc, 8u);
    EXPECT_EQ(registers(), afterReset("00000100"));
    EXPECT_EQ(form->editCurPC->text(), QString());
    EXPECT_EQ(selectedRow(form->DebInsn), 0); // although pc is on row 2
    EXPECT_EQ(form->DebInsn->TopRow(), 0);
    EXPECT_TRUE(takeBoxes().empty());
}

TEST_F(Step, GoToMovesPcInsideTheTextSegmentOnly) {
    load(arithmetic());
    type(form->editGoTo, QStringLiteral("8"));
    click(form->btnGoTo);
    EXPECT_EQ(form->editCurPC->text(), QStringLiteral("00000008"));
    EXPECT_EQ(selectedRow(form->DebInsn), 2);

    type(form->editGoTo, QStringLiteral("10"));
    click(form->btnGoTo);
    EXPECT_EQ(takeBoxes(), std::vector{errorBox("Invalid offset.")});
    EXPECT_EQ(form->cpu.pc, 8u);
}

// With no program, every action that needs one says so, except the two
// whose field is blank: they do nothing at all.
TEST_F(Step, WithoutAProgramEveryActionSaysSo) {
    load(textSection({""}), "0");
    takeBoxes();
    struct Case {
        QPushButton *button;
        const char *field; // the Run at / Go To text
        bool refused;
    };
    const Case cases[] = {
        {form->btnStep, nullptr, true}, {form->btnReset, nullptr, true},
        {form->btnRun, nullptr, true},  {form->btnRunAt, "10", true},
        {form->btnGoTo, "4", true},     {form->btnRunAt, " ", false},
        {form->btnGoTo, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button->text().toStdString() + " '" + (c.field ? c.field : "") + "'");
        if (c.field) {
            form->editRunAt->setText(QString::fromLatin1(c.field));
            form->editGoTo->setText(QString::fromLatin1(c.field));
        }
        click(c.button);
        EXPECT_EQ(takeBoxes(), c.refused ? std::vector{errorBox("Program not loaded.")}
                                         : std::vector<ShownBox>{});
        EXPECT_EQ(enabledButtons(), idleSet);
        EXPECT_EQ(form->runState, TfrmMain::Idle);
    }
    // Run at had set its address before the check.
    EXPECT_EQ(form->runToAddress, 0x10u);
}

using RunLoop = WindowTest;

TEST_F(RunLoop, RunsBlocksUntilStopThenFinishesTheBlock) {
    load(endlessLoop());
    type(form->editExecBlockSize, QStringLiteral("3"));
    type(form->editMemWatch, QStringLiteral("1005"));
    click(form->btnRun);
    EXPECT_EQ(form->runToAddress, 0xFFFFFFFFu);
    EXPECT_EQ(form->DebMemory->TopRow(), 0x100); // the watch address's row
    EXPECT_EQ(enabledButtons(), runningSet);
    EXPECT_EQ(form->runState, TfrmMain::Running);
    EXPECT_TRUE(form->TimerStep->isActive());
    EXPECT_EQ(form->TimerStep->interval(), 20);

    form->TimerStepTimer(form->TimerStep);
    EXPECT_EQ(reg(10), QStringLiteral("00000002")); // addi, j, addi
    EXPECT_EQ(form->editCurPC->text(), QStringLiteral("00000004"));
    EXPECT_TRUE(form->TimerStep->isActive());

    click(form->btnStop);
    EXPECT_EQ(form->runState, TfrmMain::StopRequested);
    EXPECT_EQ(enabledButtons(), std::vector<bool>(7, false));

    form->TimerStepTimer(form->TimerStep); // the whole block still runs
    EXPECT_EQ(reg(10), QStringLiteral("00000003"));
    EXPECT_EQ(form->editCurPC->text(), QStringLiteral("00000000"));
    EXPECT_EQ(enabledButtons(), idleSet);
    EXPECT_EQ(form->runState, TfrmMain::Idle);
    EXPECT_FALSE(form->TimerStep->isActive());
    EXPECT_TRUE(takeBoxes().empty());
}

TEST_F(RunLoop, AStopClickedBeforeATickIsHandledAtItsStart) {
    load(endlessLoop());
    type(form->editExecBlockSize, QStringLiteral("5"));
    click(form->btnRun);
    QMetaObject::invokeMethod(form->btnStop, &QPushButton::click, Qt::QueuedConnection);
    form->TimerStepTimer(form->TimerStep);
    EXPECT_EQ(reg(10), QStringLiteral("00000003"));
    EXPECT_EQ(form->runState, TfrmMain::Idle);
    EXPECT_EQ(enabledButtons(), idleSet);
}

// However long the interval, a Stop between ticks brings the last tick at
// once, and that tick still runs its whole block.
TEST_F(RunLoop, AStopBetweenTicksEndsTheRunAtOnce) {
    load(endlessLoop());
    type(form->editExecBlockSize, QStringLiteral("3"));
    type(form->editExecBlockInterval, QStringLiteral("99999999"));
    click(form->btnRun);
    ASSERT_TRUE(form->TimerStep->isActive());
    click(form->btnStop);
    EXPECT_EQ(enabledButtons(), std::vector<bool>(7, false));
    EXPECT_TRUE(runEnds());
    EXPECT_EQ(reg(10), QStringLiteral("00000002")); // addi, j, addi
    EXPECT_EQ(form->cpu.pc, 4u);
    EXPECT_EQ(enabledButtons(), idleSet);
    EXPECT_FALSE(form->TimerStep->isActive());
    EXPECT_TRUE(takeBoxes().empty());
}

// Space on the focused button: Run hands the focus to Stop, and the end of
// the run, however it comes, hands it back to Run.
TEST_F(RunLoop, FocusGoesToStopDuringARunAndBackToRunAfter) {
    activate();
    load(endlessLoop());
    type(form->editExecBlockInterval, QStringLiteral("0"));
    type(form->editExecBlockSize, QStringLiteral("1"));

    form->btnRun->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(form->runState, TfrmMain::Running);
    EXPECT_EQ(QApplication::focusWidget(), form->btnStop);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space); // Stop
    EXPECT_TRUE(runEnds());
    EXPECT_EQ(QApplication::focusWidget(), form->btnRun);

    // A run that reaches its address, and one that ends in an error.
    type(form->editRunAt, QStringLiteral("4"));
    click(form->btnRunAt);
    EXPECT_EQ(QApplication::focusWidget(), form->btnStop);
    EXPECT_TRUE(runEnds());
    EXPECT_EQ(QApplication::focusWidget(), form->btnRun);
    type(form->editExecBlockSize, QStringLiteral("x"));
    click(form->btnRun);
    EXPECT_TRUE(runEnds());
    EXPECT_EQ(takeBoxes(), std::vector{plainBox("'x' is not a valid integer value")});
    EXPECT_EQ(QApplication::focusWidget(), form->btnRun);

    // A field the user went to during the run keeps the focus.
    type(form->editExecBlockSize, QStringLiteral("1"));
    type(form->editExecBlockInterval, QStringLiteral("1000"));
    click(form->btnRun);
    form->editExecBlockSize->setFocus();
    click(form->btnStop);
    EXPECT_TRUE(runEnds());
    EXPECT_EQ(QApplication::focusWidget(), form->btnRun); // Stop was clicked: it had the focus
    click(form->btnRun);
    form->editMemWatch->setFocus();
    form->TimerStepTimer(form->TimerStep); // Stop clicked by key, then the tick
    QMetaObject::invokeMethod(form->btnStop, &QPushButton::click);
    EXPECT_TRUE(runEnds());
    EXPECT_EQ(QApplication::focusWidget(), form->editMemWatch);
}

TEST_F(RunLoop, RunAtStopsBeforeTheAddressAndRunGoesOnFromThere) {
    load(endlessLoop());
    type(form->editExecBlockSize, QStringLiteral("10"));
    type(form->editMemWatch, QStringLiteral("1000"));
    form->DebMemory->setTopRow(5);
    type(form->editRunAt, QStringLiteral("4"));
    click(form->btnRunAt);
    EXPECT_EQ(form->runToAddress, 4u);
    EXPECT_EQ(form->DebMemory->TopRow(), 5); // Run at leaves the watch alone
    form->TimerStepTimer(form->TimerStep);
    EXPECT_EQ(form->cpu.pc, 4u);
    EXPECT_EQ(reg(10), QStringLiteral("00000001"));
    EXPECT_EQ(form->editCurPC->text(), QStringLiteral("00000004"));
    EXPECT_EQ(form->runState, TfrmMain::Idle);
    EXPECT_EQ(enabledButtons(), idleSet);

    // Already there: the first tick executes nothing and ends the run.
    click(form->btnRunAt);
    form->TimerStepTimer(form->TimerStep);
    EXPECT_EQ(reg(10), QStringLiteral("00000001"));
    EXPECT_EQ(form->runState, TfrmMain::Idle);

    click(form->btnRun);
    form->TimerStepTimer(form->TimerStep);
    EXPECT_EQ(reg(10), QStringLiteral("00000006"));
    click(form->btnStop);
    form->TimerStepTimer(form->TimerStep);
    EXPECT_TRUE(takeBoxes().empty());
}

TEST_F(RunLoop, TheTimerDrivesARunToItsEnd) {
    load(endlessLoop());
    type(form->editExecBlockSize, QStringLiteral("1"));
    for (const char *interval : {"0", "1"}) {
        SCOPED_TRACE(interval);
        type(form->editExecBlockInterval, QString::fromLatin1(interval));
        form->editGoTo->setText(QStringLiteral("0"));
        click(form->btnGoTo);
        type(form->editRunAt, QStringLiteral("4"));
        click(form->btnRunAt);
        type(form->editRunAt, QStringLiteral("0"));
        QTRY_VERIFY_WITH_TIMEOUT(form->runState == TfrmMain::Idle, 2000);
        EXPECT_EQ(form->cpu.pc, 4u);
        // Once round the loop, one instruction a tick.
        click(form->btnRunAt);
        QTRY_VERIFY_WITH_TIMEOUT(form->runState == TfrmMain::Idle, 2000);
        EXPECT_EQ(form->cpu.pc, 0u);
        EXPECT_EQ(enabledButtons(), idleSet);
    }
    EXPECT_TRUE(takeBoxes().empty());
}

TEST_F(RunLoop, ErrorsEndTheRunWithAPlainMessage) {
    struct Case {
        QString listing;
        const char *blockSize;
        const char *message;
        const char *pc; // where the run ends
    };
    const Case cases[] = {
        {arithmetic(), "10", "Access to .text segment", "0000000C"},
        {textSection({"0: 00500513 addi a0,zero,5"}), "10", "Segmentation fault", "00000004"},
        {endlessLoop(), "ten", "'ten' is not a valid integer value", "00000000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        load(c.listing);
        type(form->editExecBlockSize, QString::fromLatin1(c.blockSize));
        // Each run meets the fault again from the unchanged pc, and shows it once.
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            click(form->btnRun);
            form->TimerStepTimer(form->TimerStep);
            EXPECT_EQ(takeBoxes(true), std::vector{withPc(plainBox(c.message), c.pc)});
            EXPECT_EQ(enabledButtons(), idleSet);
            EXPECT_EQ(form->runState, TfrmMain::Idle);
            EXPECT_FALSE(form->TimerStep->isActive());
        }
    }
}

// The block size typed while the first ball move of a block is being painted
// counts from the next instruction of that block on.
TEST_F(RunLoop, ABlockSizeTypedDuringAVideoUpdateCountsWithinTheBlock) {
    struct Case {
        const char *typed;
        uint32_t pc; // where the block ends
        std::vector<ShownBox> shown;
        TfrmMain::TRunState state;
    };
    const Case cases[] = {
        {"9", 0x24, {}, TfrmMain::Running}, // the flag's store was the 8th
        {"0", 0x20, {}, TfrmMain::Running},
        {"ten",
         0x20,
         {withPc(plainBox("'ten' is not a valid integer value"), "00000020")},
         TfrmMain::Idle},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        load(videoProgram());
        type(form->editExecBlockSize, QStringLiteral("100"));
        type(form->editRunAt, QStringLiteral("2c"));
        click(form->btnRunAt);
        // Queued, the typing is handled by the update's pass of the event loop.
        const auto connection = QObject::connect(
            form->memoOutput, &QPlainTextEdit::blockCountChanged, form.get(),
            [&] {
                QMetaObject::invokeMethod(
                    form.get(),
                    [&] { type(form->editExecBlockSize, QString::fromLatin1(c.typed)); },
                    Qt::QueuedConnection);
            },
            Qt::SingleShotConnection);
        form->TimerStepTimer(form->TimerStep);
        QObject::disconnect(connection);
        EXPECT_EQ(form->editExecBlockSize->text(), QString::fromLatin1(c.typed));
        EXPECT_EQ(form->cpu.pc, c.pc);
        EXPECT_EQ(form->Ball->pos(), QPoint(10, 20));
        EXPECT_EQ(takeBoxes(true), c.shown);
        EXPECT_EQ(form->runState, c.state);
        if (c.state == TfrmMain::Running) {
            click(form->btnStop);
            form->TimerStepTimer(form->TimerStep);
            EXPECT_TRUE(takeBoxes().empty());
        }
        EXPECT_EQ(enabledButtons(), idleSet);
    }
}

TEST_F(RunLoop, AnUnusableIntervalStartsNoRun) {
    load(endlessLoop());
    const std::pair<const char *, const char *> cases[] = {
        {"1.5", "'1.5' is not a valid integer value."},
        {"", "'' is not a valid integer value."},
        {"-5", "Exec. block interval (ms) must be 0 or more, not -5."},
    };
    for (const auto &[interval, message] : cases) {
        SCOPED_TRACE(interval);
        type(form->editExecBlockInterval, QString::fromLatin1(interval));
        click(form->btnRun);
        EXPECT_EQ(takeBoxes(), std::vector{errorBox(message)});
        EXPECT_EQ(enabledButtons(), idleSet);
        EXPECT_EQ(form->runState, TfrmMain::Idle);
        EXPECT_FALSE(form->TimerStep->isActive());
        EXPECT_EQ(form->cpu.pc, 0u);
    }
}

} // namespace
