// One QApplication for all window tests, headless unless told otherwise.
#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

int main(int argc, char *argv[]) {
    // Test discovery runs this binary too, without the test's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Simple Tarnwick"));
    // Recent files go to a scratch place, never the user's settings.
    QStandardPaths::setTestModeEnabled(true);
    return RUN_ALL_TESTS();
}
