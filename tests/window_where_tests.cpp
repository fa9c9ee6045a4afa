// Where the program is: the pc's arrow in the listing apart from the
// selection, the source line of a program assembled from the memo, the
// failed assembly's error lines, and the memory watch's ways to an address.
#include "HexText.h"
#include "ListingModel.h"
#include "window_harness.h"

#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>

namespace {

// The rows with the pc's arrow.
std::vector<int> arrowRows(const TfrmMain &form) {
    std::vector<int> rows;
    for (int row = 0; row < form.listingRows->rowCount(); ++row)
        if (form.listingRows->index(row, 0).data(ListingModel::PcRole).toBool())
            rows.push_back(row);
    return rows;
}

// What the screen shows of a row's first cell: its arrow (green), its disc (red).
struct Painted {
    bool arrow = false, disc = false;
    bool operator==(const Painted &) const = default;
};

Painted painted(const TfrmMain &form, int row) {
    const QRect cell = form.DebInsn->visualRect(form.listingRows->index(row, 0));
    const QImage shot = form.DebInsn->viewport()->grab(cell).toImage();
    Painted seen;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // The selection's highlight tints them: by how one hue stands out.
            seen.arrow |= c.green() > c.red() + 80 && c.green() > c.blue() + 40;
            seen.disc |= c.red() > c.green() + 80 && c.red() > c.blue() + 40;
        }
    return seen;
}

QMenu *contextMenu(QWidget *viewport, QPoint at) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

QAction *startingWith(const QMenu *menu, const QString &text) {
    for (QAction *a : menu->actions())
        if (a->text().startsWith(text)) return a;
    return nullptr;
}

class Where : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        activate();
    }
    void assemble(const char *source) {
        form->SourceContent->setPlainText(QString::fromUtf8(source));
        press(Qt::CTRL | Qt::Key_B);
    }
    // The memo's highlighted lines (1-based) of a colour, top to bottom.
    std::vector<int> highlighted(QColor colour) const {
        std::vector<int> lines;
        for (const QTextEdit::ExtraSelection &s : form->SourceContent->extraSelections())
            if (s.format.background().color() == colour)
                lines.push_back(s.cursor.blockNumber() + 1);
        return lines;
    }
    std::vector<int> sourceLine() const { return highlighted(QColor(0xC8, 0xF0, 0xC8)); }
    std::vector<int> errorLines() const { return highlighted(QColor(0xFF, 0xC8, 0xC8)); }
};

// The arrow stays on the pc's row whatever the user selects; Reset selects
// row 0 and empties "Current PC", the arrow on the entry row; a run moves it
// once per block.
TEST_F(Where, ThePcsArrowIsApartFromTheSelection) {
    load(countingLoop());
    EXPECT_EQ(arrowRows(*form), std::vector{rowOf(*form, 0)});
    EXPECT_EQ(selectedRow(form->DebInsn), 0); // the label row, as Reset selects it
    EXPECT_EQ(painted(*form, rowOf(*form, 0)), (Painted{true, false}));

    steps(1);
    const int row8 = rowOf(*form, 8);
    QTest::mouseClick(form->DebInsn->viewport(), Qt::LeftButton, {},
                      form->DebInsn->visualRect(form->listingRows->index(row8, 2)).center());
    EXPECT_EQ(selectedRow(form->DebInsn), row8);
    EXPECT_EQ(arrowRows(*form), std::vector{rowOf(*form, 4)});
    EXPECT_EQ(painted(*form, rowOf(*form, 4)), (Painted{true, false}));
    EXPECT_EQ(painted(*form, row8), (Painted{false, false}));

    // With a breakpoint on its row, the disc and the arrow side by side, even selected.
    press(Qt::Key_F9);
    form->toggleBreakpoint(rowOf(*form, 4));
    form->DebInsn->selectRowOnly(rowOf(*form, 4));
    EXPECT_EQ(painted(*form, rowOf(*form, 4)), (Painted{true, true}));
    EXPECT_EQ(painted(*form, row8), (Painted{false, true}));
    EXPECT_EQ(form->listingRows->index(rowOf(*form, 4), 0)
                  .data(Qt::DecorationRole)
                  .value<QPixmap>()
                  .width(),
              21);

    click(form->btnReset);
    EXPECT_EQ(selectedRow(form->DebInsn), 0);
    EXPECT_EQ(form->editCurPC->text(), QString());
    EXPECT_EQ(arrowRows(*form), std::vector{rowOf(*form, 0)});

    // A run stops at the breakpoint on 8: the arrow there, the disc beside it.
    form->toggleBreakpoint(rowOf(*form, 4));
    type(form->editExecBlockSize, QStringLiteral("100"));
    click(form->btnRun);
    form->TimerStepTimer(form->TimerStep);
    EXPECT_EQ(form->cpu.pc, 8u);
    EXPECT_EQ(arrowRows(*form), std::vector{row8});
    EXPECT_EQ(painted(*form, row8), (Painted{true, true}));

    // A pc on no row (Go To between rows is refused, so a listing without
    // the pc's address): no arrow at all.
    load(textSection({"4: 00150513 addi a0,a0,1"}));
    EXPECT_TRUE(arrowRows(*form).empty());
}

