// Files in the window: an ELF with its data, a listing, bad files, and the
// gestures that bring them in (Ctrl+O, the source memo's menu, Reload, a drop);
// the source memo as an editor of assembly source.
#include "window_harness.h"

#include "ErrorList.h"
#include "HexText.h"
#include "ListingModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QUrl>

namespace {

const QString dataElf = QStringLiteral(TARNWICK_TEST_DATA "/elf/data.elf");

class Files : public WindowTest {
protected:
    QTemporaryDir dir;

    QString write(const char *name, const QByteArray &bytes) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    uint32_t word(uint32_t address) const {
        uint32_t w = 0;
        for (int i = 3; i >= 0; --i)
            w = w << 8 | uint8_t(form->memory[address + uint32_t(i)]);
        return w;
    }
    QStringList menuTexts(QMenu *menu) {
        QStringList texts;
        for (QAction *a : menu->actions())
            texts << a->text();
        return texts;
    }
};

TEST_F(Files, AnElfLoadsWithItsDataAndItsListingInTheMemo) {
    type(form->editMemSize, QStringLiteral("20000"));
    form->openFile(dataElf);
    EXPECT_TRUE(takeBoxes().empty());
    // The memo holds what objdump -d prints for the file.
    QFile dis(QStringLiteral(TARNWICK_TEST_DATA "/elf/data.dis"));
    ASSERT_TRUE(dis.open(QIODevice::ReadOnly));
    QString expected = QString::fromUtf8(dis.readAll());
    EXPECT_EQ(form->SourceContent->toPlainText().section(u'\n', 3, 8),
              expected.section(u'\n', 3, 8));
    EXPECT_EQ(form->editPC->text(), QStringLiteral("00010154"));
    EXPECT_EQ(form->editTextStart->text(), QStringLiteral("00010094"));
    EXPECT_EQ(form->editTextEnd->text(), QStringLiteral("00010200"));
    EXPECT_EQ(word(0x11240), 2u); // primes[0], from .data
    EXPECT_EQ(form->cpu.pc, 0x10154u);
    // It runs: main's loop reads the data.
    form->editExecBlockSize->setText(QStringLiteral("1000"));
    form->editRunAt->setText(QStringLiteral("10164")); // after main returns to _start
    click(form->btnRunAt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->runState == TfrmMain::Idle; }, 5000));
    EXPECT_TRUE(takeBoxes().empty());
    EXPECT_EQ(reg(10), QStringLiteral("00000062")); // 98
}

// Left at the default memory size, an ELF file gets the memory it needs and
// its stack at the top; the log says so once, and Reset keeps that stack
// until a stack pointer is typed.
TEST_F(Files, AnElfGetsTheMemoryItNeedsWhileTheSizeIsAtItsDefault) {
    const qsizetype lines = logLines().size();
    form->openFile(dataElf);
    EXPECT_TRUE(takeBoxes().empty());
    EXPECT_EQ(form->memorySize, 0x22000); // 11680 rounded up to a page, and 64 KiB
    EXPECT_EQ(reg(2), QStringLiteral("00022000"));
    EXPECT_EQ(form->editMemSize->text(), QStringLiteral("2000"));
    ASSERT_EQ(logLines().size(), lines + 1);
    EXPECT_TRUE(logLines().back().endsWith(QStringLiteral(
        " - Load - memory size 00022000 chosen for its sections and 64 KiB of stack, sp 00022000")))
        << logLines().back().toStdString();

    form->editExecBlockSize->setText(QStringLiteral("1000"));
    form->editRunAt->setText(QStringLiteral("10164"));
    click(form->btnRunAt);
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(reg(10), QStringLiteral("00000062"));
    click(form->btnReset);
    EXPECT_EQ(reg(2), QStringLiteral("00022000"));
    EXPECT_EQ(logLines().size(), lines + 1); // once per load
    type(form->editStack, QStringLiteral("20000"));
    click(form->btnReset);
    EXPECT_EQ(reg(2), QStringLiteral("00020000"));

    // A listing chooses nothing: the fields' memory and stack again.
    type(form->editStack, QStringLiteral("1A40"));
    load(arithmetic());
    EXPECT_EQ(form->memorySize, 0x2000);
    EXPECT_EQ(reg(2), QStringLiteral("00001A40"));
    EXPECT_EQ(logLines().size(), lines + 1);
    EXPECT_TRUE(takeBoxes().empty());
}

