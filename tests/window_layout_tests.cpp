#include "HexText.h"
#include "ListingModel.h"
#include "SampleListing.h"
#include "window_harness.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTextBlock>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using StartUp = WindowTest;

TEST_F(StartUp, OpensWithTheSampleLoadedAndReset) {
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Simple Tarnwick"));
    EXPECT_EQ(form->size(), QSize(1184, 725));
    EXPECT_EQ(form->SourceContent->toPlainText(), sampleListingText());
    EXPECT_TRUE(takeBoxes().empty());

    EXPECT_EQ(enabledButtons(), idleSet);
    EXPECT_FALSE(form->TimerStep->isActive());
    EXPECT_EQ(form->runState, TfrmMain::Idle);
    EXPECT_TRUE(form->programLoaded());
    EXPECT_EQ(form->memorySize, 0x2000);

    EXPECT_EQ(form->editCurPC->text(), QString()); // emptied by the reset that ends the load
    EXPECT_EQ(form->editTextStart->text(), QStringLiteral("00000000"));
    EXPECT_EQ(form->editTextEnd->text(), ConvertToString(int32_t(form->cpu.textEnd)));
    EXPECT_EQ(selectedRow(form->DebInsn), 0);
    EXPECT_EQ(form->DebInsn->TopRow(), 0);
    EXPECT_EQ(selectedRow(form->DebMemory), 0);
    EXPECT_EQ(form->DebMemory->TopRow(), 0);
    EXPECT_EQ(form->DebMemory->model()->rowCount(), 512);
    EXPECT_TRUE(memoryRow(511).startsWith(QStringLiteral("00001FF0: ")));
    EXPECT_EQ(form->Ball->geometry(), QRect(70, 56, 20, 20));

    ASSERT_EQ(form->RegDump->model()->rowCount(), 32);
    ASSERT_EQ(form->RegDump->model()->columnCount(), 2);
    EXPECT_EQ(form->RegDump->columnWidth(0), 32);
    EXPECT_EQ(form->RegDump->columnWidth(1), 112);
    const char *const names[32] = {"zero", "ra", "sp",  "gp",  "tp", "t0", "t1", "t2",
                                   "s0",   "s1", "a0",  "a1",  "a2", "a3", "a4", "a5",
                                   "a6",   "a7", "s2",  "s3",  "s4", "s5", "s6", "s7",
                                   "s8",   "s9", "s10", "s11", "t3", "t4", "t5", "t6"};
    QStringList shownNames;
    for (int i = 0; i < 32; ++i)
        shownNames << cell(form->RegDump, i);
    EXPECT_EQ(shownNames, QStringList(std::begin(names), std::end(names)));
    EXPECT_EQ(registers(), afterReset("00001A40"));
    ASSERT_EQ(form->DebInsn->model()->columnCount(), 4);
    std::vector<int> widths;
    for (int c = 1; c < 4; ++c)
        widths.push_back(form->DebInsn->columnWidth(c));
    EXPECT_EQ(widths, (std::vector{100, 50, 2000})); // the first fits its addresses (see below)
    ASSERT_EQ(form->DebMemory->model()->columnCount(), 1);
    EXPECT_EQ(form->DebMemory->columnWidth(0), 2000);
}

// Where the item view would lay out the first cell's text of a row: the
// room it gets beside the markers, which it elides when too narrow.
int addressRoom(const TfrmMain &form, int row) {
    const QModelIndex index = form.listingRows->index(row, 0);
    QStyleOptionViewItem option;
    option.initFrom(form.DebInsn);
    option.rect = form.DebInsn->visualRect(index);
    option.font = form.DebInsn->font();
    option.fontMetrics = QFontMetrics(option.font);
    option.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    option.decorationSize = form.DebInsn->iconSize();
    option.icon = QIcon(index.data(Qt::DecorationRole).value<QPixmap>());
    option.text = index.data().toString();
    option.index = index;
    option.widget = form.DebInsn;
    return form.DebInsn->style()
        ->subElementRect(QStyle::SE_ItemViewItemText, &option, form.DebInsn)
        .width();
}

