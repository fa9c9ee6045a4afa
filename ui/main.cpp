// The program's entry: one application, one window, its message loop.
#include "frmMainU.h"
#include "platform.h"

#include <QApplication>

#include <memory>

int main(int argc, char *argv[]) {
    // The program reads no command line: Qt sees the program's name only.
    int qtArgc = argc > 0 ? 1 : 0;
    char *qtArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    QApplication application(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("Simple Tarnwick"));

    // A top-level window has its own task bar button. An error while the
    // window is built (its start-up load) is shown, and it never opens.
    platform::guarded([] {
        frmMain = new TfrmMain;
        const std::unique_ptr<TfrmMain> owner(frmMain); // until the message loop ends
        frmMain->show();
        QApplication::exec();
    });
    frmMain = nullptr;
    return 0;
}