TEST_F(Files, BadFilesAreRefusedAndTheProgramStays) {
    QByteArray rv64;
    QFile f(QStringLiteral(TARNWICK_TEST_DATA "/elf/rv64.elf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    rv64 = f.readAll();
    const struct {
        const char *name;
        QByteArray bytes;
        const char *message; // the end of the error box's text
    } cases[] = {
        {"empty.lst",
         {},
         "is empty: expected an objdump -d listing, a RISC-V ELF executable or "
         "assembly source."},
        {"junk.bin", QByteArray("\x01\x02\x00\x03", 4),
         "holds binary data: expected an objdump -d "
         "listing, a RISC-V ELF executable or "
         "assembly source."},
        {"rv64.elf", rv64, ""},
    };
    const QString before = form->SourceContent->toPlainText();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        form->openFileAction(write(c.name, c.bytes));
        const std::vector<ShownBox> shown = takeBoxes();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].kind, platform::Box::Error);
        EXPECT_TRUE(shown[0].text.startsWith(QString::fromLatin1(c.name)))
            << shown[0].text.toStdString();
        EXPECT_TRUE(shown[0].text.endsWith(QString::fromLatin1(c.message)));
        EXPECT_EQ(form->SourceContent->toPlainText(), before);
        EXPECT_TRUE(form->programLoaded());
    }
    // A device or a FIFO could give bytes forever: refused at once, before
    // a byte is read, and the window stays as it was.
    form->openFileAction(QStringLiteral("/dev/zero"));
    EXPECT_EQ(takeBoxes(), std::vector{errorBox(
                               "cannot read zero: not a regular file (a device, FIFO or socket may "
                               "never end): expected an objdump -d listing, a RISC-V ELF "
                               "executable or assembly source.")});
    EXPECT_EQ(form->SourceContent->toPlainText(), before);
    // An ELF that needs more memory than a "Memory size" typed says how much.
    type(form->editMemSize, QStringLiteral("1000"));
    form->openFileAction(dataElf);
    EXPECT_EQ(takeBoxes(),
              std::vector{errorBox("needs at least 00011680 bytes of memory: raise Memory size.")});
}

TEST_F(Files, AListingFileLoadsAsLoadAsmDoes) {
    form->openFile(write("prog.lst", arithmetic().toUtf8()));
    EXPECT_TRUE(takeBoxes().empty());
    EXPECT_EQ(form->SourceContent->toPlainText(), arithmetic());
    EXPECT_EQ(form->listingRows->rowCount(), 4);
    steps(1);
    EXPECT_EQ(reg(10), QStringLiteral("00000005"));
}

