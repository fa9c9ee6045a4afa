// A real window, shown headless, with the message boxes recorded instead of shown.
#pragma once

#include "GridView.h"
#include "ListingModel.h"
#include "MemoryModel.h"
#include "frmMainU.h"
#include "platform.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>
#include <vector>

// Every test file that compares QStrings must see this, or the instantiations differ.
inline void PrintTo(const QString &s, std::ostream *os) {
    *os << '"' << s.toStdString() << '"';
}

// A control by its name.
template <typename Control>
requires std::is_base_of_v<QWidget, Control>
void PrintTo(Control *w, std::ostream *os) {
    *os << (w ? w->objectName().toStdString() : "(none)");
}

struct ShownBox {
    platform::Box kind;
    QString text;
    QString currentPc; // "Current PC" while the box is open: tells what was refreshed first
    bool operator==(const ShownBox &) const = default;
};

inline void PrintTo(const ShownBox &b, std::ostream *os) {
    *os << (b.kind == platform::Box::Error ? "Error[" : "Plain[") << b.text.toStdString() << "]";
}

inline ShownBox errorBox(const char *text) {
    return {platform::Box::Error, QString::fromUtf8(text), {}};
}
inline ShownBox plainBox(const char *text) {
    return {platform::Box::Plain, QString::fromUtf8(text), {}};
}
// A box as shown while "Current PC" read `pc`.
inline ShownBox withPc(ShownBox box, const char *pc) {
    box.currentPc = QString::fromLatin1(pc);
    return box;
}

// Objdump's layout of an instruction line, from "c: 00002683 lw a3,0(zero)"; any
// other line is kept as written. The section heading comes first.
inline QString textSection(std::initializer_list<const char *> lines) {
    static const QRegularExpression insn(
        QStringLiteral("^([0-9a-f]+): ([0-9a-f]{8}) (\\S+) ?(.*)$"));
    QString text = QStringLiteral("prog.elf:     file format elf32-littleriscv\n\n"
                                  "Disassembly of section .text:\n");
    for (const char *line : lines) {
        const QRegularExpressionMatch m = insn.match(QString::fromUtf8(line));
        if (m.hasMatch())
            text += QStringLiteral("%1:\t%2          \t%3\t%4\n")
                        .arg(m.captured(1), 4)
                        .arg(m.captured(2), m.captured(3), m.captured(4));
        else
            text += QString::fromUtf8(line) + QLatin1Char('\n');
    }
    return text;
}

// Three results, then a load from the text segment, which faults.
inline QString arithmetic() {
    return textSection({"0: 00500513 addi a0,zero,5", "4: 00750593 addi a1,a0,7",
                        "8: 00b50633 add a2,a0,a1", "c: 00002683 lw a3,0(zero)"});
}

// a0 counts up forever.
inline QString endlessLoop() {
    return textSection({"0: 00150513 addi a0,a0,1", "4: ffdff06f jal zero,0"});
}

// Ball to 10,20 by a halfword flag at 0x1c, then to -10,20 by a byte flag at 0x28.
inline QString videoProgram() {
    return textSection(
        {"0: 000022b7 lui t0,0x2", "4: b0028293 addi t0,t0,-1280", "8: 00a00313 addi t1,zero,10",
         "c: 00629123 sh t1,2(t0)", "10: 01400313 addi t1,zero,20", "14: 00629223 sh t1,4(t0)",
         "18: 00100313 addi t1,zero,1", "1c: 00629023 sh t1,0(t0)", "20: ff600313 addi t1,zero,-10",
         "24: 00629123 sh t1,2(t0)", "28: 00628023 sb t1,0(t0)"});
}

// a0 and a1 count up forever, one each per pass.
inline QString countingLoop() {
    return textSection({"00000000 <loop>:", "0: 00150513 addi a0,a0,1", "4: 00158593 addi a1,a1,1",
                        "8: ff9ff06f jal zero,0"});
}

// The listing row of an address, or -1.
inline int rowOf(const TfrmMain &form, uint32_t address) {
    for (int row = 0; row < form.listingRows->rowCount(); ++row)
        if (form.listingRows->tag(row) == qint64(address)) return row;
    return -1;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setBoxRecorder([this](platform::Box kind, const QString &text) {
            boxes.push_back({kind, text, form ? form->editCurPC->text() : QString()});
        });
        form = std::make_unique<TfrmMain>();
        frmMain = form.get();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    void TearDown() override {
        frmMain = nullptr;
        form.reset();
        platform::setBoxRecorder({});
    }

    void click(QPushButton *button) { QTest::mouseClick(button, Qt::LeftButton); }

    // As a user's: press, release, then the second press that the window
    // system reports as a double click, and its release.
    static void doubleClick(QWidget *widget, QPoint at) {
        QTest::mouseClick(widget, Qt::LeftButton, {}, at);
        QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
        QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
    }

    void type(QLineEdit *edit, const QString &text) {
        edit->clear();
        QTest::keyClicks(edit, text);
    }

    void load(const QString &listing, const char *memSize = "2000") {
        form->SourceContent->setPlainText(listing);
        type(form->editMemSize, QString::fromLatin1(memSize));
        click(form->btnLoadAsm);
    }

    void steps(int count) {
        for (int i = 0; i < count; ++i)
            click(form->btnStep);
    }

    // Keys reach the form's shortcuts only while its window is active.
    void activate() {
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    // A key pressed where the focus is.
    void press(QKeyCombination key) {
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : form.get(), key.key(), key.keyboardModifiers());
    }
    bool runEnds() {
        return QTest::qWaitFor([this] { return form->runState == TfrmMain::Idle; }, 5000);
    }

    // The boxes shown since the last call, "Current PC" left out unless asked for.
    std::vector<ShownBox> takeBoxes(bool withPc = false) {
        std::vector<ShownBox> shown;
        shown.swap(boxes);
        if (!withPc)
            for (ShownBox &b : shown)
                b.currentPc.clear();
        return shown;
    }

    QString cell(const GridView *grid, int row, int column = 0) const {
        return grid->model()->index(row, column).data().toString();
    }
    QString reg(int i) const { return cell(form->RegDump, i, 1); }
    // The value column, x0 to x31.
    QStringList registers() const {
        QStringList values;
        for (int i = 0; i < 32; ++i)
            values << reg(i);
        return values;
    }
    // All zero but the stack pointer.
    static QStringList afterReset(const char *sp) {
        QStringList values(32, QStringLiteral("00000000"));
        values[2] = QLatin1String(sp);
        return values;
    }
    QString memoryRow(int row) const { return cell(form->DebMemory, row); }
    int selectedRow(const GridView *grid) const {
        const QModelIndexList rows = grid->selectionModel()->selectedRows();
        return rows.size() == 1 ? rows.front().row() : -1;
    }
    QStringList logLines() const {
        return form->memoOutput->toPlainText().split(QLatin1Char('\n'));
    }
    std::vector<bool> enabledButtons() const {
        std::vector<bool> on;
        for (const QPushButton *b : {form->btnRun, form->btnStop, form->btnStep, form->btnReset,
                                     form->btnRunAt, form->btnGoTo, form->btnLoadAsm})
            on.push_back(b->isEnabled());
        return on;
    }

    // Run, Stop, Step, Reset, Run at, Go To, Load ASM.
    const std::vector<bool> idleSet{true, false, true, true, true, true, true};
    const std::vector<bool> runningSet{false, true, false, false, false, false, false};

    std::unique_ptr<TfrmMain> form;
    std::vector<ShownBox> boxes;
};
