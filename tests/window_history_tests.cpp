// Going back in time as a user meets it: Step back and Run back by their
// keys, over stores, prints, reads, ball moves, faults and exits, to
// breakpoints and watchpoints set from the memory watch's menu.
#include "ConsoleWindow.h"
#include "HelpWindow.h"
#include "HexText.h"
#include "window_harness.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSettings>

#include <cstring>
#include <string>

namespace {

// A store, a print, a read and its echo, then an exit with the value read.
const char storePrintRead[] = R"(
    .data
word: .word 0
hello: .asciz "Hi "
    .text
_start:
    la t0, word
    li t1, 42
    sw t1, 0(t0)
    la a0, hello
    li a7, 4
    ecall
    li a7, 5
    ecall
    li a7, 1
    ecall
    li a7, 93
    ecall
)";

// A counter kept in memory, written once per pass.
const char counter[] = R"(
    .data
count: .word 0
    .text
_start:
    la t0, count
loop:
    addi t1, t1, 1
    sw t1, 0(t0)
    j loop
)";

// A long loop after one marked instruction; its stores walk over a kilobyte.
const char longLoop[] = R"(
_start:
    li t0, 0x1000
mark:
    nop
loop:
    addi t1, t1, 1
    andi t2, t1, 0x3fc
    add t3, t0, t2
    sw t1, 0(t3)
    j loop
)";

class History : public WindowTest {
protected:
    void SetUp() override {
        QSettings().remove(QStringLiteral("consoleConvention"));
        WindowTest::SetUp();
        activate();
    }
    void TearDown() override {
        WindowTest::TearDown();
        QSettings().remove(QStringLiteral("consoleConvention"));
    }