TEST_F(Files, KeysMenuRecentReloadAndDrop) {
    const QString first = write("first.lst", arithmetic().toUtf8());
    const QString second = write("second.lst", endlessLoop().toUtf8());
    platform::setFileChooser([&] { return first; });
    QTest::keyClick(form.get(), Qt::Key_O, Qt::ControlModifier);
    platform::setFileChooser({});
    EXPECT_EQ(form->SourceContent->toPlainText(), arithmetic());
    EXPECT_EQ(form->currentFile, first);

    // A drop anywhere on the window, the source memo included.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(second)});
    // As a real drag does: it enters, then drops.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form->SourceContent->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form->SourceContent->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(form->SourceContent->toPlainText(), endlessLoop());
    EXPECT_EQ(form->recentFiles.mid(0, 2), (QStringList{second, first}));

    // Reload reads the file again.
    write("second.lst", arithmetic().toUtf8());
    QTest::keyClick(form.get(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(form->SourceContent->toPlainText(), arithmetic());

    const std::unique_ptr<QMenu> menu(form->sourceMenu());
    const QStringList texts = menuTexts(menu.get());
    for (const char *entry : {"Open...", "Open Recent", "Reload", "Assemble and load"})
        EXPECT_TRUE(texts.contains(QString::fromLatin1(entry))) << entry;
    EXPECT_TRUE(takeBoxes().empty());
}

// Typed work is never lost without a question: every gesture that replaces
// the memo asks while it holds unsaved edits, and the title shows them.
class TypedWork : public Files {
protected:
    void SetUp() override {
        Files::SetUp();
        platform::setSaveQuestion([this](const QString &text) {
            questions << text;
            return answer;
        });
        platform::setSaveFileChooser([this] {
            ++saveDialogs;
            return saveAs;
        });
    }
    void TearDown() override {
        platform::setSaveQuestion({});
        platform::setSaveFileChooser({});
        Files::TearDown();
    }
    void typeAtEnd(const QString &text) {
        form->SourceContent->moveCursor(QTextCursor::End);
        QTest::keyClicks(form->SourceContent, text);
    }
    QByteArray read(const QString &path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }

    platform::SaveChoice answer = platform::SaveChoice::Cancel;
    QStringList questions;
    QString saveAs; // what the save dialog returns
    int saveDialogs = 0;
};

TEST_F(TypedWork, EveryGestureThatReplacesTheMemoAsksFirst) {
    const QString first = write("first.lst", arithmetic().toUtf8());
    const QString second = write("second.lst", endlessLoop().toUtf8());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Simple Tarnwick"));
    form->openFileAction(first);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Simple Tarnwick - first.lst"));
    typeAtEnd(QStringLiteral("# mine"));
    const QString typed = form->SourceContent->toPlainText();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Simple Tarnwick - first.lst*"));

    // Cancel: nothing happens, whichever gesture asked.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(second)});
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    const std::vector<std::pair<const char *, std::function<void()>>> gestures = {
        {"Ctrl+R", [&] { QTest::keyClick(form.get(), Qt::Key_R, Qt::ControlModifier); }},
        {"Ctrl+O",
         [&] {
             platform::setFileChooser([&] { return second; });
             QTest::keyClick(form.get(), Qt::Key_O, Qt::ControlModifier);
             platform::setFileChooser({});
         }},
        {"Open Recent", [&] { form->openFileAction(second); }},
        {"drop",
         [&] {
             QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton,
                                   Qt::NoModifier);
             QCoreApplication::sendEvent(form->SourceContent->viewport(), &enter);
             QCoreApplication::sendEvent(form->SourceContent->viewport(), &drop);
         }},
    };
    for (const auto &[name, gesture] : gestures) {
        SCOPED_TRACE(name);
        gesture();
        EXPECT_EQ(questions, QStringList{QStringLiteral(
                                 "The source memo has edits that are not saved to first.lst. Save "
                                 "them before it is replaced?")});
        questions.clear();
        EXPECT_EQ(form->SourceContent->toPlainText(), typed);
        EXPECT_EQ(form->currentFile, first);
    }

    // Discard: replaced as asked, the file untouched.
    answer = platform::SaveChoice::Discard;
    QTest::keyClick(form.get(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(form->SourceContent->toPlainText(), arithmetic());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Simple Tarnwick - first.lst"));
    EXPECT_EQ(read(first), arithmetic().toUtf8());

    // Save: written to its file first, then replaced.
    typeAtEnd(QStringLiteral("# mine"));
    answer = platform::SaveChoice::Save;
    form->openFileAction(second);
    EXPECT_EQ(read(first), typed.toUtf8());
    EXPECT_EQ(form->SourceContent->toPlainText(), endlessLoop());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Simple Tarnwick - second.lst"));
    EXPECT_EQ(saveDialogs, 0);
    EXPECT_TRUE(takeBoxes().empty());
}

TEST_F(TypedWork, SaveWritesItsFileAndSaveAsWhenTheMemoCameFromNone) {
    // The sample came from no file: Save asks where.
    typeAtEnd(QStringLiteral("# mine"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Simple Tarnwick*"));
    saveAs = dir.filePath(QStringLiteral("mine.lst"));
    QTest::keyClick(form.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saveDialogs, 1);
    EXPECT_EQ(read(saveAs), form->SourceContent->toPlainText().toUtf8());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Simple Tarnwick - mine.lst"));
    // From then on Save writes there, and Reload reads it.
    typeAtEnd(QStringLiteral(" again"));
    QTest::keyClick(form.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saveDialogs, 1);
    EXPECT_EQ(read(saveAs), form->SourceContent->toPlainText().toUtf8());
    EXPECT_EQ(form->currentFile, saveAs);

    // An ELF file's listing is never written over the ELF file.
    type(form->editMemSize, QStringLiteral("20000"));
    form->openFileAction(dataElf);
    typeAtEnd(QStringLiteral("# mine"));
    saveAs.clear(); // the dialog cancelled: nothing saved, nothing replaced
    answer = platform::SaveChoice::Save;
    const QString typed = form->SourceContent->toPlainText();
    form->openFileAction(write("other.lst", arithmetic().toUtf8()));
    EXPECT_EQ(saveDialogs, 2);
    EXPECT_EQ(form->SourceContent->toPlainText(), typed);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Simple Tarnwick - data.elf*"));
    EXPECT_EQ(questions, QStringList{QStringLiteral("The source memo has edits that are not "
                                                    "saved. Save them before it is replaced?")});
    EXPECT_TRUE(takeBoxes().empty());

    // The menu offers both, with their keys.
    const std::unique_ptr<QMenu> menu(form->sourceMenu());
    EXPECT_TRUE(menuTexts(menu.get()).contains(QStringLiteral("Save")));
    EXPECT_TRUE(menuTexts(menu.get()).contains(QStringLiteral("Save As...")));
}

TEST_F(TypedWork, ClosingTheWindowAsksToo) {
    typeAtEnd(QStringLiteral("# mine"));
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(questions.size(), 1);
    answer = platform::SaveChoice::Discard;
    EXPECT_TRUE(form->close());
}

TEST_F(Files, NothingOpensDuringARun) {
    load(endlessLoop());
    form->editExecBlockInterval->setText(QStringLiteral("1000"));
    click(form->btnRun);
    ASSERT_EQ(form->runState, TfrmMain::Running);
    form->openFileAction(write("other.lst", arithmetic().toUtf8()));
    QTest::keyClick(form.get(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(form->SourceContent->toPlainText(), endlessLoop());
    const std::unique_ptr<QMenu> menu(form->sourceMenu());
    for (QAction *a : menu->actions()) {
        if (a->text() == QLatin1String("Open...")) {
            EXPECT_FALSE(a->isEnabled());
        }
    }
    click(form->btnStop);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->runState == TfrmMain::Idle; }, 5000));
}

} // namespace

namespace {

// Ctrl+B on source typed into the memo: loaded with its data, the listing
// grid showing the disassembly, Initial PC at the entry.
TEST_F(Files, AssembleAndLoadTypedSource) {
    form->SourceContent->setPlainText(QStringLiteral(".data\n"
                                                     "val: .word 41\n"
                                                     ".text\n"
                                                     "main:\n"
                                                     "    la a0, val\n"
                                                     "    lw a1, 0(a0)\n"
                                                     "    addi a1, a1, 1\n"));
    QTest::keyClick(form.get(), Qt::Key_B, Qt::ControlModifier);
    EXPECT_TRUE(takeBoxes().empty());
    EXPECT_EQ(form->editPC->text(), QStringLiteral("00000000"));
    EXPECT_EQ(form->editTextEnd->text(), QStringLiteral("00000010"));
    EXPECT_EQ(cell(form->DebInsn, 1, 3), QStringLiteral("00000000 <main>:"));
    steps(4);
    EXPECT_EQ(reg(11), QStringLiteral("0000002A"));
}

// Every error in one box, nothing loaded, the cursor on the first error's line.
TEST_F(Files, AssemblyErrorsAreListedTogether) {
    const QString before = form->editTextEnd->text();
    form->SourceContent->setPlainText(QStringLiteral("nop\naddi a0, a0\nnop\nfoo x\n"));
    QTest::keyClick(form.get(), Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(takeBoxes(), std::vector{plainBox("Nothing was loaded: the source has 2 error(s).\n"
                                                "source.s:2: Error: illegal operands `addi a0,a0'\n"
                                                "source.s:4: Error: unrecognized opcode `foo x'")});
    EXPECT_EQ(form->SourceContent->textCursor().blockNumber(), 1);
    EXPECT_EQ(form->editTextEnd->text(), before);
}

} // namespace

namespace {

// Breakpoints belong to the program: a reload keeps them, another file
// clears them.
TEST_F(Files, BreakpointsSurviveAReloadButNotAnotherFile) {
    const QString first = write("first.lst", arithmetic().toUtf8());
    form->openFile(first);
    form->toggleBreakpoint(2); // the row of address 8
    ASSERT_TRUE(form->breakpoints.contains(8));
    form->reloadAction();
    EXPECT_TRUE(form->breakpoints.contains(8));
    form->openFile(write("second.lst", endlessLoop().toUtf8()));
    EXPECT_TRUE(form->breakpoints.empty());
    EXPECT_TRUE(takeBoxes().empty());
}

} // namespace

namespace {

// The source memo as an editor: the error list of a failed Ctrl+B, the look
// of assembly source beside a listing's, and Ctrl+F.
class Editor : public Files {
protected:
    int cursorLine() const { return form->SourceContent->textCursor().blockNumber() + 1; }
    QStringList errorRows() const {
        QStringList rows;
        for (int i = 0; i < form->errorList->list->count(); ++i)
            rows << form->errorList->list->item(i)->text();
        return rows;
    }
    // The part each character of `line` (1-based) is shown as, by its colour.
    QString partAt(int line, int column) const {
        const QTextBlock block = form->SourceContent->document()->findBlockByNumber(line - 1);
        const AsmHighlighter *h = form->SourceContent->highlighter;
        for (const QTextLayout::FormatRange &r : block.layout()->formats()) {
            if (column < r.start || column >= r.start + r.length) continue;
            static const char *const names[] = {"comment",  "label",  "directive", "mnemonic",
                                                "register", "number", "string"};
            for (int p = 0; p < AsmHighlighter::Parts; ++p)
                if (r.format == h->format(AsmHighlighter::Part(p))) return QLatin1String(names[p]);
        }
        return QStringLiteral("plain");
    }
};

// A failed Ctrl+B lists its errors beside the window; a click or Enter on
// one takes the memo's cursor to its line and the focus to the memo.
TEST_F(Editor, ErrorListTakesTheCursorToTheLine) {
    activate();
    form->SourceContent->setPlainText(
        QStringLiteral("nop\naddd a0, a0, a1\nnop\nnop\nadd a0, a0, r5\nj nowhere\n"));
    QTest::keyClick(form.get(), Qt::Key_B, Qt::ControlModifier);
    // The box still says it all; the list stays after it.
    ASSERT_EQ(takeBoxes().size(), 1u);
    ASSERT_NE(form->errorList, nullptr);
    EXPECT_TRUE(form->errorList->isVisible());
    const QStringList rows = {
        QStringLiteral("source.s:2: Error: unrecognized opcode `addd a0,a0,a1' (did you mean "
                       "`add`?)"),
        QStringLiteral("source.s:5: Error: illegal operands `add a0,a0,r5' (r5 is not a register: "
                       "x0..x31, or zero ra sp gp tp t0..t6 s0..s11 a0..a7 fp)"),
        QStringLiteral("source.s:6: Error: undefined reference to `nowhere'")};
    EXPECT_EQ(errorRows(), rows);
    EXPECT_EQ(form->errorList->summary->text(),
              QStringLiteral("3 error(s); click one, or Enter on it, to go to its line."));
    EXPECT_EQ(cursorLine(), 2); // the first, as before

    QListWidget *list = form->errorList->list;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(2)).center());
    EXPECT_EQ(cursorLine(), 6);
    EXPECT_EQ(form->SourceContent->textCursor().positionInBlock(), 0);

    list->setCurrentRow(1);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(cursorLine(), 5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->SourceContent->hasFocus(); }, 2000));

    // A later Ctrl+B that succeeds puts the list away; the next failure
    // shows it where the user left it.
    const QPoint movedTo = form->errorList->pos() + QPoint(37, 23);
    form->errorList->move(movedTo);
    form->SourceContent->setPlainText(QStringLiteral("nop\n"));
    QTest::keyClick(form.get(), Qt::Key_B, Qt::ControlModifier);
    EXPECT_TRUE(takeBoxes().empty());
    EXPECT_FALSE(form->errorList->isVisible());
    form->SourceContent->setPlainText(QStringLiteral("nop\nfoo\n"));
    QTest::keyClick(form.get(), Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(takeBoxes().size(), 1u);
    EXPECT_TRUE(form->errorList->isVisible());
    EXPECT_EQ(form->errorList->pos(), movedTo);
    EXPECT_EQ(errorRows(),
              QStringList{QStringLiteral("source.s:2: Error: unrecognized opcode `foo'")});
}

// .include in a file opened from another folder than the current one is
// found beside that file; an error in it is named as beside the source.
TEST_F(Editor, IncludeIsFoundBesideTheOpenedFile) {
    ASSERT_NE(QDir::currentPath(), dir.path());
    write("values.inc", ".equ ANSWER, 42\n");
    form->openFile(write("prog.s", ".include \"values.inc\"\nmain: li a0, ANSWER\n"));
    EXPECT_TRUE(takeBoxes().empty());
    steps(1);
    EXPECT_EQ(reg(10), QStringLiteral("0000002A"));

    write("bad.inc", "nop\naddi a0, a0, 5000\n");
    form->openFile(write("uses.s", "nop\n.include \"bad.inc\"\n"));
    ASSERT_NE(form->errorList, nullptr);
    EXPECT_EQ(errorRows(), QStringList{QStringLiteral(
                               "bad.inc:2: Error: illegal operands `addi a0,a0,5000' "
                               "(immediate 5000 is outside -2048..2047: use li and add)")});
    EXPECT_EQ(takeBoxes().size(), 1u);
    EXPECT_EQ(cursorLine(), 2); // the .include
}

// Assembly source in a fixed-pitch font, its parts in colour, line numbers
// beside it; a listing as the window's other text.
TEST_F(Editor, AssemblyIsHighlightedAndAListingIsNot) {
    SourceEditor *memo = form->SourceContent;
    const QFont listingFont = memo->font();
    EXPECT_FALSE(memo->assembly());
    EXPECT_EQ(memo->gutterWidth(), 0);
    EXPECT_EQ(memo->viewport()->geometry().left(), memo->contentsRect().left());

    form->openFile(write("parts.s", "main:  addi a0, zero, 0x10 # ten\n"
                                    "  .asciz \"a#b\" /* one\n"
                                    "two */ lw t1, 4(sp); ret\n"
                                    "1: j 1b\n"));
    EXPECT_TRUE(takeBoxes().empty());
    QCoreApplication::processEvents(); // the highlighter's first pass is queued
    EXPECT_TRUE(memo->assembly());
    EXPECT_TRUE(memo->font().fixedPitch() || QFontInfo(memo->font()).fixedPitch());
    EXPECT_GT(memo->gutterWidth(), 0);
    EXPECT_EQ(memo->viewport()->geometry().left(),
              memo->contentsRect().left() + memo->gutterWidth());
    const struct {
        int line, column;
        const char *part;
    } parts[] = {
        {1, 0, "label"},     {1, 4, "label"},     {1, 7, "mnemonic"},  {1, 12, "register"},
        {1, 16, "register"}, {1, 22, "number"},   {1, 27, "comment"},  {1, 11, "plain"},
        {2, 2, "directive"}, {2, 9, "string"},    {2, 11, "string"},   {2, 15, "comment"},
        {3, 3, "comment"},   {3, 7, "mnemonic"},  {3, 10, "register"}, {3, 14, "number"},
        {3, 16, "register"}, {3, 21, "mnemonic"}, {4, 0, "label"},     {4, 3, "mnemonic"},
        {4, 5, "number"},
    };
    for (const auto &p : parts)
        EXPECT_EQ(partAt(p.line, p.column), QLatin1String(p.part))
            << "line " << p.line << ", column " << p.column;

    form->openFile(write("prog.lst", arithmetic().toUtf8()));
    EXPECT_FALSE(memo->assembly());
    EXPECT_EQ(memo->font(), listingFont);
    EXPECT_EQ(memo->gutterWidth(), 0);
    EXPECT_EQ(partAt(1, 0), QStringLiteral("plain"));
}

// Ctrl+F opens the find bar; typing finds as it goes, Enter and F3 the next
// match, Shift+F3 the previous, past the end from the start; Esc closes.
TEST_F(Editor, FindMovesThroughTheMatches) {
    activate();
    SourceEditor *memo = form->SourceContent;
    memo->setPlainText(QStringLiteral("li a0, 1\nLOOP: addi a0, a0, 1\nj loop\n"));
    memo->setFocus();
    press(Qt::CTRL | Qt::Key_F);
    ASSERT_TRUE(memo->findBar->isVisible());
    ASSERT_TRUE(memo->findText->hasFocus());
    QTest::keyClicks(memo->findText, QStringLiteral("lo"));
    const auto at = [&] {
        const QTextCursor c = memo->textCursor();
        return std::pair(c.blockNumber() + 1, c.positionInBlock());
    };
    EXPECT_EQ(memo->textCursor().selectedText(), QStringLiteral("LO")); // any case
    EXPECT_EQ(at(), std::pair(2, 2));
    QTest::keyClick(memo->findText, Qt::Key_Return);
    EXPECT_EQ(at(), std::pair(3, 4));
    press(Qt::Key_F3);
    EXPECT_EQ(at(), std::pair(2, 2));
    EXPECT_EQ(memo->findStatus->text(), QStringLiteral("wrapped"));
    press(Qt::SHIFT | Qt::Key_F3);
    EXPECT_EQ(at(), std::pair(3, 4));

    QTest::keyClicks(memo->findText, QStringLiteral("x"));
    EXPECT_EQ(memo->findStatus->text(), QStringLiteral("not found"));
    EXPECT_EQ(at(), std::pair(3, 4)); // the cursor stays
    QTest::keyClick(memo->findText, Qt::Key_Escape);
    EXPECT_FALSE(memo->findBar->isVisible());
    EXPECT_TRUE(memo->hasFocus());

    // The memo's context menu opens the bar too.
    const std::unique_ptr<QMenu> menu(form->sourceMenu());
    for (QAction *a : menu->actions())
        if (a->text() == QLatin1String("Find...")) a->trigger();
    EXPECT_TRUE(memo->findBar->isVisible());
    EXPECT_TRUE(takeBoxes().empty());
}

} // namespace
