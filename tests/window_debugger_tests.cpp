// A debugger's habits: keys for the actions, breakpoints, the help window,
// and registers and memory rows that show what changed.
#include "Breakpoints.h"
#include "HelpWindow.h"
#include "HexText.h"
#include "ListingModel.h"
#include "MemoryModel.h"
#include "RegisterModel.h"
#include "window_harness.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>

namespace {

// The row's disc; the pc's arrow may stand beside it.
bool marked(const TfrmMain &form, int row) {
    return form.DebInsn->model()->index(row, 0).data(ListingModel::BreakpointRole).toBool();
}

// The listing's context menu on a row, as a right-click opens it.
QMenu *listingMenu(TfrmMain &form, int row) {
    const QRect cell = form.DebInsn->visualRect(form.DebInsn->model()->index(row, 1));
    QContextMenuEvent event(QContextMenuEvent::Mouse, cell.center(),
                            form.DebInsn->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(form.DebInsn->viewport(), &event);
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

QAction *menuAction(QMenu *menu, const char *text) {
    for (QAction *a : menu->actions())
        if (a->text() == QLatin1String(text)) return a;
    return nullptr;
}

class Keys : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        activate();
    }
};

struct ButtonKey {
    QPushButton *TfrmMain::*button;
    QKeyCombination key;
    const char *toolTip;
};

const ButtonKey buttonKeys[] = {
    {&TfrmMain::btnRun, Qt::Key_F5,
     "Run until Stop, an error or a breakpoint (F5); Run back: go back to a breakpoint, a "
     "watched write or the start of the history (Shift+F8)"},
    {&TfrmMain::btnStop, Qt::SHIFT | Qt::Key_F5, "Stop the run after its current block (Shift+F5)"},
    {&TfrmMain::btnStep, Qt::Key_F10,
     "Step: execute one instruction (F10); Step back: undo the last instruction, with what it "
     "printed and read (Shift+F7)"},
    {&TfrmMain::btnReset, Qt::CTRL | Qt::SHIFT | Qt::Key_F5,
     "Reset: registers cleared, pc and stack pointer from the fields (Ctrl+Shift+F5)"},
    {&TfrmMain::btnGoTo, Qt::CTRL | Qt::Key_G,
     "Go To: the pc to the address in the field (Ctrl+G)"},
    {&TfrmMain::btnLoadAsm, Qt::CTRL | Qt::Key_L,
     "Load ASM: load the listing in the source memo (Ctrl+L)"},
};

// Idle and during a run, from a field and from the source memo: each key
// clicks its button once when the button is enabled, and never otherwise.
TEST_F(Keys, EachButtonsKeyClicksItExactlyWhenItIsEnabled) {
    load(countingLoop());
    type(form->editExecBlockInterval, QStringLiteral("100000"));
    for (const ButtonKey &k : buttonKeys) {
        QPushButton *button = form.get()->*k.button;
        SCOPED_TRACE(button->text().toStdString());
        EXPECT_EQ(button->toolTip(), QLatin1String(k.toolTip));
        for (bool running : {false, true}) {
            for (QWidget *focus : {static_cast<QWidget *>(form->editMemWatch),
                                   static_cast<QWidget *>(form->SourceContent)}) {
                SCOPED_TRACE(std::string(running ? "running, " : "idle, ") +
                             focus->objectName().toStdString());
                if (running) click(form->btnRun);
                focus->setFocus();
                const bool enabled = button->isEnabled();
                QSignalSpy clicked(button, &QPushButton::clicked);
                press(k.key);
                EXPECT_EQ(clicked.size(), enabled ? 1 : 0);
                if (form->runState != TfrmMain::Idle) click(form->btnStop);
                EXPECT_TRUE(runEnds());
            }
        }
    }
    EXPECT_TRUE(takeBoxes().empty());
}

TEST_F(Keys, DoWhatTheirButtonsDo) {
    load(arithmetic());
    press(Qt::Key_F10);
    press(Qt::Key_F10);
    EXPECT_EQ(form->cpu.pc, 8u);
    EXPECT_EQ(reg(11), QStringLiteral("0000000C"));
    form->editGoTo->setText(QStringLiteral("4"));
    press(Qt::CTRL | Qt::Key_G);
    EXPECT_EQ(form->editCurPC->text(), QStringLiteral("00000004"));
    press(Qt::CTRL | Qt::SHIFT | Qt::Key_F5);
    EXPECT_EQ(form->cpu.pc, 0u);
    EXPECT_EQ(registers(), afterReset("00001A40"));

    form->SourceContent->setPlainText(countingLoop());
    press(Qt::CTRL | Qt::Key_L);
    EXPECT_EQ(form->listingRows->rowCount(), 4);
    type(form->editExecBlockSize, QStringLiteral("3"));
    press(Qt::Key_F5);
    EXPECT_EQ(form->runState, TfrmMain::Running);
    EXPECT_EQ(form->runToAddress, 0xFFFFFFFFu);
    press(Qt::SHIFT | Qt::Key_F5);
    EXPECT_TRUE(runEnds());
    EXPECT_EQ(reg(10), QStringLiteral("00000001")); // the stop's whole block: addi, addi, jal
    EXPECT_EQ(reg(11), QStringLiteral("00000001"));

    // Run to cursor: Run at with the selected row's address.
    form->DebInsn->selectRowOnly(rowOf(*form, 8));
    press(Qt::CTRL | Qt::Key_F10);
    EXPECT_EQ(form->runToAddress, 8u);
    EXPECT_EQ(form->runState, TfrmMain::Running);
    form->TimerStepTimer(form->TimerStep);
    EXPECT_EQ(form->cpu.pc, 8u);
    EXPECT_EQ(form->runState, TfrmMain::Idle);
    form->DebInsn->selectRowOnly(0); // a row without an instruction: nothing
    press(Qt::CTRL | Qt::Key_F10);
    EXPECT_EQ(form->runState, TfrmMain::Idle);
    EXPECT_TRUE(takeBoxes().empty());
}

TEST_F(Keys, F1OpensTheHelpWithTheKeysTheGesturesAndTheAbout) {
    EXPECT_EQ(form->help, nullptr);
    press(Qt::Key_F1);
    ASSERT_NE(form->help, nullptr);
    EXPECT_TRUE(form->help->isVisible());
    EXPECT_TRUE(form->help->isWindow());
    const QString text = form->help->toPlainText();
    for (const ButtonKey &k : buttonKeys) {
        SCOPED_TRACE(k.toolTip);
        const QString tip = QLatin1String(k.toolTip);
        const QString key = QKeySequence(k.key).toString(QKeySequence::NativeText);
        // The button's own action; a second one may follow its key.
        EXPECT_TRUE(text.contains(key + QLatin1Char('\n') + tip.left(tip.indexOf(" ("))));
    }
    for (const char *line :
         {"F9\nToggle breakpoint on the selected listing row",
          "Ctrl+F10\nRun to cursor: run until the selected listing row, as Run at does",
          "F1\nKeys, gestures and about",
          "Shift+F7\nStep back: undo the last instruction, with what it printed and read",
          "Shift+F8\nRun back: go back to a breakpoint, a watched write or the start of the "
          "history",
          "Double-click on an instruction row", "Right-click on the listing",
          "Right-click on the registers", "Right-click on the memory dump", "Enter in Memory watch",
          "A green arrow marks", "Simple Tarnwick " PROJECT_VERSION, "Licence: MIT."}) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(text.contains(QString::fromUtf8(line)));
    }
    // Again: the same window comes to the front.
    HelpWindow *first = form->help;
    form->help->close();
    activate();
    press(Qt::Key_F1);
    EXPECT_EQ(form->help, first);
    EXPECT_TRUE(first->isVisible());
}

