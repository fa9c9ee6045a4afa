// The ways a file comes into the window without a menu: Ctrl+O, the source
// memo's context menu (Open, Open Recent, Reload, Assemble and load), a file
// dropped anywhere on the window, and the command line (main.cpp).
#include "frmMainU.h"

#include "platform.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>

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
    menu->addSeparator();
    QAction *assemble =
        menu->addAction(QStringLiteral("Assemble and load"), this, &TfrmMain::assembleAction);
    assemble->setShortcut(assembleKey);
    // Loading replaces the program: never while one runs, as "Load ASM".
    for (QAction *a : {open, reload, assemble})
        a->setEnabled(a->isEnabled() && btnLoadAsm->isEnabled());
    recent->setEnabled(recent->isEnabled() && btnLoadAsm->isEnabled());
    return menu;
}

// Each gesture works exactly when "Load ASM" does, and shows what fails in
// the error box.
void TfrmMain::openFileAction(const QString &path) {
    if (!btnLoadAsm->isEnabled()) return;
    platform::guarded([&] { openFile(path); });
}

void TfrmMain::openFileDialog() {
    if (!btnLoadAsm->isEnabled()) return;
    const QString start = currentFile.isEmpty() ? QString() : QFileInfo(currentFile).absolutePath();
    const QString path = platform::chooseFileToOpen(this, start);
    if (!path.isEmpty()) openFileAction(path);
}

void TfrmMain::reloadAction() {
    if (!btnLoadAsm->isEnabled()) return;
    platform::guarded([this] { reloadFile(); });
}

void TfrmMain::assembleAction() {
    if (!btnLoadAsm->isEnabled()) return;
    platform::guarded([this] { assembleAndLoad(); });
}
