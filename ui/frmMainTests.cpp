// Assignment tests from the window: "Run tests" (its key, the source memo's
// context menu) and a failed test loaded again to be stepped through.
#include "frmMainU.h"

#include "ConsoleWindow.h"
#include "Grader.h"
#include "HexText.h"
#include "TestFile.h"
#include "TestsWindow.h"
#include "platform.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

void TfrmMain::createTests() {
    actRunTests = new QAction(QStringLiteral("Run tests"), this);
    actRunTests->setShortcut(runTestsKey);
    actRunTests->setToolTip(
        QStringLiteral("Run tests: the test file beside the program's file (NAME.tests.toml), or "
                       "one you open, over the program; the results in the tests window"));
    addAction(actRunTests);
    keyActions.append(actRunTests);
    connect(actRunTests, &QAction::triggered, this,
            [this] { platform::guarded([this] { runTestsAction(); }); });
    console->addAction(actRunTests);
}

// The program as the window would load it: an ELF file from its file (the
// memo holds only its listing), else the source memo as it stands, edits
// included, as assembly when it was last assembled.
TestedProgram TfrmMain::testedProgram() const {
    TestedProgram p;
    const QString fileName = QFileInfo(currentFile).fileName();
    if (!currentFile.isEmpty() && memoFile.isEmpty()) {
        p.fromFile = true;
        p.path = QFile::encodeName(currentFile).toStdString();
        p.name = fileName.toStdString();
        return p;
    }
    p.name = !fileName.isEmpty() ? fileName.toStdString()
             : memoAssembled     ? std::string("source.s")
                                 : std::string("source memo");
    p.bytes = SourceContent->toPlainText().toUtf8();
    p.assembly = memoAssembled;
    return p;
}

void TfrmMain::runTestsAction() {
    if (!tests) {
        tests = new TestsWindow(this);
        tests->addAction(actRunTests);
        connect(tests, &TestsWindow::replayRequested, this,
                [this](int test) { platform::guarded([this, test] { replayTest(test); }); });
        connect(tests, &TestsWindow::finished, this, [this] { actRunTests->setEnabled(true); });
        tests->status->setToolTip(QStringLiteral("Run the tests again: %1")
                                      .arg(runTestsKey.toString(QKeySequence::NativeText)));
    }
    // One run at a time: the key and the menu entry are off meanwhile.
    if (tests->running()) return;

    QString path;
    if (!currentFile.isEmpty()) {
        const QString beside = QFile::decodeName(
            grading::testFileBeside(QFile::encodeName(currentFile).toStdString()).c_str());
        if (QFileInfo(beside).isFile()) path = beside;
    }
    if (path.isEmpty() && chosenFor == currentFile && QFileInfo(chosenTestFile).isFile())
        path = chosenTestFile;
    if (path.isEmpty()) {
        const QString start =
            currentFile.isEmpty() ? QString() : QFileInfo(currentFile).absolutePath();
        path = platform::chooseFileToOpen(this, start, QStringLiteral("Open a test file"),
                                          QStringLiteral("Test files (*.toml);;All files (*)"));
        if (path.isEmpty()) return;
        chosenTestFile = QFileInfo(path).absoluteFilePath();
        chosenFor = currentFile;
    }
    const grading::ReadResult read = grading::readTestFile(
        QFile::encodeName(path).toStdString(), QFileInfo(path).fileName().toStdString());
    if (!read.ok()) {
        QStringList lines;
        for (const grading::FileError &e : read.errors)
            lines << QString::fromStdString(e.text());
        showTestFileMistakes(lines);
        return;
    }
    tests->start(read.file, testedProgram());
    actRunTests->setEnabled(false);
    tests->open(*this);
}

// The load the test made, with the settings it had: the test file's memory
// size and the runner's stack and pc (the fields show them), its calls'
// convention; then its initial registers and its input, typed ahead.
void TfrmMain::replayTest(int index) {
    if (!btnLoadAsm->isEnabled()) return; // never while a run goes, as every load
    const grading::TestFile &file = tests->testFile();
    if (index < 0 || size_t(index) >= file.tests.size()) return;
    const grading::Test &test = file.tests[size_t(index)];
    const bool elf = !currentFile.isEmpty() && memoFile.isEmpty();
    if (elf && !keepTypedWork(QStringLiteral("it is replaced"))) return;

    editMemSize->setText(ConvertToString(file.memorySize.value_or(LoadSettings{}.memorySize)));
    editStack->setText(ConvertToString(int32_t(LoadSettings{}.stackPointer)));
    editPC->setText(ConvertToString(0));
    if (console->convention() != file.ecalls) console->useConvention(file.ecalls);
    if (elf)
        openFile(currentFile);
    else if (memoAssembled) {
        if (!assembleAndLoad()) return;
    } else
        btnLoadAsmClick(btnLoadAsm);

    grading::setInitialRegisters(*this, test);
    console->giveAhead(test.input);
    RefreshDebug();
}
