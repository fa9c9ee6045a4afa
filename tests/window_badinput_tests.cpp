// Bad input through the window: what the user is told, and that the window
// stays usable afterwards with nothing the user typed or pasted lost.
#include "HexText.h"
#include "ListingModel.h"
#include "window_harness.h"

#include <QClipboard>
#include <QGuiApplication>

#include <functional>

namespace {

class BadInput : public WindowTest {
protected:
    // Pasting goes through the clipboard and, unlike typing, is not filtered.
    void paste(QLineEdit *edit, const QString &text) {
        QGuiApplication::clipboard()->setText(text);
        edit->selectAll();
        edit->paste();
    }

    // Still usable: a good listing loads and steps in the idle control set.
    void expectUsable() {
        EXPECT_EQ(enabledButtons(), idleSet);
        EXPECT_EQ(form->runState, TfrmMain::Idle);
        const QString kept = form->SourceContent->toPlainText();
        load(arithmetic());
        steps(1);
        EXPECT_TRUE(takeBoxes().empty());
        EXPECT_EQ(reg(10), QStringLiteral("00000005"));
        form->SourceContent->setPlainText(kept);
    }

    // A listing loaded with a memory size: the boxes of the load and of the
    // first Step after it, and nothing typed lost.
    struct LoadCase {
        const char *name;
        QString listing;
        const char *memSize;
        std::vector<ShownBox> onLoad;
        bool loaded;
        std::vector<ShownBox> onStep; // the first Step after the load
    };
    void expectLoad(const LoadCase &c) {
        SCOPED_TRACE(c.name);
        load(c.listing, c.memSize);
        const QString shown = form->SourceContent->toPlainText();
        EXPECT_EQ(takeBoxes(), c.onLoad);
        EXPECT_EQ(form->programLoaded(), c.loaded);
        EXPECT_EQ(enabledButtons(), idleSet);
        click(form->btnStep);
        EXPECT_EQ(takeBoxes(), c.onStep);
        if (c.onStep.empty()) {
            EXPECT_EQ(reg(10), QStringLiteral("00000005"));
        }
        // The listing and the size typed are still there to correct.
        EXPECT_EQ(form->SourceContent->toPlainText(), shown);
        EXPECT_EQ(form->editMemSize->text(), QString::fromLatin1(c.memSize));
    }
};

QString binaryJunk() {
    QString text;
    for (int i = 0; i < 4096; ++i)
        text += QChar(char16_t((i * 7919 + 13) % 256 + 1)); // no NUL: a memo holds none
    return text;
}

QString millionLines() {
    QString text = QStringLiteral("Disassembly of section .text:\n");
    text.reserve(16 * 1000000);
    for (int i = 0; i < 500000; ++i)
        text += QStringLiteral("\n  4:\t00000013          \tnop\n");
    return text;
}

TEST_F(BadInput, ListingsAndMemorySizes) {
    const QString head = QStringLiteral("Disassembly of section .text:\n");
    QString crlf = arithmetic();
    crlf.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    QString tabMangled = arithmetic();
    tabMangled.replace(QLatin1String("\t"), QLatin1String("  \t \t"));

    const LoadCase cases[] = {
        {"memory size 0",
         arithmetic(),
         "0",
         {errorBox("Instruction at 00000000 lies outside memory (size 00000000)")},
         false,
         {errorBox("Program not loaded.")}},
        {"memory size 1",
         arithmetic(),
         "1",
         {errorBox("Instruction at 00000000 lies outside memory (size 00000001)")},
         true,
         {errorBox("Segmentation fault.")}},
        {"memory size 80000000",
         arithmetic(),
         "80000000",
         {errorBox("Cannot allocate memory of 80000000 bytes.")},
         false,
         {errorBox("Program not loaded.")}},
        {"memory size FFFFFFFF",
         arithmetic(),
         "FFFFFFFF",
         {errorBox("Cannot allocate memory of FFFFFFFF bytes.")},
         false,
         {errorBox("Program not loaded.")}},
        // Nothing loads, as without the heading, and a hint says so once.
        {"binary junk",
         binaryJunk(),
         "2000",
         {plainBox("No \"Disassembly of section .text:\" line: the program loaded is empty, "
                   "without an instruction. Give the output of objdump -d, or the program's ELF "
                   "file. The program loaded before is gone; for assembly source, press Ctrl+B "
                   "to assemble and load it.")},
         true,
         {errorBox("Segmentation fault.")}},
        {"CRLF line ends", crlf, "2000", {}, true, {}},
        {"tab-mangled", tabMangled, "2000", {}, true, {}},
        {"address of 9 digits",
         head + "123456789:\t00000013\tnop\n",
         "2000",
         {errorBox("Value overflow.")},
         true,
         {errorBox("Segmentation fault.")}},
        {"address of 10 digits",
         head + "1000000000:\t00000013\tnop\n",
         "2000",
         {errorBox("Value overflow.")},
         true,
         {errorBox("Segmentation fault.")}},
        {"address of 17 digits",
         head + "00000000000000004:\t00000013\tnop\n",
         "2000",
         {errorBox("Value overflow.")},
         true,
         {errorBox("Segmentation fault.")}},
        {"instruction beyond memory",
         head + "fffffffc:\t00000013\tnop\n",
         "2000",
         {errorBox("Instruction at FFFFFFFC lies outside memory (size 00002000)")},
         true,
         {errorBox("Segmentation fault.")}},
    };
    for (const LoadCase &c : cases) {
        expectLoad(c);
        expectUsable();
    }
}

// The largest memory the field allows: loads, steps and is watched.
TEST_F(BadInput, LargestMemory) {
    expectLoad({"memory size 7FFFFFFF", arithmetic(), "7FFFFFFF", {}, true, {}});
    EXPECT_EQ(form->DebMemory->model()->rowCount(), 0x8000000);
    EXPECT_EQ(memoryRow(0x7FFFFFF).left(10), QStringLiteral("7FFFFFF0: "));
    expectUsable();
}

TEST_F(BadInput, MillionLineListing) {
    expectLoad({"one million lines",
                millionLines(),
                "2000",
                {},
                true,
                {plainBox("Illegal instruction at PC 0 (00000000)")}});
    // Every line below the section heading is a row.
    EXPECT_EQ(form->listingRows->rowCount(), 1000000);
    expectUsable();
}

// Each hex field reads a pasted non-hex digit pair as byte 00.
TEST_F(BadInput, NonHexTextPastedIntoHexFields) {
    struct Case {
        const char *name;
        QLineEdit *field;
        std::function<void()> use; // the action that reads the field, then checks
    };
    const Case cases[] = {
        {"Memory size", form->editMemSize,
         [&] {
             form->SourceContent->setPlainText(arithmetic());
             click(form->btnLoadAsm);
             EXPECT_EQ(takeBoxes(),
                       std::vector{errorBox("Instruction at 00000000 lies outside memory "
                                            "(size 00000000)")});
         }},
        {"Initial PC", form->editPC,
         [&] {
             load(arithmetic());
             EXPECT_EQ(form->cpu.pc, 0u);
         }},
        {"Initial stack ptr", form->editStack,
         [&] {
             load(arithmetic());
             EXPECT_EQ(reg(2), QStringLiteral("00000000"));
         }},
        {"Run at", form->editRunAt,
         [&] {
             load(arithmetic());
             steps(1);
             click(form->btnRunAt); // to address 0, which this run never reaches
             form->TimerStepTimer(form->TimerStep);
             EXPECT_EQ(takeBoxes(), std::vector{plainBox("Access to .text segment")});
             EXPECT_EQ(form->cpu.pc, 0xCu);
         }},
        {"Go To", form->editGoTo,
         [&] {
             load(arithmetic());
             steps(2);
             click(form->btnGoTo);
             EXPECT_EQ(form->cpu.pc, 0u);
         }},
        {"Memory watch", form->editMemWatch,
         [&] {
             load(arithmetic());
             form->DebMemory->setTopRow(100);
             click(form->btnRun);
             EXPECT_EQ(form->DebMemory->TopRow(), 0);
             form->TimerStepTimer(form->TimerStep); // the run faults and ends
             EXPECT_EQ(takeBoxes(), std::vector{plainBox("Access to .text segment")});
         }},
        {"Video controller", form->Edit2, [&] { load(arithmetic()); }},
    };
    const QString pasted[] = {QStringLiteral("+4"), QStringLiteral("zz"),
                              QStringLiteral("\u00e9\u00e9")};
    for (const Case &c : cases) {
        for (const QString &text : pasted) {
            SCOPED_TRACE(std::string(c.name) + " " + text.toStdString());
            const QString before = c.field->text();
            paste(c.field, text);
            ASSERT_EQ(c.field->text(), text);
            c.use();
            EXPECT_EQ(c.field->text(), text);
            EXPECT_EQ(enabledButtons(), idleSet);
            c.field->setText(before);
            expectUsable();
        }
    }
    // The fields take 8 characters, pasted or typed: a longer paste is cut.
    paste(form->editGoTo, QStringLiteral("0123456789"));
    EXPECT_EQ(form->editGoTo->text(), QStringLiteral("01234567"));
}

// The two decimal fields with junk, empty, out-of-range and negative text.
TEST_F(BadInput, DecimalFields) {
    load(endlessLoop());
    const struct {
        const char *text;
        const char *blockSizeMessage; // none: the run goes on, executing nothing
    } cases[] = {
        {"junk", "'junk' is not a valid integer value"},
        {"", "'' is not a valid integer value"},
        {"99999999999", "'99999999999' is not a valid integer value"},
        {"2147483648", "'2147483648' is not a valid integer value"},
        {"-5", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromLatin1(c.text);
        const uint32_t pc = form->cpu.pc;

        // Read at every tick: the run ends with the error as a plain message.
        paste(form->editExecBlockSize, text);
        click(form->btnRun);
        form->TimerStepTimer(form->TimerStep);
        if (c.blockSizeMessage) {
            EXPECT_EQ(takeBoxes(), std::vector{plainBox(c.blockSizeMessage)});
        } else {
            EXPECT_TRUE(takeBoxes().empty());
            EXPECT_EQ(enabledButtons(), runningSet);
            click(form->btnStop);
            form->TimerStepTimer(form->TimerStep);
        }
        EXPECT_EQ(form->cpu.pc, pc);
        EXPECT_EQ(enabledButtons(), idleSet);
        EXPECT_EQ(form->editExecBlockSize->text(), text);
        form->editExecBlockSize->setText(QStringLiteral("750"));

        // Read when the run starts: no run then.
        paste(form->editExecBlockInterval, text);
        click(form->btnRun);
        EXPECT_EQ(takeBoxes().size(), 1u);
        EXPECT_EQ(enabledButtons(), idleSet);
        EXPECT_FALSE(form->TimerStep->isActive());
        EXPECT_EQ(form->editExecBlockInterval->text(), text);
        form->editExecBlockInterval->setText(QStringLiteral("20"));
    }
    expectUsable();
}

// Clicks at any moment of a run, the real timer driving it: each either acts
// or meets a disabled button, and the run ends in a consistent idle window.
TEST_F(BadInput, StopStepAndResetHammeredDuringARun) {
    load(endlessLoop());
    type(form->editExecBlockSize, QStringLiteral("1000"));
    type(form->editExecBlockInterval, QStringLiteral("0"));
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        click(form->btnRun);
        for (int i = 0; i < 10; ++i) {
            for (QPushButton *b : {form->btnStep, form->btnReset, form->btnStop, form->btnRun})
                click(b);
            QTest::qWait(1);
        }
        click(form->btnStop);
        ASSERT_TRUE(runEnds());
        EXPECT_TRUE(takeBoxes().empty());
        EXPECT_EQ(enabledButtons(), idleSet);
        EXPECT_FALSE(form->TimerStep->isActive());
        // The views show the core's state as it is now.
        EXPECT_EQ(reg(10), ConvertToString(int32_t(form->cpu.getRegister(10))));
        EXPECT_EQ(form->editCurPC->text(), ConvertToString(int32_t(form->cpu.pc)));
    }
    expectUsable();
}

} // namespace