// A breakpoint's disc and the pc's arrow on one row leave its address whole,
// for the sample's short addresses as for five digits.
TEST_F(StartUp, AddressesStayWholeBesideBothMarkers) {
    for (const char *address : {"1c", "1000", "10074"}) {
        SCOPED_TRACE(address);
        const QString at = QString::fromLatin1(address);
        const std::string line = std::string(address) + ": 00000013 nop";
        load(textSection({line.c_str()}), "20000");
        form->editPC->setText(at);
        click(form->btnReset);
        const int row = rowOf(*form, at.toUInt(nullptr, 16));
        ASSERT_GE(row, 0);
        form->toggleBreakpoint(row);
        form->RefreshDebug();
        ASSERT_EQ(form->listingRows->pcRow(), row);
        const QString text = cell(form->DebInsn, row);
        EXPECT_EQ(text, at + u':');
        EXPECT_GE(addressRoom(*form, row), form->DebInsn->fontMetrics().horizontalAdvance(text));
    }
}

TEST_F(StartUp, MemosHoldTheHelpAndThePortDescription) {
    // Seven lines; the third names where to assemble, which is the window's
    // own choice after its fixed start.
    QStringList help = form->Memo1->toPlainText().split(u'\n');
    ASSERT_EQ(help.size(), 7);
    EXPECT_TRUE(help[2].startsWith(QStringLiteral("Compile assembler in ")))
        << help[2].toStdString();
    help.removeAt(2);
    EXPECT_EQ(help,
              QStringList({"Clang parameters to compile ball.c:",
                           "clang --target=riscv32 -march=rv32i -static -S -fno-addrsig ball.c",
                           "SET THESE PARAMETERS IN Linker Script section:",
                           "    ROM (rwx) : ORIGIN = 0x00000000, LENGTH = 0x01000",
                           "    RAM (rwx) : ORIGIN = 0x00001000, LENGTH = 0x01000", ""}));
    // The regions it asks for are the window's defaults: ROM and RAM fill
    // "Memory size", and the stack and the video port lie in RAM.
    const uint32_t memorySize = ConvertToInt(form->editMemSize->text());
    const uint32_t stack = ConvertToInt(form->editStack->text());
    const uint32_t port = ConvertToInt(form->Edit2->text());
    EXPECT_EQ(0x1000u + 0x1000u, memorySize);
    EXPECT_TRUE(stack > 0x1000 && stack <= memorySize);
    EXPECT_TRUE(port >= 0x1000 && port + 6 <= memorySize);
    EXPECT_EQ(logLines(), QStringList({"Video controller port:",
                                       " - 0x1b00 (short)   If not 0 => ball pos to be updated",
                                       " - 0x1b02 (short)   Ball left position",
                                       " - 0x1b04 (short)   Ball top position", ""}));
    // The help is read-only; the log and the source take typing.
    QTest::keyClicks(form->Memo1, "xy");
    QTest::keyClicks(form->memoOutput, "xy");
    EXPECT_EQ(form->Memo1->document()->blockCount(), 7);
    EXPECT_FALSE(form->Memo1->toPlainText().contains(QStringLiteral("xy")));
    EXPECT_TRUE(form->memoOutput->toPlainText().contains(QStringLiteral("xy")));
}

