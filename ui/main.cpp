// The program's entry: one application, one window, its message loop.
#include "Version.h"
#include "frmMainU.h"
#include "platform.h"

#include <QApplication>
#include <QIcon>
#include <QProcessEnvironment>
#include <QStringList>

#include <cstdio>
#include <memory>

namespace {

const char usage[] = "Usage: tarnwick [--] [FILE]\n"
                     "Opens the simulator's window with FILE (an objdump -d listing, a RISC-V ELF\n"
                     "executable, or assembly source .s/.asm) loaded, or the built-in sample.\n"
                     "  -h, --help     show this help and exit\n"
                     "  --version      show the version and exit\n"
                     "  --             end of options: FILE may start with '-'\n";

} // namespace

int main(int argc, char *argv[]) {
    // Our own arguments only: Qt's (-platform, -style ...) would let the
    // command line change how the window is made.
    QStringList files;
    bool optionsEnded = false; // by "--": every argument after it is a file
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (optionsEnded) {
            files << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (arg == QLatin1String("--version")) {
            std::printf("tarnwick (%s) %s\n", TARNWICK_NAME, TARNWICK_VERSION);
            return 0;
        }
        if (arg.startsWith(u'-') && arg != QLatin1String("-")) {
            std::fprintf(stderr, "tarnwick: unknown option '%s'\nTry 'tarnwick --help'.\n",
                         argv[i]);
            return 2;
        }
        files << arg;
    }
    if (files.size() > 1) {
        std::fprintf(stderr, "tarnwick: at most one file may be given\nTry 'tarnwick --help'.\n");
        return 2;
    }

    // Qt would abort without a display, with advice that does not help.
    const QString missing = platform::missingDisplay(QProcessEnvironment::systemEnvironment());
    if (!missing.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(missing));
        return 1;
    }

    // Qt sees the program's name only: the arguments above are all there are.
    int qtArgc = argc > 0 ? 1 : 0;
    char *qtArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    QApplication application(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("Simple Tarnwick"));
    QApplication::setOrganizationName(
        QStringLiteral("SimpleTarnwick")); // where recent files are kept
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/tarnwick.png")));

    // A top-level window has its own task bar button. An error while the
    // window is built (its start-up load) is shown, and it never opens.
    platform::guarded([&files] {
        frmMain = new TfrmMain;
        const std::unique_ptr<TfrmMain> owner(frmMain); // until the message loop ends
        frmMain->show();
        // A file given opens in place of the sample; one that fails to open
        // leaves the sample loaded and says why.
        if (!files.isEmpty()) frmMain->openFileAction(files.front());
        QApplication::exec();
    });
    frmMain = nullptr;
    return 0;
}