// A program whose entry is not its first instruction: after the load the
// arrow is on the entry's row, the selection on row 0.
TEST_F(Where, TheArrowIsOnTheEntryAfterALoad) {
    assemble("f: ret\n_start: nop\n");
    ASSERT_TRUE(takeBoxes().empty());
    EXPECT_EQ(arrowRows(*form), std::vector{rowOf(*form, 4)});
    EXPECT_EQ(selectedRow(form->DebInsn), 0);
}

// Each step shows the line of the instruction at the pc; every instruction
// of li, la and call is on the line that made it.
TEST_F(Where, TheSourceLineFollowsThePcThroughPseudoInstructions) {
    assemble("# counts\n"            // 1
             "_start:\n"             // 2
             "  li a0, 0x12345678\n" // 3: lui, addi
             "  la a1, value\n"      // 4: auipc, addi
             "  call f\n"            // 5: auipc, jalr
             "  nop\n"               // 6
             "f:\n"                  // 7
             "  ret\n"               // 8
             ".data\n"               // 9
             "value: .word 7\n");    // 10
    ASSERT_TRUE(takeBoxes().empty());
    EXPECT_EQ(sourceLine(), std::vector{3});
    std::vector<int> seen;
    for (int i = 0; i < 8; ++i) {
        steps(1);
        seen.push_back(form->sourceLine);
        ASSERT_EQ(sourceLine(), std::vector{form->sourceLine});
    }
    EXPECT_EQ(seen, (std::vector{3, 4, 4, 5, 5, 8, 6, 8}));
    EXPECT_EQ(form->SourceContent->textCursor().blockNumber(), 0); // the caret stays

    // A run's stop shows it as well; Reset goes back to the entry's line.
    type(form->editRunAt, QStringLiteral("10"));
    click(form->btnReset);
    click(form->btnRunAt);
    form->TimerStepTimer(form->TimerStep);
    EXPECT_EQ(sourceLine(), std::vector{5});
    click(form->btnReset);
    EXPECT_EQ(sourceLine(), std::vector{3});

    // An edit makes the lines another program's; a listing has none.
    QTest::keyClicks(form->SourceContent, QStringLiteral("x"));
    EXPECT_TRUE(sourceLine().empty());
    steps(1);
    EXPECT_TRUE(sourceLine().empty());
    load(countingLoop());
    steps(1);
    EXPECT_TRUE(sourceLine().empty());
}

// A line far down the memo comes into view when the pc reaches it.
TEST_F(Where, TheSourceLineIsScrolledIntoView) {
    QString source = QStringLiteral("_start:\n");
    for (int i = 0; i < 200; ++i)
        source += QStringLiteral("  nop\n");
    source += QStringLiteral("  j _start\n");
    assemble(source.toUtf8().constData());
    type(form->editRunAt, QStringLiteral("320")); // the j
    click(form->btnRunAt);
    form->TimerStepTimer(form->TimerStep);
    ASSERT_EQ(sourceLine(), std::vector{202});
    const int first = form->SourceContent->verticalScrollBar()->value();
    EXPECT_LT(first, 201);
    EXPECT_GT(first, 150);
}

