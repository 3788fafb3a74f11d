// The desktop work of the utility launcher: choosing the application for a URL scheme and opening
// a URL with a given application. An application is named by the file URL of its desktop file.
// Of several applications for a scheme, a preferred one is taken when it is among them, else the
// first whose program (the one its Exec line starts) lies on the same file system as "/" ("same
// volume": equal st_dev). The program, not the desktop file: a handler installed for one user has
// its desktop file in the home folder, which may be a file system of its own. Main thread only;
// the backends are not owned and outlive it.
#pragma once

#include "platform/desktop/IDesktopApplications.h"

#include <QUrl>
#include <optional>

namespace pravon {

class TVKLaunchUtilities {
public:
    explicit TVKLaunchUtilities(IDesktopApplications &applications) : applications_(applications) {}

    // The application that opens "<scheme>:///", preferring the desktop file at preferredPath.
    QUrl applicationToOpenScheme(const QString &scheme, const QString &preferredPath);
    QUrl applicationToOpenURL(const QUrl &url, const QString &prefferredPath);
    // Every application that can open the URL, the default one first; empty when none.
    QList<QUrl> applicationsToOpenURL(const QUrl &url);
    // The identity of the file system the file lies on (its st_dev, as text), or nothing.
    static std::optional<QString> volumeNameForPath(const QUrl &fileURL);
    // The file system of "/".
    static std::optional<QString> systemVolumeName();
    // Opens the URL with the application; `startedPid` gets the started process's id (0 when
    // not known).
    bool openURL(const QUrl &url, const QUrl &application, qint64 *startedPid = nullptr);

    IDesktopApplications &applications() const { return applications_; }

private:
    IDesktopApplications &applications_;
};

} // namespace pravon
