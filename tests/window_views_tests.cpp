/*
 * Tests how the window's grids show a program as it runs. For the memory watch this covers the
 * text of its rows, the redrawing of changed rows only, and scrolling to the watch address. For
 * the listing it covers selection and scrolling on Go To; no grid may scroll sideways; and in the
 * video port, writes move the Ball widget and log a line. The tests use the WindowTest harness:
 * load() takes an optional hex memory size, steps() executes instructions, click() presses buttons
 * and memoryRow() reads one watch row as text.
 */
#include "ListingModel.h"
#include "window_harness.h"

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>

namespace {

using MemoryWatch = WindowTest;

TEST_F(MemoryWatch, RowsShowHexAndCharactersWithAShortLastRow) {
    // 2008 hex bytes make 0x200 full rows and a last row of 8, 0x201 rows in all. The eight
    // missing bytes pad with 24 spaces, three per byte.
    load(arithmetic(), "2008");
    ASSERT_EQ(form->DebMemory->model()->rowCount(), 0x201);
    EXPECT_EQ(memoryRow(0x200), QStringLiteral("00002000: 00 00 00 00 00 00 00 00-") +
                                    QString(24, u' ') + QStringLiteral("; ........"));

    // Bytes changed behind the view show after the next refresh, and only
    // their rows are redrawn.
    const unsigned char bytes[] = {0x48, 0x69, 0x7F, 0x80, 0x1F, 0x20, 0x7E, 0x41};
    // Direct writes do not reach the view. noteWritten records the ranges, and they show only on
    // the next refresh, so row 0x200 still shows dots before the step.
    std::memcpy(form->memory.get() + 0x2000, bytes, sizeof bytes);
    form->memory[0x1234] = '!';
    form->cpu.noteWritten(0x2000, sizeof bytes);
    form->cpu.noteWritten(0x1234, 1);
    EXPECT_EQ(memoryRow(0x200).right(8), QStringLiteral("........"));
    QSignalSpy changed(form->DebMemory->model(), &QAbstractItemModel::dataChanged);
    // The rows whose text is built anew (the others only lose their mark).
    const auto redrawn = [&changed] {
        std::vector<int> rows;
        for (const QList<QVariant> &signal : changed)
            if (signal[2].value<QList<int>>().contains(Qt::DisplayRole))
                rows.push_back(signal[0].toModelIndex().row());
        return rows;
    };
    steps(1);
    // 0x1234 lies in row 0x123 and 0x2000 in row 0x200, so exactly those two rows are rebuilt.
    EXPECT_EQ(redrawn(), (std::vector{0x123, 0x200}));
    const QString shortRow = memoryRow(0x200);
    // Only bytes 20 to 7E show as characters: 7F, 80 and 1F become dots, 20 a space and 7E '~'.
    EXPECT_EQ(shortRow, QStringLiteral("00002000: 48 69 7F 80 1F 20 7E 41-") + QString(24, u' ') +
                            QStringLiteral("; Hi... ~A"));
    // 68 = 10 address + 48 byte columns + 2 for "; " + one character per byte present.
    EXPECT_EQ(shortRow.size(), 68);
    EXPECT_EQ(memoryRow(0x123),
              QStringLiteral(
                  "00001230: 00 00 00 00 21 00 00 00-00 00 00 00 00 00 00 00 ; ....!..........."));

    steps(1); // nothing changed: nothing redrawn
    // The spy keeps its earlier signals, so an unchanged list means the second step redrew
    // nothing.
    EXPECT_EQ(redrawn(), (std::vector{0x123, 0x200}));
}

// A word stored across two pages of memory shows in both of its rows.
TEST_F(MemoryWatch, AStoreAcrossAPageBoundaryShowsInBothRows) {
    // t0 = 0x1000 and t1 = -1, so the sw writes FFFFFFFF at 0x1000 - 2 = 0xFFE. Two bytes end row
    // 0xFF and two start row 0x100.
    load(textSection(
        {"0: 000012b7 lui t0,0x1", "4: fff00313 addi t1,zero,-1", "8: fe62af23 sw t1,-2(t0)"}));
    steps(3);
    // mid(10, 48) skips the address and takes just the byte columns.
    EXPECT_EQ(memoryRow(0xFF).mid(10, 48),
              QStringLiteral("00 00 00 00 00 00 00 00-00 00 00 00 00 00 FF FF "));
    EXPECT_EQ(memoryRow(0x100).mid(10, 48),
              QStringLiteral("FF FF 00 00 00 00 00 00-00 00 00 00 00 00 00 00 "));
}

TEST_F(MemoryWatch, AMemoryBelowSixteenBytesIsOneRowWithoutSeparator) {
    // Five bytes take 15 characters, and 33 spaces pad the eleven missing bytes. No '-' appears
    // because it follows only an eighth byte.
    load(textSection({"0: 00500513 addi a0,zero,5"}), "5");
    ASSERT_EQ(form->DebMemory->model()->rowCount(), 1);
    EXPECT_EQ(memoryRow(0), QStringLiteral("00000000: 13 05 50 00 00 ") + QString(33, u' ') +
                                QStringLiteral("; ..P.."));
}

TEST_F(MemoryWatch, RunScrollsToTheWatchAddressWithinTheRows) {
    load(endlessLoop());
    const int rows = form->DebMemory->model()->rowCount();
    // lastTop is the highest top row that still fills the view.
    const int lastTop = rows - form->DebMemory->VisibleRowCount();
    const std::pair<const char *, int> cases[] = {
        {"1000", 0x100}, {"10F", 0x10}, {"0", 0}, {"FFFF0", lastTop}, {"80000000", 0}};
    for (const auto &[address, top] : cases) {
        SCOPED_TRACE(address);
        form->editMemWatch->setText(QLatin1String(address));
        click(form->btnRun);
        EXPECT_EQ(form->DebMemory->TopRow(), top);
        click(form->btnStop);
        // The step timer's handler is called by hand so the stopped run is settled before the next
        // case.
        form->TimerStepTimer(form->TimerStep);
    }
}

using Listing = WindowTest;

// Sixty rows, one instruction each at 4 * row, and a second row for address 8.
QString longListing() {
    QString text = QStringLiteral("Disassembly of section .text:\n");
    for (int row = 0; row < 60; ++row)
        text += QStringLiteral("%1:\t00000013          \taddi\tzero,zero,0\n")
                    .arg(row == 58 ? 8 : row * 4 - (row > 58 ? 4 : 0), 4, 16);
    return text;
}

TEST_F(Listing, TheCurrentRowIsSelectedAndScrolledIntoViewStrictly) {
    load(longListing());
    const int visible = form->DebInsn->VisibleRowCount();
    ASSERT_GT(visible, 5);
    ASSERT_LT(visible, 50);
    const auto goTo = [&](uint32_t address) {
        form->editGoTo->setText(QString::number(address, 16));
        click(form->btnGoTo);
    };
    struct Case {
        uint32_t address;
        int selected, top;
    };
    // A row below the wholly visible ones moves to the top; moving up, row 3 becomes the top. Row
    // 5 is then in view, so nothing scrolls. Address 2 has no row, so nothing changes, and address
    // 8 picks row 2, the earlier of its two rows.
    const Case cases[] = {
        {uint32_t(4 * visible), visible, 0}, // just below the wholly visible rows
        {uint32_t(4 * (visible + 1)), visible + 1, visible + 1}, // one further: comes to the top
        {4 * 3, 3, 3},                                           // above the top row
        {4 * 5, 5, 3},                                           // already in view
        {2, 5, 3},                                               // no row: nothing moves
        {8, 2, 2},                                               // the first of two rows for 8
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        goTo(c.address);
        EXPECT_EQ(selectedRow(form->DebInsn), c.selected);
        EXPECT_EQ(form->DebInsn->TopRow(), c.top);
    }
    // The current pc field shows the last address that Go To found.
    EXPECT_EQ(form->editCurPC->text(), QStringLiteral("00000008"));
    EXPECT_TRUE(takeBoxes().empty());
}

using Grids = WindowTest;

// Clicks in the last column, keys that move right and a sideways wheel leave
// every grid showing its rows from the first column.
TEST_F(Grids, NeverScrollSideways) {
    form->resize(1184, 400); // the register grid gets a vertical scroll bar and less width
    load(longListing());
    QApplication::processEvents();
    for (GridView *grid : {form->RegDump, form->DebInsn, form->DebMemory}) {
        SCOPED_TRACE(grid->objectName().toStdString());
        QWidget *viewport = grid->viewport();
        const QPoint lastColumn(viewport->width() - 3, 25);
        QTest::mouseClick(viewport, Qt::LeftButton, {}, lastColumn);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, lastColumn);
        for (Qt::Key key : {Qt::Key_Right, Qt::Key_End, Qt::Key_Right})
            QTest::keyClick(grid, key);
        // A sideways wheel of -480 angle units, four notches of 120.
        QWheelEvent wheel(lastColumn, viewport->mapToGlobal(lastColumn), {}, QPoint(-480, 0),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
        EXPECT_EQ(grid->horizontalScrollBar()->value(), 0);
        EXPECT_EQ(grid->columnViewportPosition(0), 0);
    }
    // Step and Reset show the current row from its first column too.
    steps(2);
    click(form->btnReset);
    EXPECT_EQ(form->DebInsn->columnViewportPosition(0), 0);
}

using Video = WindowTest;

TEST_F(Video, AFlagMovesTheBallClearsItselfAndLogsALine) {
    load(videoProgram());
    // The time stamp uses the system locale's separator, escaped because it can be '.'. The groups
    // capture the ball's left and top.
    const QRegularExpression line(
        QStringLiteral("^\\d\\d%1\\d\\d%1\\d\\d,\\d{3} - Graph\\. update - "
                       "Ball left: (-?\\d+), Ball top: (-?\\d+)$")
            .arg(QRegularExpression::escape(platform::timeSeparator(QLocale::system()))));
    steps(7);
    EXPECT_EQ(form->Ball->pos(), QPoint(70, 56));
    // Seven steps leave the ball in place and the log with only its five opening lines.
    EXPECT_EQ(logLines().size(), 5);

    steps(1); // sh t1,0(t0): the flag
    EXPECT_EQ(form->Ball->pos(), QPoint(10, 20));
    ASSERT_EQ(logLines().size(), 6);
    QRegularExpressionMatch m = line.match(logLines().back());
    ASSERT_TRUE(m.hasMatch()) << logLines().back().toStdString();
    EXPECT_EQ(m.captured(1), QStringLiteral("10"));
    EXPECT_EQ(m.captured(2), QStringLiteral("20"));
    // The halfwords 0A 00 at 1B02 and 14 00 at 1B04 are the 10 and 20 logged, and the flag byte at
    // 1B00 is back to 0.
    EXPECT_EQ(memoryRow(0x1B0),
              QStringLiteral(
                  "00001B00: 00 00 0A 00 14 00 00 00-00 00 00 00 00 00 00 00 ; ................"));

    steps(3); // left -10, then a byte flag
    EXPECT_EQ(form->Ball->pos(), QPoint(-10, 20));
    ASSERT_EQ(logLines().size(), 7);
    m = line.match(logLines().back());
    ASSERT_TRUE(m.hasMatch()) << logLines().back().toStdString();
    EXPECT_EQ(m.captured(1), QStringLiteral("-10"));
    EXPECT_EQ(logLines()[4], QString()); // the description's closing empty line stays
    EXPECT_TRUE(takeBoxes().empty());
}

TEST_F(Video, UpdatesHappenMidBlockDuringARun) {
    load(videoProgram());
    // Run At goes to address 2C; one timer tick by hand finishes the run, and both updates must
    // have happened within it.
    type(form->editRunAt, QStringLiteral("2c"));
    click(form->btnRunAt);
    form->TimerStepTimer(form->TimerStep);
    EXPECT_EQ(form->runState, TfrmMain::Idle);
    EXPECT_EQ(form->Ball->pos(), QPoint(-10, 20));
    EXPECT_EQ(logLines().size(), 7);
    // The flag is cleared even when it was written during a run.
    EXPECT_EQ(form->memory[0x1B00], 0);
    // The log shows its newest line.
    const QScrollBar *scroll = form->memoOutput->verticalScrollBar();
    EXPECT_GT(scroll->maximum(), 0);
    EXPECT_EQ(scroll->value(), scroll->maximum());
}

TEST_F(Video, NoPortInAMemoryTooSmallToHoldIt) {
    // t0 = 0x2000 - 1280 = 0x1B00, and the sb writes 1 there. A memory of 1B05 bytes has no port,
    // so the store only writes the byte: the ball stays, nothing is logged and the 1 is not
    // cleared.
    load(textSection({"0: 000022b7 lui t0,0x2", "4: b0028293 addi t0,t0,-1280",
                      "8: 00100313 addi t1,zero,1", "c: 00628023 sb t1,0(t0)"}),
         "1B05");
    steps(4);
    EXPECT_TRUE(takeBoxes().empty());
    EXPECT_EQ(form->Ball->pos(), QPoint(70, 56));
    EXPECT_EQ(logLines().size(), 5);
    EXPECT_EQ(form->memory[0x1B00], 1);
}

} // namespace