TEST_F(StartUp, ControlsSitWhereTheFormPutsThem) {
    struct Control {
        QWidget *widget;
        QRect rect;
        const char *text; // button caption or edit text; null for others
        int maxLength;    // edits only
        bool enabled;
    };
    const TfrmMain &f = *form;
    const int unlimited = QLineEdit().maxLength();
    const Control controls[] = {
        {f.btnRun, {8, 8, 75, 92}, "Run", 0, true},
        {f.btnStop, {89, 8, 75, 25}, "Stop", 0, false},
        {f.btnStep, {89, 41, 75, 25}, "Step", 0, true},
        {f.btnReset, {89, 75, 75, 25}, "Reset", 0, true},
        {f.btnRunAt, {170, 41, 75, 25}, "Run at", 0, true},
        {f.editRunAt, {251, 43, 64, 21}, "", 8, true},
        {f.btnGoTo, {170, 75, 75, 25}, "Go To", 0, true},
        {f.editGoTo, {251, 77, 64, 21}, "", 8, true},
        {f.editMemSize, {336, 23, 64, 21}, "2000", 8, true},
        {f.editPC, {412, 23, 64, 21}, "0", 8, true},
        {f.editStack, {490, 23, 64, 21}, "1A40", 8, true},
        {f.Edit2, {564, 23, 64, 21}, "1B00", 8, true},
        {f.editExecBlockSize, {652, 23, 53, 21}, "750", unlimited, true},
        {f.editMemWatch, {336, 77, 64, 21}, "1000", 8, true},
        {f.editCurPC, {413, 77, 64, 21}, "", unlimited, false},
        {f.editTextStart, {489, 77, 64, 21}, "00000000", unlimited, false},
        {f.editTextEnd, {564, 77, 64, 21}, nullptr, unlimited, false},
        {f.editExecBlockInterval, {652, 77, 33, 21}, "20", unlimited, true},
        {f.Memo1, {808, 8, 368, 92}, nullptr, 0, true},
        {f.memoOutput, {536, 628, 640, 89}, nullptr, 0, true},
        {f.btnLoadAsm, {8, 692, 367, 25}, "Load ASM", 0, true},
        {f.SourceContent, {8, 335, 367, 350}, nullptr, 0, true},
        {f.RegDump, {381, 106, 149, 611}, nullptr, 0, true},
        {f.DebInsn, {536, 106, 640, 363}, nullptr, 0, true},
        {f.ViewPort, {8, 106, 367, 223}, "Running on RISC-V", 0, true},
        {f.DebMemory, {536, 475, 640, 147}, nullptr, 0, true},
    };
    std::vector<QWidget *> expectedTabOrder;
    for (const Control &c : controls) {
        SCOPED_TRACE(c.widget->objectName().toStdString());
        EXPECT_EQ(c.widget->geometry(), c.rect);
        EXPECT_EQ(c.widget->isEnabled(), c.enabled);
        if (auto *b = qobject_cast<QPushButton *>(c.widget)) {
            EXPECT_EQ(b->text(), QLatin1String(c.text));
        } else if (auto *l = qobject_cast<QLabel *>(c.widget)) {
            EXPECT_EQ(l->text(), QLatin1String(c.text));
        } else if (auto *e = qobject_cast<QLineEdit *>(c.widget)) {
            if (c.text) {
                EXPECT_EQ(e->text(), QLatin1String(c.text));
            }
            EXPECT_EQ(e->maxLength(), c.maxLength);
        }
        if (c.widget->focusPolicy() & Qt::TabFocus) expectedTabOrder.push_back(c.widget);
    }
    // As measured on the window: every control inside the client area, and
    // none over another (the ball lies inside the view port, not beside it).
    for (size_t i = 0; i < std::size(controls); ++i) {
        const QRect a = controls[i].widget->geometry();
        SCOPED_TRACE(controls[i].widget->objectName().toStdString());
        EXPECT_TRUE(f.rect().contains(a));
        for (size_t j = i + 1; j < std::size(controls); ++j) {
            EXPECT_FALSE(a.intersects(controls[j].widget->geometry()))
                << controls[j].widget->objectName().toStdString();
        }
    }
    // The tab chain visits the controls in the table's order.
    std::vector<QWidget *> tabOrder;
    QWidget *w = f.btnRun;
    do {
        if (std::find(expectedTabOrder.begin(), expectedTabOrder.end(), w) !=
            expectedTabOrder.end())
            tabOrder.push_back(w);
        w = w->nextInFocusChain();
    } while (w != f.btnRun);
    EXPECT_EQ(tabOrder, expectedTabOrder);
    EXPECT_EQ(expectedTabOrder.size(), 25u); // every control but the view port

    const std::tuple<QLabel *, QPoint, const char *> labels[] = {
        {f.Label7, {336, 7}, "Memory size"},
        {f.Label1, {412, 7}, "Initial PC"},
        {f.Label2, {487, 7}, "Initial stack ptr"},
        {f.Label8, {564, 7}, "Video controller"},
        {f.Label6, {652, 7}, "Execution block (insn/tick)"},
        {f.Label12, {336, 61}, "Memory watch"},
        {f.Label11, {413, 61}, "Current PC"},
        {f.Label9, {489, 61}, "Text seg. start"},
        {f.Label3, {564, 61}, "Text seg. end"},
        {f.Label10, {652, 61}, "Exec. block interval (ms)"},
    };
    for (const auto &[label, at, caption] : labels) {
        SCOPED_TRACE(caption);
        EXPECT_EQ(label->pos(), at);
        EXPECT_EQ(label->text(), QLatin1String(caption));
    }
}