// The help reads as any document does: keys scroll it where the focus is,
// Escape closes it, and it opens beside the window, not over it.
TEST_F(Keys, HelpScrollsWithTheKeysAndClosesWithEscape) {
    press(Qt::Key_F1);
    ASSERT_NE(form->help, nullptr);
    form->help->resize(400, 150); // shorter than its text
    ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == form->help; }));
    QScrollBar *bar = form->help->verticalScrollBar();
    ASSERT_GT(bar->maximum(), bar->pageStep());
    const struct {
        QKeyCombination key;
        int expected; // -1: one line below the top
    } keys[] = {
        {Qt::Key_Down, -1},
        {Qt::CTRL | Qt::Key_End, bar->maximum()},
        {Qt::CTRL | Qt::Key_Home, 0},
        {Qt::Key_PageDown, bar->pageStep()},
        {Qt::Key_Home, 0}, // back for the next
        {Qt::Key_Space, bar->pageStep()},
    };
    for (const auto &k : keys) {
        SCOPED_TRACE(QKeySequence(k.key).toString().toStdString());
        press(k.key);
        if (k.expected < 0) {
            EXPECT_GT(bar->value(), 0);
            EXPECT_LT(bar->value(), bar->pageStep());
        } else {
            EXPECT_EQ(bar->value(), k.expected);
        }
    }
    press(Qt::Key_Escape);
    EXPECT_FALSE(form->help->isVisible());
}

