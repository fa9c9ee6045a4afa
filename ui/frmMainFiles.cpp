// The ways a file comes into the window without a menu: Ctrl+O, the source
// memo's context menu (Open, Open Recent, Reload, Save, Save As, Assemble and
// load), a file dropped anywhere on the window, and the command line
// (main.cpp); and the source memo saved. Whatever replaces the memo asks
// first when it holds unsaved edits.
#include "frmMainU.h"

#include "platform.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QShortcut>
#include <QTextDocument>

namespace {

// The first local file among dropped URLs, or empty.
QString droppedFile(const QMimeData *mime) {
    if (mime == nullptr || !mime->hasUrls()) return {};
    for (const QUrl &url : mime->urls())
        if (url.isLocalFile()) return url.toLocalFile();
    return {};
}

// Takes file drops for the window, also where a child (the source memo)
// would take them as text.
class FileDrops : public QObject {
public:
    explicit FileDrops(TfrmMain *owner) : QObject(owner), form(owner) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *drag = static_cast<QDragMoveEvent *>(event);
            if (droppedFile(drag->mimeData()).isEmpty()) return false;
            drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            const QString path = droppedFile(drop->mimeData());
            if (path.isEmpty()) return false;
            drop->acceptProposedAction();
            form->openFileAction(path);
            return true;
        }
        default: return false;
        }
    }

private:
    TfrmMain *form;
};

} // namespace

void TfrmMain::setUpFileGestures() {
    recentFiles = QSettings().value(QStringLiteral("recentFiles")).toStringList();

    const auto shortcut = [this](const QKeySequence &keys, void (TfrmMain::*action)()) {
        auto *s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, action);
    };
    shortcut(openKey, &TfrmMain::openFileDialog);
    shortcut(reloadKey, &TfrmMain::reloadAction);
    shortcut(assembleKey, &TfrmMain::assembleAction);

    actSave = keyAction(QStringLiteral("Save"), QKeySequence(QStringLiteral("Ctrl+S")),
                        "Save the source memo to its file; Save As when it came from none (the "
                        "sample, an ELF file's listing)");
    connect(actSave, &QAction::triggered, this, &TfrmMain::saveSource);
    actSaveAs =
        keyAction(QStringLiteral("Save As..."), QKeySequence(QStringLiteral("Ctrl+Shift+S")),
                  "Save the source memo to a file you choose");
    connect(actSaveAs, &QAction::triggered, this, &TfrmMain::saveSourceAs);
    connect(SourceContent->document(), &QTextDocument::modificationChanged, this,
            &TfrmMain::updateTitle);

    SourceContent->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(SourceContent, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu *menu = sourceMenu();
        menu->exec(SourceContent->viewport()->mapToGlobal(at));
        delete menu;
    });

    setAcceptDrops(true);
    auto *drops = new FileDrops(this);
    // Qt hands a drop to the memo or its viewport, whichever takes drops.
    for (QObject *target : {static_cast<QObject *>(this), static_cast<QObject *>(SourceContent),
                            static_cast<QObject *>(SourceContent->viewport())})
        target->installEventFilter(drops);
}

QMenu *TfrmMain::sourceMenu() {
    QMenu *menu = SourceContent->createStandardContextMenu();
    menu->addAction(QStringLiteral("Find..."), SourceContent, &SourceEditor::openFind)
        ->setShortcut(findKey);
    menu->addSeparator();
    QAction *open = menu->addAction(QStringLiteral("Open..."), this, &TfrmMain::openFileDialog);
    open->setShortcut(openKey);
    QMenu *recent = menu->addMenu(QStringLiteral("Open Recent"));
    for (const QString &path : recentFiles)
        recent->addAction(path, this, [this, path] { openFileAction(path); });
    recent->setEnabled(!recentFiles.isEmpty());
    QAction *reload = menu->addAction(QStringLiteral("Reload"), this, &TfrmMain::reloadAction);
    reload->setShortcut(reloadKey);
    reload->setEnabled(!currentFile.isEmpty());
    menu->addAction(actSave);
    menu->addAction(actSaveAs);
    menu->addSeparator();
    QAction *assemble =
        menu->addAction(QStringLiteral("Assemble and load"), this, &TfrmMain::assembleAction);
    assemble->setShortcut(assembleKey);
    menu->addAction(actRunTests);
    // Loading replaces the program: never while one runs, as "Load ASM".
    for (QAction *a : {open, reload, assemble})
        a->setEnabled(a->isEnabled() && btnLoadAsm->isEnabled());
    recent->setEnabled(recent->isEnabled() && btnLoadAsm->isEnabled());
    return menu;
}