// WCAG's contrast ratio of two colours.
double contrast(QColor a, QColor b) {
    const auto luminance = [](QColor c) {
        const auto linear = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The disabled fields stay disabled, and their text reads at a contrast of
// 4.5:1 at least, as painted: the field's own background against the pixel
// of its text that stands out most.
TEST_F(StartUp, DisabledFieldsAreReadable) {
    load(arithmetic());
    steps(1);
    for (QLineEdit *e : {form->editCurPC, form->editTextStart, form->editTextEnd}) {
        SCOPED_TRACE(e->objectName().toStdString());
        EXPECT_FALSE(e->isEnabled());
        ASSERT_FALSE(e->text().isEmpty());
        const QImage painted = e->grab().toImage();
        const QColor background = painted.pixelColor(painted.width() / 2, 3);
        double best = 1;
        for (int y = 3; y < painted.height() - 3; ++y) // inside the frame
            for (int x = 3; x < painted.width() - 3; ++x)
                best = std::max(best, contrast(painted.pixelColor(x, y), background));
        EXPECT_GE(best, 4.5);
    }
}

// Every control in the window's face at 11 pixels, but the memory watch in
// the fixed-pitch face at 9 and the view port's caption bold at 21.
TEST_F(StartUp, FontsAndSizesAreTheLayouts) {
    const QString face = QFontInfo(form->font()).family();
    std::vector<QWidget *> controls;
    for (QWidget *w : form->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!w->objectName().isEmpty() && !w->isWindow()) controls.push_back(w); // no console
    ASSERT_EQ(controls.size(), 36u); // the labels and controls of the layout
    for (QWidget *w : controls) {
        SCOPED_TRACE(w->objectName().toStdString());
        const QFontInfo font(w->font());
        int pixels = 11;
        bool bold = false;
        if (w == form->DebMemory) {
            pixels = 9;
            EXPECT_TRUE(font.fixedPitch());
            EXPECT_NE(font.family(), face);
        } else {
            EXPECT_EQ(font.family(), face);
        }
        if (w == form->ViewPort) pixels = 21, bold = true;
        EXPECT_EQ(font.pixelSize(), pixels);
        EXPECT_EQ(font.bold(), bold);
        EXPECT_EQ(font.italic(), false);
    }
}

bool installed(const char *family) {
    return QFontDatabase::families().contains(QLatin1String(family), Qt::CaseInsensitive);
}

// Tahoma and Courier where installed, else always the same stand-ins: the
// Liberation faces that the build installs.
TEST_F(StartUp, FacesAreTheDesignsOrFixedStandIns) {
    EXPECT_EQ(QFontInfo(form->font()).family(),
              installed("Tahoma") ? QStringLiteral("Tahoma") : QStringLiteral("Liberation Sans"));
    const char *fixed = installed("Courier")       ? "Courier"
                        : installed("Courier New") ? "Courier New"
                                                   : "Liberation Mono";
    EXPECT_EQ(QFontInfo(form->DebMemory->font()).family(), QLatin1String(fixed));
}

// Measured as laid out: every line of the help memo whole inside it, every
// caption inside its label, and no label reaching into the next one.
TEST_F(StartUp, TextFitsWhereTheLayoutPutsIt) {
    const QPlainTextEdit *memo = form->Memo1;
    const QRect inside = memo->viewport()->rect();
    int lines = 0;
    for (QTextBlock b = memo->document()->begin(); b.isValid(); b = b.next()) {
        if (b.text().isEmpty()) continue;
        SCOPED_TRACE(b.text().toStdString());
        QTextCursor at(b);
        const QRect start = memo->cursorRect(at);
        at.movePosition(QTextCursor::EndOfBlock);
        const QRect end = memo->cursorRect(at);
        EXPECT_EQ(start.top(), end.top()); // one line: no wrap
        EXPECT_GE(start.left(), inside.left());
        EXPECT_GE(start.top(), inside.top());
        EXPECT_LE(end.right(), inside.right());
        EXPECT_LE(end.bottom(), inside.bottom());
        ++lines;
    }
    EXPECT_EQ(lines, 6);

    const TfrmMain &f = *form;
    const std::vector<std::vector<QWidget *>> rows{
        {f.Label7, f.Label1, f.Label2, f.Label8, f.Label6, f.Memo1},
        {f.Label12, f.Label11, f.Label9, f.Label3, f.Label10, f.Memo1}};
    for (const auto &row : rows) {
        for (size_t i = 0; i + 1 < row.size(); ++i) {
            const auto *label = static_cast<QLabel *>(row[i]);
            SCOPED_TRACE(label->text().toStdString());
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
            EXPECT_LT(label->geometry().right(), row[i + 1]->x());
        }
    }
    for (QPushButton *b : f.findChildren<QPushButton *>()) {
        SCOPED_TRACE(b->text().toStdString());
        EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()) + 8, b->width());
    }
}