    void assemble(const char *source) {
        form->SourceContent->setPlainText(QString::fromUtf8(source));
        form->assembleAction();
        ASSERT_TRUE(takeBoxes().empty());
    }
    uint32_t symbol(const char *name) const { return form->symbols.at(name); }
    QString console() const { return form->console->view->toPlainText(); }
    void enter(const char *line) {
        QTest::keyClicks(form->console->input, QString::fromUtf8(line));
        QTest::keyClick(form->console->input, Qt::Key_Return);
    }
    void stepBack() { press(Qt::SHIFT | Qt::Key_F7); }
    void runBack() { press(Qt::SHIFT | Qt::Key_F8); }
    bool canGoBack() const {
        EXPECT_EQ(form->actStepBack->isEnabled(), form->actRunBack->isEnabled());
        return form->actStepBack->isEnabled();
    }
    // The log's last line without its time stamp.
    QString lastLog() const {
        const QString line = logLines().last();
        return line.mid(line.indexOf(QStringLiteral(" - ")) + 3);
    }
    // Run, then Stop before the first tick: exactly one block of `count`.
    void runExactly(int count) {
        form->editExecBlockSize->setText(QString::number(count));
        click(form->btnRun);
        click(form->btnStop);
        ASSERT_TRUE(runEnds());
    }
    uint32_t word(uint32_t address) const {
        uint32_t w;
        std::memcpy(&w, form->memory.get() + address, 4);
        return w;
    }
    int listingRow(uint32_t address) const { return rowOf(*form, address); }
    void closeMenu() {
        if (QWidget *menu = QApplication::activePopupWidget()) menu->close();
        activate(); // the keys go to the window again
    }
    // The action of the memory watch's menu, opened on the row of `address`
    // over its first byte; the menu stays open until closeMenu.
    QAction *memoryMenuAction(uint32_t address, const QString &prefix) {
        const int row = int(address / 16);
        form->showMemoryAt(address);
        QRect cell = form->DebMemory->visualRect(form->DebMemory->model()->index(row, 0));
        cell.setWidth(80); // over the address and the first bytes
        QContextMenuEvent event(QContextMenuEvent::Mouse, cell.center(),
                                form->DebMemory->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(form->DebMemory->viewport(), &event);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (menu == nullptr) return nullptr;
        for (QAction *a : menu->actions())
            if (a->text().startsWith(prefix)) return a;
        return nullptr;
    }
};

// The keys act exactly when something is recorded and no run is on; Reset,
// a load and Go To forget what was recorded.
TEST_F(History, ActionsOnlyWithSomethingRecordedAndNoRun) {
    load(countingLoop());
    EXPECT_FALSE(canGoBack());
    stepBack();
    EXPECT_EQ(form->cpu.pc, 0u);
    steps(2);
    EXPECT_TRUE(canGoBack());

    type(form->editExecBlockInterval, QStringLiteral("100000"));
    click(form->btnRun);
    EXPECT_FALSE(canGoBack());
    const uint32_t pc = form->cpu.pc;
    stepBack();
    runBack();
    EXPECT_EQ(form->cpu.pc, pc);
    click(form->btnStop);
    ASSERT_TRUE(runEnds());
    EXPECT_TRUE(canGoBack());

    click(form->btnReset);
    EXPECT_FALSE(canGoBack());
    steps(2);
    form->editGoTo->setText(QStringLiteral("4"));
    click(form->btnGoTo);
    EXPECT_FALSE(canGoBack());
    steps(1);
    click(form->btnLoadAsm);
    EXPECT_FALSE(canGoBack());
    EXPECT_TRUE(takeBoxes().empty());
}

// Each step back undoes one instruction of every kind: the store's word,
// the print's text, the read (its input read again without asking), the
// exit; the listing's arrow and selection follow the pc; the log says so.
TEST_F(History, StepBackOverAStoreAPrintAReadAndTheExit) {
    assemble(storePrintRead);
    const uint32_t w = symbol("word");
    steps(4); // la is two instructions
    EXPECT_EQ(word(w), 42u);
    const QString stored = memoryRow(int(w / 16));
    stepBack();
    EXPECT_EQ(word(w), 0u);
    EXPECT_NE(memoryRow(int(w / 16)), stored);
    EXPECT_EQ(form->cpu.pc, 0xCu);
    EXPECT_EQ(form->listingRows->pcRow(), listingRow(0xC));
    EXPECT_EQ(selectedRow(form->DebInsn), listingRow(0xC));
    EXPECT_EQ(lastLog(), QStringLiteral("Went back 1 instruction"));
    EXPECT_EQ(reg(6), QStringLiteral("0000002A")); // t1: only the store undone

    click(form->btnRun); // waits for the read
    ASSERT_TRUE(QTest::qWaitFor([this] { return form->inputWait != TfrmMain::Waiting::None; }));
    EXPECT_FALSE(canGoBack());
    enter("7");
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(console(), QStringLiteral("Hi 7\n7\nexited with status 7\n"));

    stepBack(); // the exit
    EXPECT_EQ(console(), QStringLiteral("Hi 7\n7"));
    stepBack(); // li a7, 93
    stepBack(); // the print of 7
    EXPECT_EQ(console(), QStringLiteral("Hi 7\n"));
    stepBack(); // li a7, 1
    stepBack(); // the read: its input given back, its echo still shown
    EXPECT_EQ(reg(10), ConvertToString(int32_t(symbol("hello"))));
    EXPECT_EQ(console(), QStringLiteral("Hi 7\n"));
    stepBack(); // li a7, 5
    stepBack(); // the print of "Hi ": the typed line stays, as typed ahead
    EXPECT_EQ(console(), QStringLiteral("7\n"));
    steps(3); // printed and read again, without waiting
    EXPECT_EQ(form->inputWait, TfrmMain::Waiting::None);
    EXPECT_EQ(reg(10), QStringLiteral("00000007"));
    click(form->btnRun);
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(form->exitStatus(), 7);
    EXPECT_TRUE(takeBoxes().empty());
}

// A run shows its block's output at once; going back into the middle of
// it keeps the characters printed before that point, UTF-8 ones whole.
TEST_F(History, GoingBackCutsInsideWhatOneBlockPrinted) {
    assemble(R"(
_start:
    li a7, 11
    li a0, 'a'
    ecall
    li a0, 0xC3
    ecall
    li a0, 0xA9
    ecall
mark:
    li a0, 'c'
    ecall
    li a0, 0
    li a7, 93
    ecall
)");
    click(form->btnRun);
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(console(), QStringLiteral("a\u00E9c\nexited with status 0\n"));
    form->toggleBreakpoint(listingRow(symbol("mark")));
    runBack();
    EXPECT_EQ(console(), QStringLiteral("a\u00E9"));
    stepBack(); // the second byte of é: the first alone shows as nothing yet
    EXPECT_EQ(console(), QStringLiteral("a"));
    form->clearBreakpoints();
    click(form->btnRun);
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(console(), QStringLiteral("a\u00E9c\nexited with status 0\n"));
}

// The ball goes back to where each update had put it, and before the first
// to where it was when the run began.
TEST_F(History, TheBallGoesBackWithTheProgram) {
    form->Ball->move(33, 44);
    load(videoProgram());
    steps(8);
    EXPECT_EQ(form->Ball->pos(), QPoint(10, 20));
    steps(3);
    EXPECT_EQ(form->Ball->pos(), QPoint(-10, 20));
    const int logged = form->memoOutput->blockCount();
    stepBack();
    EXPECT_EQ(form->Ball->pos(), QPoint(10, 20));
    EXPECT_EQ(form->memoOutput->blockCount(), logged + 1); // the log keeps its lines
    for (int i = 0; i < 3; ++i)
        stepBack();
    EXPECT_EQ(form->Ball->pos(), QPoint(33, 44));
    steps(1);
    EXPECT_EQ(form->Ball->pos(), QPoint(10, 20));
}

// Run back stops before the latest instruction at a breakpoint, and at the
// start of the history when there is none.
TEST_F(History, RunBackToABreakpointAndToTheStart) {
    load(countingLoop());
    steps(9); // three passes
    form->toggleBreakpoint(listingRow(4));
    runBack();
    EXPECT_EQ(form->cpu.pc, 4u);
    EXPECT_EQ(reg(10), QStringLiteral("00000003"));
    EXPECT_EQ(reg(11), QStringLiteral("00000002"));
    EXPECT_EQ(lastLog(), QStringLiteral("Went back 2 instructions, to the breakpoint at 00000004"));
    runBack();
    EXPECT_EQ(reg(10), QStringLiteral("00000002"));
    form->clearBreakpoints();
    runBack();
    EXPECT_EQ(form->cpu.pc, 0u);
    EXPECT_EQ(reg(10), QStringLiteral("00000000"));
    EXPECT_EQ(lastLog(), QStringLiteral("Went back 4 instructions, to the start of the history"));
    EXPECT_FALSE(canGoBack());
}

// A watchpoint set from the memory watch's menu stops a run after the
// write, its row shown, the writing instruction selected; Run back stops
// at the write before; the menu clears them.
TEST_F(History, WatchpointsStopRunsBothWays) {
    assemble(counter);
    const uint32_t count = symbol("count");
    QAction *watch = memoryMenuAction(count, QStringLiteral("Watch word "));
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(watch->text(), QStringLiteral("Watch word ") + ConvertToString(int32_t(count)));
    watch->trigger();
    closeMenu();
    const QModelIndex row = form->DebMemory->model()->index(int(count / 16), 0);
    EXPECT_TRUE(row.data(Qt::BackgroundRole).isValid());
    EXPECT_FALSE(form->DebMemory->model()->index(0, 0).data(Qt::BackgroundRole).isValid());

    const uint32_t store = 0xC; // after la (two) and addi
    for (uint32_t n : {1u, 2u, 3u}) {
        click(form->btnRun);
        ASSERT_TRUE(runEnds());
        EXPECT_EQ(word(count), n);
        EXPECT_EQ(form->cpu.pc, store + 4);
        EXPECT_EQ(selectedRow(form->DebInsn), listingRow(store));
        EXPECT_EQ(selectedRow(form->DebMemory), int(count / 16));
        EXPECT_EQ(lastLog(), QStringLiteral("Watchpoint %1 written by 0000000C: %2 -> %3")
                                 .arg(ConvertToString(int32_t(count)))
                                 .arg(n - 1, 8, 10, QLatin1Char('0'))
                                 .arg(n, 8, 10, QLatin1Char('0')));
    }
    runBack();
    EXPECT_EQ(word(count), 2u);
    EXPECT_EQ(form->cpu.pc, store + 4);
    EXPECT_EQ(logLines().at(logLines().size() - 2).section(QStringLiteral(" - "), 1),
              QStringLiteral("Went back 3 instructions, to a watched write"));
    EXPECT_EQ(lastLog(), QStringLiteral("Watchpoint %1 written by 0000000C: 00000001 -> 00000002")
                             .arg(ConvertToString(int32_t(count))));

    QAction *clear = memoryMenuAction(count, QStringLiteral("Clear watchpoints"));
    ASSERT_NE(clear, nullptr);
    ASSERT_TRUE(clear->isEnabled());
    clear->trigger();
    closeMenu();
    EXPECT_FALSE(row.data(Qt::BackgroundRole).isValid());
    EXPECT_TRUE(form->watchpoints().empty());
    EXPECT_TRUE(takeBoxes().empty());
}

// After a fault the program stands before the faulting instruction: a step
// back undoes the one before. After an exit a step back makes it runnable.
TEST_F(History, StepBackAfterAFaultAndAfterAnExit) {
    load(arithmetic());
    steps(4);
    EXPECT_EQ(takeBoxes().size(), 1u);
    EXPECT_EQ(form->cpu.pc, 0xCu);
    stepBack();
    EXPECT_EQ(form->cpu.pc, 8u);
    EXPECT_EQ(reg(12), QStringLiteral("00000000"));
    steps(1);
    EXPECT_EQ(reg(12), QStringLiteral("00000011"));

    assemble(R"(
_start:
    li a0, 5
    li a7, 93
    ecall
)");
    click(form->btnRun);
    ASSERT_TRUE(runEnds());
    EXPECT_TRUE(form->exited());
    stepBack();
    EXPECT_FALSE(form->exited());
    EXPECT_EQ(console(), QString());
    click(form->btnRun);
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(console(), QStringLiteral("exited with status 5\n"));
    EXPECT_TRUE(takeBoxes().empty());
}

// Ten million instructions back to a breakpoint, then forward again: the
// state equals the one the run had reached before it went back.
TEST_F(History, TenMillionInstructionsBackAndForward) {
    assemble(longLoop);
    constexpr int depth = 10'000'000;
    runExactly(depth + 2); // li, nop, then the loop
    const QStringList reached = registers();
    const std::string memory(form->memory.get(), size_t(form->memorySize));

    form->toggleBreakpoint(listingRow(symbol("mark")));
    runBack();
    EXPECT_EQ(lastLog(), QStringLiteral("Went back %1 instructions, to the breakpoint at %2")
                             .arg(depth + 1)
                             .arg(ConvertToString(int32_t(symbol("mark")))));
    EXPECT_EQ(form->cpu.pc, symbol("mark"));
    EXPECT_EQ(reg(6), QStringLiteral("00000000"));
    EXPECT_EQ(word(0x1004), 0u);

    form->clearBreakpoints();
    runExactly(depth + 1);
    EXPECT_EQ(registers(), reached);
    EXPECT_TRUE(std::string(form->memory.get(), size_t(form->memorySize)) == memory);
    EXPECT_TRUE(takeBoxes().empty());
}

// Where a user finds the actions: the keys in F1, the listing's menu, the
// tool tips of Step and Run.
TEST_F(History, TheActionsAreFoundInHelpMenuAndToolTips) {
    EXPECT_EQ(form->btnStep->toolTip(), QStringLiteral("Step: execute one instruction (F10); Step "
                                                       "back: undo the last instruction, with "
                                                       "what it printed and read (Shift+F7)"));
    EXPECT_TRUE(form->btnRun->toolTip().endsWith(QStringLiteral("the history (Shift+F8)")));
    press(Qt::Key_F1);
    ASSERT_NE(form->help, nullptr);
    const QString help = form->help->toPlainText();
    EXPECT_TRUE(help.contains(QStringLiteral("Shift+F7")));
    EXPECT_TRUE(help.contains(QStringLiteral("Shift+F8")));
    form->help->close();

    steps(1);
    const QRect cell = form->DebInsn->visualRect(form->DebInsn->model()->index(0, 1));
    QContextMenuEvent event(QContextMenuEvent::Mouse, cell.center(),
                            form->DebInsn->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(form->DebInsn->viewport(), &event);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->actions().contains(form->actStepBack));
    EXPECT_TRUE(menu->actions().contains(form->actRunBack));
    menu->close();
    EXPECT_TRUE(form->actStepBack->isEnabled());
}

} // namespace