// A failed Ctrl+B marks every error line, and the marks go with the next
// assembly that succeeds.
TEST_F(Where, EveryErrorLineIsMarked) {
    assemble("nop\naddi a0, a0\nnop\nfoo x\nnop\n");
    EXPECT_EQ(takeBoxes().size(), 1u);
    EXPECT_EQ(errorLines(), (std::vector{2, 4}));
    EXPECT_EQ(form->SourceContent->textCursor().blockNumber(), 1);
    // Lines typed above move the marks with their text.
    QTextCursor top(form->SourceContent->document());
    top.insertText(QStringLiteral("# fixed soon\n"));
    EXPECT_EQ(errorLines(), (std::vector{3, 5}));

    assemble("nop\nnop\n");
    EXPECT_TRUE(takeBoxes().empty());
    EXPECT_TRUE(errorLines().empty());
    EXPECT_EQ(sourceLine(), std::vector{1});
}

// Enter in "Memory watch" brings its row to the top, selected.
TEST_F(Where, EnterInMemoryWatchScrollsTheDump) {
    type(form->editMemWatch, QStringLiteral("1A40"));
    QTest::keyClick(form->editMemWatch, Qt::Key_Return);
    EXPECT_EQ(form->DebMemory->TopRow(), 0x1A4);
    EXPECT_EQ(selectedRow(form->DebMemory), 0x1A4);
    type(form->editMemWatch, QStringLiteral("20"));
    QTest::keyClick(form->editMemWatch, Qt::Key_Enter);
    EXPECT_EQ(form->DebMemory->TopRow(), 2);
    EXPECT_TRUE(takeBoxes().empty());
}

// The dump's menu: the data, the stack at sp, and the program's symbols by
// address, at most 50 of them.
TEST_F(Where, TheDumpsMenuGoesToTheDataTheStackAndTheSymbols) {
    QString source = QStringLiteral("_start: nop\n");
    for (int i = 0; i < 60; ++i)
        source += QStringLiteral("l%1: nop\n").arg(i, 2, 10, QLatin1Char('0'));
    source += QStringLiteral(".data\n.word 1\nvalue: .word 7\n");
    assemble(source.toUtf8().constData());
    ASSERT_TRUE(takeBoxes().empty());
    QWidget *dump = form->DebMemory->viewport();
    const auto choose = [&](QMenu *menu, const QString &text) {
        QAction *a = startingWith(menu, text);
        if (a == nullptr) return false;
        a->trigger();
        return true;
    };

    QMenu *menu = contextMenu(dump, {10, 10});
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(startingWith(menu, QStringLiteral("Data"))->text(), QStringLiteral("Data\t00001000"));
    ASSERT_TRUE(choose(menu, QStringLiteral("Data")));
    menu->close();
    EXPECT_EQ(form->DebMemory->TopRow(), 0x100);

    form->cpu.setRegister(2, 0x1800);
    menu = contextMenu(dump, {10, 10});
    ASSERT_TRUE(choose(menu, QStringLiteral("Stack (sp)\t00001800")));
    menu->close();
    EXPECT_EQ(form->DebMemory->TopRow(), 0x180);

    menu = contextMenu(dump, {10, 10});
    QMenu *symbols = startingWith(menu, QStringLiteral("Symbol"))->menu();
    ASSERT_NE(symbols, nullptr);
    QStringList names;
    for (const QAction *a : symbols->actions())
        names << a->text();
    ASSERT_EQ(names.size(), 51);
    EXPECT_EQ(names.front(), QStringLiteral("_start\t00000000"));
    EXPECT_EQ(names[1], QStringLiteral("l00\t00000004"));
    EXPECT_EQ(names[49], QStringLiteral("l48\t000000C4"));
    EXPECT_EQ(names.back(), QStringLiteral("(12 more)")); // l49 to l59 and value
    form->DebMemory->setTopRow(0x100);
    ASSERT_TRUE(choose(symbols, QStringLiteral("l48")));
    menu->close();
    EXPECT_EQ(form->DebMemory->TopRow(), 0xC);

    // A listing brings no data section: Data is offered but disabled.
    load(countingLoop());
    menu = contextMenu(dump, {10, 10});
    EXPECT_FALSE(startingWith(menu, QStringLiteral("Data"))->isEnabled());
    EXPECT_TRUE(startingWith(menu, QStringLiteral("Stack"))->isEnabled());
    QMenu *listed = startingWith(menu, QStringLiteral("Symbol"))->menu();
    ASSERT_EQ(listed->actions().size(), 1);
    EXPECT_EQ(listed->actions().front()->text(), QStringLiteral("loop\t00000000"));
    menu->close();
}

} // namespace