TEST_F(Keys, HelpOpensBesideTheWindow) {
    const QRect screen = form->screen()->availableGeometry();
    // Room on the right of the window, then only on its left.
    for (const bool left : {true, false}) {
        SCOPED_TRACE(left ? "window at the left edge" : "window at the right edge");
        form->resize(300, 300);
        form->move(left ? screen.left() : screen.right() - form->frameGeometry().width(),
                   screen.top() + 20);
        activate();
        press(Qt::Key_F1);
        ASSERT_NE(form->help, nullptr);
        const QRect main = form->frameGeometry(), help = form->help->frameGeometry();
        EXPECT_FALSE(main.intersects(help));
        EXPECT_TRUE(screen.contains(help));
        EXPECT_EQ(help.top(), main.top());
        if (left)
            EXPECT_GT(help.left(), main.right());
        else
            EXPECT_LT(help.right(), main.left());
        form->help->close();
    }
}

using Breakpoint = Keys;

// F9 on the selected row and a double-click on a row toggle the breakpoint
// at its address; rows without an instruction take none.
TEST_F(Breakpoint, F9AndDoubleClickToggleTheRowsMarker) {
    load(countingLoop());
    const int row4 = rowOf(*form, 4), row8 = rowOf(*form, 8);
    form->DebInsn->selectRowOnly(row4);
    press(Qt::Key_F9);
    EXPECT_EQ(form->breakpoints.all(), (std::set<uint32_t>{4}));
    EXPECT_TRUE(marked(*form, row4));
    EXPECT_EQ(selectedRow(form->DebInsn), row4); // the marker shows on the selected row

    const QPoint at = form->DebInsn->visualRect(form->DebInsn->model()->index(row8, 2)).center();
    doubleClick(form->DebInsn->viewport(), at);
    EXPECT_EQ(form->breakpoints.all(), (std::set<uint32_t>{4, 8}));
    EXPECT_TRUE(marked(*form, row8));
    EXPECT_EQ(selectedRow(form->DebInsn), row8);

    press(Qt::Key_F9);
    doubleClick(form->DebInsn->viewport(),
                form->DebInsn->visualRect(form->DebInsn->model()->index(0, 3)).center());
    form->DebInsn->selectRowOnly(0);
    press(Qt::Key_F9);
    EXPECT_EQ(form->breakpoints.all(), (std::set<uint32_t>{4}));
    for (int row = 0; row < form->listingRows->rowCount(); ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(marked(*form, row), row == row4);
    }
}

