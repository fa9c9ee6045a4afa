// One QApplication for all window tests, headless unless told otherwise.
#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char *argv[]) {
    // Test discovery runs this binary too, without the test's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    // Settings each test process keeps to itself: ctest runs the window
    // tests in parallel, and one's remembered choices must not reach another.
    const QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    QApplication::setApplicationName(QStringLiteral("Simple Tarnwick"));
    // Recent files go to a scratch place, never the user's settings.
    QStandardPaths::setTestModeEnabled(true);
    return RUN_ALL_TESTS();
}