// Each gesture works exactly when "Load ASM" does, and shows what fails in
// the error box.
void TfrmMain::openFileAction(const QString &path) {
    if (!btnLoadAsm->isEnabled() || !keepTypedWork(QStringLiteral("it is replaced"))) return;
    platform::guarded([&] { openFile(path); });
    updateTitle();
}

void TfrmMain::openFileDialog() {
    if (!btnLoadAsm->isEnabled()) return;
    const QString start = currentFile.isEmpty() ? QString() : QFileInfo(currentFile).absolutePath();
    const QString path = platform::chooseFileToOpen(this, start);
    if (!path.isEmpty()) openFileAction(path);
}

void TfrmMain::reloadAction() {
    if (!btnLoadAsm->isEnabled()) return;
    // Nothing to reload is said before anything is asked.
    if (!currentFile.isEmpty() && !keepTypedWork(QStringLiteral("it is replaced"))) return;
    platform::guarded([this] { reloadFile(); });
    updateTitle();
}

void TfrmMain::assembleAction() {
    if (!btnLoadAsm->isEnabled()) return;
    platform::guarded([this] { assembleAndLoad(); });
}

bool TfrmMain::keepTypedWork(const QString &before) {
    if (!SourceContent->document()->isModified()) return true;
    const QString what = memoFile.isEmpty()
                             ? QStringLiteral("The source memo has edits that are not saved.")
                             : QStringLiteral("The source memo has edits that are not saved to %1.")
                                   .arg(QFileInfo(memoFile).fileName());
    switch (platform::askToSave(this, what + QStringLiteral(" Save them before ") + before +
                                          QLatin1Char('?'))) {
    case platform::SaveChoice::Save: return saveSource();
    case platform::SaveChoice::Discard: return true;
    case platform::SaveChoice::Cancel: break;
    }
    return false;
}

bool TfrmMain::saveSource() {
    return memoFile.isEmpty() ? saveSourceAs() : writeSource(memoFile);
}

bool TfrmMain::saveSourceAs() {
    QString suggested = memoFile;
    if (suggested.isEmpty() && !currentFile.isEmpty())
        suggested = QFileInfo(currentFile).absolutePath();
    const QString path = platform::chooseFileToSave(this, suggested);
    return !path.isEmpty() && writeSource(path);
}

// The memo's text as it shows, in UTF-8; the file it came from is then the
// program's file, which Reload reads.
bool TfrmMain::writeSource(const QString &path) {
    QSaveFile file(path);
    const QByteArray bytes = SourceContent->toPlainText().toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        platform::showError(QStringLiteral("Cannot save %1: %2").arg(path, file.errorString()));
        return false;
    }
    memoFile = QFileInfo(path).absoluteFilePath();
    if (memoFile != currentFile) {
        currentFile = memoFile;
        rememberRecentFile(currentFile);
    }
    SourceContent->document()->setModified(false);
    updateTitle();
    return true;
}

void TfrmMain::updateTitle() {
    QString title = QStringLiteral("Simple Tarnwick");
    if (!currentFile.isEmpty()) title += QStringLiteral(" - ") + QFileInfo(currentFile).fileName();
    if (SourceContent->document()->isModified()) title += QLatin1Char('*');
    setWindowTitle(title);
}

void TfrmMain::closeEvent(QCloseEvent *event) {
    if (keepTypedWork(QStringLiteral("the window closes")))
        event->accept();
    else
        event->ignore();
}