// What a run leaves when it stops at a breakpoint is what Run at leaves at
// the same address.
TEST_F(Breakpoint, ARunStopsBeforeItAsRunAtStopsAtItsAddress) {
    load(countingLoop());
    type(form->editExecBlockSize, QStringLiteral("100"));
    struct Seen {
        uint32_t pc;
        QStringList registers;
        QString currentPc;
        int selected;
        std::vector<bool> buttons;
        TfrmMain::TRunState state;
        bool operator==(const Seen &) const = default;
    };
    const auto seen = [&] {
        return Seen{
            form->cpu.pc,     registers(),   form->editCurPC->text(), selectedRow(form->DebInsn),
            enabledButtons(), form->runState};
    };
    steps(1); // pc 4
    type(form->editRunAt, QStringLiteral("8"));
    click(form->btnRunAt);
    form->TimerStepTimer(form->TimerStep);
    const Seen atRunAt = seen();
    EXPECT_EQ(atRunAt.pc, 8u);
    EXPECT_EQ(atRunAt.state, TfrmMain::Idle);

    click(form->btnReset);
    steps(1);
    form->toggleBreakpoint(rowOf(*form, 8));
    click(form->btnRun);
    form->TimerStepTimer(form->TimerStep);
    EXPECT_EQ(seen(), atRunAt);

    // Run at and Run to cursor stop there too, before their own address.
    click(form->btnReset);
    type(form->editRunAt, QStringLiteral("4"));
    form->editGoTo->setText(QStringLiteral("0"));
    click(form->btnGoTo);
    click(form->btnRunAt);
    form->TimerStepTimer(form->TimerStep);
    EXPECT_EQ(form->cpu.pc, 4u); // Run at's own address comes first
    form->DebInsn->selectRowOnly(rowOf(*form, 0));
    press(Qt::CTRL | Qt::Key_F10);
    EXPECT_EQ(form->runToAddress, 0u);
    form->TimerStepTimer(form->TimerStep);
    EXPECT_EQ(form->cpu.pc, 8u);
    EXPECT_EQ(form->runState, TfrmMain::Idle);
    EXPECT_TRUE(takeBoxes().empty());
}

// Started on a breakpoint, a run executes that instruction first and stops
// when it comes round to it again.
TEST_F(Breakpoint, ARunThatStartsOnOneExecutesItFirst) {
    load(countingLoop());
    type(form->editExecBlockSize, QStringLiteral("100"));
    form->toggleBreakpoint(rowOf(*form, 0));
    for (int pass = 1; pass <= 3; ++pass) {
        SCOPED_TRACE(pass);
        press(Qt::Key_F5);
        form->TimerStepTimer(form->TimerStep);
        EXPECT_EQ(form->cpu.pc, 0u);
        EXPECT_EQ(reg(10), ConvertToString(pass));
        EXPECT_EQ(form->runState, TfrmMain::Idle);
    }
    // Also when the block is empty at first: the flag waits for the first instruction.
    type(form->editExecBlockSize, QStringLiteral("0"));
    press(Qt::Key_F5);
    form->TimerStepTimer(form->TimerStep);
    type(form->editExecBlockSize, QStringLiteral("100"));
    form->TimerStepTimer(form->TimerStep);
    EXPECT_EQ(reg(10), QStringLiteral("00000004"));
    EXPECT_EQ(form->runState, TfrmMain::Idle);
}

// Reset, Go To and a Load ASM of the same listing keep them; the listing's
// context menu clears them all, and so does clearBreakpoints.
TEST_F(Breakpoint, StayUntilCleared) {
    load(countingLoop());
    form->toggleBreakpoint(rowOf(*form, 4));
    form->toggleBreakpoint(rowOf(*form, 8));
    const std::set<uint32_t> both{4, 8};
    click(form->btnReset);
    EXPECT_EQ(form->breakpoints.all(), both);
    form->editGoTo->setText(QStringLiteral("8"));
    click(form->btnGoTo);
    EXPECT_EQ(form->breakpoints.all(), both);
    click(form->btnLoadAsm);
    EXPECT_EQ(form->breakpoints.all(), both);
    EXPECT_TRUE(marked(*form, rowOf(*form, 4)));
    EXPECT_TRUE(marked(*form, rowOf(*form, 8)));

    form->clearBreakpoints();
    EXPECT_TRUE(form->breakpoints.empty());
    EXPECT_FALSE(marked(*form, rowOf(*form, 4)));

    form->toggleBreakpoint(rowOf(*form, 4));
    QMenu *menu = listingMenu(*form, rowOf(*form, 0));
    ASSERT_NE(menu, nullptr);
    menuAction(menu, "Clear all breakpoints")->trigger();
    menu->close();
    EXPECT_TRUE(form->breakpoints.empty());
    EXPECT_FALSE(marked(*form, rowOf(*form, 4)));
}

