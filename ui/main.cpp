// The program's entry: one application, one window, its message loop.
#include "frmMainU.h"
#include "platform.h"

#include <QApplication>
#include <QProcessEnvironment>

#include <cstdio>
#include <memory>

int main(int argc, char *argv[]) {
    // Qt would abort without a display, with advice that does not help.
    const QString missing = platform::missingDisplay(QProcessEnvironment::systemEnvironment());
    if (!missing.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(missing));
        return 1;
    }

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
