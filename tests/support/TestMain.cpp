// Test entry for everything below the screens: the main thread is Qt's main thread, with a
// QCoreApplication, so run loops, queues and timers behave as in the program.
#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    // Settings of this process only: CTest runs the cases of one executable as processes side by
    // side, and a setting one case changes must not reach another through a shared file.
    // The folder goes at exit, after the settings objects made during the tests (destroyed
    // before this handler runs, since it is registered first) have written to it.
    QTemporaryDir settingsFolder;
    settingsFolder.setAutoRemove(false);
    static QString settingsPath;
    settingsPath = settingsFolder.path();
    std::atexit([] { QDir(settingsPath).removeRecursively(); });
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsPath);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsPath);
    return RUN_ALL_TESTS();
}