TEST_F(StartUp, AnchoredControlsFollowTheEdgesTheyAreAnchoredTo) {
    form->resize(1184 + 100, 725 + 50);
    const std::pair<QWidget *, QRect> expected[] = {
        {form->Memo1, {808, 8, 368 + 100, 92}},
        {form->memoOutput, {536, 628, 640 + 100, 89 + 50}},
        {form->btnLoadAsm, {8, 692 + 50, 367, 25}},
        {form->SourceContent, {8, 335, 367, 350 + 50}},
        {form->RegDump, {381, 106, 149, 611 + 50}},
        {form->DebInsn, {536, 106, 640 + 100, 363}},
        {form->DebMemory, {536, 475, 640 + 100, 147}},
        {form->ViewPort, {8, 106, 367, 223}},
        {form->btnRun, {8, 8, 75, 92}},
        {form->editExecBlockInterval, {652, 77, 33, 21}},
    };
    for (const auto &[widget, rect] : expected) {
        SCOPED_TRACE(widget->objectName().toStdString());
        EXPECT_EQ(widget->geometry(), rect);
    }
    form->resize(1184, 725);
    EXPECT_EQ(form->memoOutput->geometry(), QRect(536, 628, 640, 89));
}

using Focus = WindowTest;

// Tab and Shift+Tab go through every enabled control in the layout's tab
// order, the grids included, and round again; arrows move inside a grid.
TEST_F(Focus, TabAndShiftTabFollowTheTabOrderThroughTheGrids) {
    activate();
    const TfrmMain &f = *form;
    const std::vector<QWidget *> order{f.btnRun,       f.btnStep,
                                       f.btnReset,     f.btnRunAt,
                                       f.editRunAt,    f.btnGoTo,
                                       f.editGoTo,     f.editMemSize,
                                       f.editPC,       f.editStack,
                                       f.Edit2,        f.editExecBlockSize,
                                       f.editMemWatch, f.editExecBlockInterval,
                                       f.Memo1,        f.memoOutput,
                                       f.btnLoadAsm,   f.SourceContent,
                                       f.RegDump,      f.DebInsn,
                                       f.DebMemory,    f.btnRun};
    const auto walk = [&](Qt::KeyboardModifiers modifiers) {
        std::vector<QWidget *> visited{QApplication::focusWidget()};
        for (size_t i = 1; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
            visited.push_back(QApplication::focusWidget());
        }
        return visited;
    };
    f.btnRun->setFocus();
    EXPECT_EQ(walk(Qt::NoModifier), order);
    EXPECT_EQ(walk(Qt::ShiftModifier), std::vector(order.rbegin(), order.rend()));

    f.DebInsn->setFocus();
    QTest::keyClick(f.DebInsn, Qt::Key_Down);
    QTest::keyClick(f.DebInsn, Qt::Key_Down);
    EXPECT_EQ(f.DebInsn->currentIndex().row(), 2);
    EXPECT_EQ(QApplication::focusWidget(), f.DebInsn);
}

