// The desktop's applications from the XDG folders: desktop files under the data folders'
// "applications" folders ($XDG_DATA_HOME, then $XDG_DATA_DIRS), the mimeapps.list files of the
// config folders and the data folders (desktop-specific ones first, as $XDG_CURRENT_DESKTOP
// names them), in the order the XDG MIME-applications rules give: the first installed default,
// then added associations, then every desktop file that lists the type. Each config folder and
// each applications folder is a level, most important first; a removed association hides an
// application on its own level and the less important ones only. Desktop-specific lists give
// default applications only (their added and removed associations are ignored).
// The folders are read afresh on each call (they may change while the program runs). Opening
// starts the application's Exec line as a detached process, the URL one argument, no shell.
// Main thread only; owns nothing.
#pragma once

#include "platform/desktop/IDesktopApplications.h"

namespace pravon {

class XdgDesktopApplications : public IDesktopApplications {
public:
    // The most desktop files looked at, and how deep the applications folders are searched.
    static constexpr int MaximumDesktopFiles = 10000;
    static constexpr int MaximumFolderDepth = 4;

    std::vector<DesktopApplication> applicationsForScheme(const QString &scheme) override;
    Result<DesktopApplication> applicationAt(const QString &path) override;
    Result<qint64> openURLWithApplication(const QUrl &url, const DesktopApplication &application) override;

    // The folders in the order they are read (for tests and logs).
    static QStringList applicationFolders();
    static QStringList mimeAppsListFiles();
};

} // namespace pravon
