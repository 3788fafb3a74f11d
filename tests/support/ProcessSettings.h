// The test mains' settings folder: settings of this process only. CTest runs the cases of one
// executable as processes side by side, and a setting one case changes must not reach another
// through a shared file. Header-only; called once on the main thread before the tests run.
#pragma once

#include <QDir>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <cstdlib>

namespace pravon::test {

// Points the user-scope settings (native and INI) at a fresh folder of this process. The folder
// goes at exit, after the settings objects made during the tests (destroyed before this handler
// runs, since it is registered first) have written to it.
inline void useSettingsOfThisProcess() {
    QTemporaryDir settingsFolder;
    settingsFolder.setAutoRemove(false);
    static QString settingsPath;
    settingsPath = settingsFolder.path();
    std::atexit([] { QDir(settingsPath).removeRecursively(); });
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsPath);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsPath);
}

} // namespace pravon::test