using KeyFilter = WindowTest;

TEST_F(KeyFilter, HexFieldsTakeHexDigitsAndControlKeysOnly) {
    for (QLineEdit *e : {form->editRunAt, form->editGoTo, form->editMemSize, form->editPC,
                         form->editStack, form->Edit2, form->editMemWatch}) {
        SCOPED_TRACE(e->objectName().toStdString());
        type(e, QStringLiteral("g7x-cC zF.9"));
        EXPECT_EQ(e->text(), QStringLiteral("7cCF9"));
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClick(e, Qt::Key_Home);
        QTest::keyClick(e, Qt::Key_Delete);
        EXPECT_EQ(e->text(), QStringLiteral("cCF"));
        type(e, QStringLiteral("123456789a"));
        EXPECT_EQ(e->text(), QStringLiteral("12345678"));
    }
    // The decimal fields take anything, at any length.
    type(form->editExecBlockSize, QStringLiteral("g x-1234567890"));
    EXPECT_EQ(form->editExecBlockSize->text(), QStringLiteral("g x-1234567890"));
}

// A character typed with any modifier held (Meta, Super, AltGr, which comes
// as Ctrl+Alt) goes through the filter; the editing shortcuts still work.
TEST_F(KeyFilter, ModifiersLetNoCharacterPast) {
    const std::pair<Qt::KeyboardModifiers, const char *> held[] = {
        {Qt::MetaModifier, "Meta"},
        {Qt::ControlModifier | Qt::AltModifier, "AltGr"},
        {Qt::AltModifier, "Alt"},
        {Qt::ShiftModifier, "Shift"},
        {Qt::MetaModifier | Qt::ShiftModifier, "Meta+Shift"},
        {Qt::KeypadModifier, "keypad"}};
    QLineEdit *e = form->editRunAt;
    for (const auto &[modifiers, name] : held) {
        SCOPED_TRACE(name);
        e->clear();
        for (char c : {'7', 'c', 'g', 'x', '-'})
            QTest::keyClick(e, c, modifiers);
        const QString typed = e->text();
        EXPECT_TRUE(std::all_of(typed.begin(), typed.end(), [](QChar c) {
            return filterHexKey(c.unicode()) != 0;
        })) << typed.toStdString();
    }

    type(e, QStringLiteral("12"));
    QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier); // select all
    QTest::keyClicks(e, QStringLiteral("5"));
    EXPECT_EQ(e->text(), QStringLiteral("5"));
    QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier); // undo
    EXPECT_EQ(e->text(), QStringLiteral("12"));
    QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); // redo
    EXPECT_EQ(e->text(), QStringLiteral("5"));
}

TEST_F(KeyFilter, PastedTextIsNotFiltered) {
    QApplication::clipboard()->setText(QStringLiteral("x-1 "));
    if (QApplication::clipboard()->text() != QStringLiteral("x-1 "))
        GTEST_SKIP() << "no clipboard on this platform";
    form->editPC->clear();
    QTest::keyClick(form->editPC, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(form->editPC->text(), QStringLiteral("x-1 "));
}

} // namespace