// The menu's actions take the row under the mouse; each is there only when
// it can act.
TEST_F(Breakpoint, TheListingsContextMenu) {
    load(countingLoop());
    type(form->editExecBlockSize, QStringLiteral("100"));
    form->DebInsn->selectRowOnly(rowOf(*form, 0));
    struct Offered {
        bool toggle, runToCursor, clearAll;
        bool operator==(const Offered &) const = default;
    };
    const auto offered = [](QMenu *menu) {
        return Offered{menuAction(menu, "Toggle breakpoint")->isEnabled(),
                       menuAction(menu, "Run to cursor")->isEnabled(),
                       menuAction(menu, "Clear all breakpoints")->isEnabled()};
    };

    QMenu *menu = listingMenu(*form, rowOf(*form, 8));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(selectedRow(form->DebInsn), rowOf(*form, 8));
    EXPECT_EQ(offered(menu), (Offered{true, true, false}));
    menuAction(menu, "Toggle breakpoint")->trigger();
    menu->close();
    EXPECT_EQ(form->breakpoints.all(), (std::set<uint32_t>{8}));

    menu = listingMenu(*form, 0); // the label row: no instruction
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(offered(menu), (Offered{false, false, true}));
    menu->close();

    menu = listingMenu(*form, rowOf(*form, 4));
    ASSERT_NE(menu, nullptr);
    menuAction(menu, "Run to cursor")->trigger();
    menu->close();
    EXPECT_EQ(form->runToAddress, 4u);
    EXPECT_EQ(form->runState, TfrmMain::Running);
    menu = listingMenu(*form, rowOf(*form, 4)); // no Run to cursor during a run
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(offered(menu), (Offered{true, false, true}));
    menu->close();
    form->TimerStepTimer(form->TimerStep);
    EXPECT_EQ(form->cpu.pc, 4u);
    EXPECT_EQ(form->runState, TfrmMain::Idle);
    EXPECT_TRUE(takeBoxes().empty());
}

