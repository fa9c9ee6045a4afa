// A debugger's habits: keys for the actions and the help window.
#include "HelpWindow.h"
#include "ListingModel.h"
#include "window_harness.h"

#include <QSignalSpy>

namespace {

// a0 and a1 count up forever, one each per pass.
QString countingLoop() {
    return textSection({"00000000 <loop>:", "0: 00150513 addi a0,a0,1", "4: 00158593 addi a1,a1,1",
                        "8: ff9ff06f jal zero,0"});
}

// The listing row of an address.
int rowOf(const TfrmMain &form, uint32_t address) {
    for (int row = 0; row < form.listingRows->rowCount(); ++row)
        if (form.listingRows->tag(row) == qint64(address)) return row;
    return -1;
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
    {&TfrmMain::btnRun, Qt::Key_F5, "Run until Stop, an error or a breakpoint (F5)"},
    {&TfrmMain::btnStop, Qt::SHIFT | Qt::Key_F5, "Stop the run after its current block (Shift+F5)"},
    {&TfrmMain::btnStep, Qt::Key_F10, "Step: execute one instruction (F10)"},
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
        EXPECT_TRUE(text.contains(key + QLatin1Char('\n') + tip.left(tip.lastIndexOf(" ("))));
    }
    for (const char *line :
         {"Ctrl+F10\nRun to cursor: run until the selected listing row, as Run at does",
          "F1\nKeys, gestures and about", "Tab, Shift+Tab", "Simple Tarnwick " PROJECT_VERSION,
          "Licence: MIT."}) {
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

} // namespace