// The run loop's test of an address: a breakpoint's filter entry may be
// shared by other addresses (the same word, or 256 KiB further), which never
// stop.
TEST(Breakpoints, StopExactlyAtTheirAddresses) {
    Breakpoints b;
    EXPECT_TRUE(b.toggle(0x40));
    EXPECT_TRUE(b.toggle(0x40042));
    const struct {
        uint32_t address;
        bool stops;
    } cases[] = {{0x40, true},  {0x42, false},       {0x40040, false}, {0x40042, true},
                 {0x44, false}, {0xFFFFFFC0, false}, {0x0, false},     {0x80040, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(b.stopsAt(c.address), c.stops);
        EXPECT_EQ(b.contains(c.address), c.stops);
    }
    // Removing one leaves the other that shares its entry.
    EXPECT_TRUE(b.toggle(0x40040));
    EXPECT_FALSE(b.toggle(0x40040));
    EXPECT_TRUE(b.stopsAt(0x40));
    EXPECT_FALSE(b.toggle(0x40));
    EXPECT_FALSE(b.stopsAt(0x40));
    EXPECT_TRUE(b.stopsAt(0x40042));
    b.clear();
    EXPECT_TRUE(b.empty());
    EXPECT_FALSE(b.stopsAt(0x40042));
}

using Changes = WindowTest;

QStringList changedRegisters(const TfrmMain &form) {
    QStringList names;
    for (int row = 0; row < 32; ++row)
        if (form.registerRows->changed(row))
            names << form.registerRows->index(row, 0).data().toString();
    return names;
}

std::vector<int> changedMemoryRows(const TfrmMain &form) {
    std::vector<int> rows;
    for (int row = 0; row < form.memoryRows->rowCount(); ++row)
        if (form.memoryRows->changed(row)) rows.push_back(row);
    return rows;
}

// After each step the registers and memory rows it changed are marked, and
// only those; the mark looks the same in both grids.
TEST_F(Changes, AStepMarksWhatItChanged) {
    load(videoProgram());
    const struct {
        QStringList registers;
        std::vector<int> memoryRows;
    } afterStep[] = {
        {{"t0"}, {}},  // lui t0,0x2
        {{"t0"}, {}},  // addi t0,t0,-1280
        {{"t1"}, {}},  // addi t1,zero,10
        {{}, {0x1B0}}, // sh t1,2(t0)
        {{"t1"}, {}},  // addi t1,zero,20
        {{}, {0x1B0}}, // sh t1,4(t0)
    };
    int step = 0;
    for (const auto &expected : afterStep) {
        SCOPED_TRACE(++step);
        steps(1);
        EXPECT_EQ(changedRegisters(*form), expected.registers);
        EXPECT_EQ(changedMemoryRows(*form), expected.memoryRows);
    }
    // Dark red and bold in both grids; the rest as they were.
    const QModelIndex port = form->DebMemory->model()->index(0x1B0, 0);
    EXPECT_EQ(port.data(Qt::ForegroundRole).value<QColor>(), QColor(0xC0, 0, 0));
    EXPECT_TRUE(port.data(Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(form->DebMemory->model()->index(0x1AF, 0).data(Qt::ForegroundRole).isValid());
    steps(1); // addi t1,zero,1
    const QModelIndex t1 = form->RegDump->model()->index(6, 1);
    EXPECT_EQ(t1.data(Qt::ForegroundRole).value<QColor>(), QColor(0xC0, 0, 0));
    EXPECT_TRUE(t1.data(Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(form->RegDump->model()->index(5, 1).data(Qt::ForegroundRole).isValid());
    EXPECT_FALSE(port.data(Qt::ForegroundRole).isValid());

    // Reset changes the stack pointer and the registers it clears.
    click(form->btnReset);
    EXPECT_EQ(changedRegisters(*form), QStringList({"t0", "t1"}));
    EXPECT_TRUE(changedMemoryRows(*form).empty());
}

// A run marks what changed since its previous block, and the refresh that
// ends the run keeps the marks.
TEST_F(Changes, ARunsLastBlockStaysMarked) {
    load(videoProgram());
    type(form->editExecBlockSize, QStringLiteral("6"));
    click(form->btnRun);
    form->TimerStepTimer(form->TimerStep);
    EXPECT_EQ(changedRegisters(*form), QStringList({"t0", "t1"}));
    EXPECT_EQ(changedMemoryRows(*form), std::vector{0x1B0});
    type(form->editExecBlockSize, QStringLiteral("1"));
    click(form->btnStop);
    form->TimerStepTimer(form->TimerStep); // addi t1,zero,1; then the run ends
    EXPECT_EQ(form->runState, TfrmMain::Idle);
    EXPECT_EQ(changedRegisters(*form), QStringList({"t1"}));
    EXPECT_TRUE(changedMemoryRows(*form).empty());
}

// The registers' context menu chooses the form of the values; the tool tip
// gives all three and the bytes as ASCII, in memory order.
TEST_F(Changes, RegistersInHexSignedOrUnsignedDecimal) {
    load(textSection({"0: fff00513 addi a0,zero,-1", "4: 414245b7 lui a1,0x41424",
                      "8: 34358593 addi a1,a1,835"}));
    steps(3);
    const auto shown = [&] { return QStringList{reg(10), reg(11), reg(2)}; };
    EXPECT_EQ(shown(), QStringList({"FFFFFFFF", "41424343", "00001A40"}));

    const auto choose = [&](const char *format) {
        const QPoint at = form->RegDump->visualRect(form->RegDump->model()->index(3, 1)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at,
                                form->RegDump->viewport()->mapToGlobal(at));
        QApplication::sendEvent(form->RegDump->viewport(), &event);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        QStringList offered;
        for (QAction *a : menu->actions())
            offered << a->text() + (a->isChecked() ? QStringLiteral(" *") : QString());
        EXPECT_EQ(offered.size(), 3);
        menuAction(menu, format)->trigger();
        menu->close();
    };
    choose("Signed decimal");
    EXPECT_EQ(shown(), QStringList({"-1", "1094861635", "6720"}));
    choose("Unsigned decimal");
    EXPECT_EQ(shown(), QStringList({"4294967295", "1094861635", "6720"}));
    choose("Hex");
    EXPECT_EQ(shown(), QStringList({"FFFFFFFF", "41424343", "00001A40"}));

    EXPECT_EQ(form->RegDump->model()->index(11, 1).data(Qt::ToolTipRole).toString(),
              QStringLiteral("a1 (x11)\nhex 41424343\nsigned 1094861635\n"
                             "unsigned 1094861635\nASCII \"CCBA\""));
    EXPECT_EQ(form->RegDump->model()->index(10, 0).data(Qt::ToolTipRole).toString(),
              QStringLiteral("a0 (x10)\nhex FFFFFFFF\nsigned -1\nunsigned 4294967295\n"
                             "ASCII \"....\""));
}

} // namespace
