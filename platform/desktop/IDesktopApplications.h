// The desktop's applications as the utility launcher needs them: the applications that handle a
// URL scheme (x-scheme-handler/<scheme>), the user's default first, and starting one of them with
// a URL. The real backend reads the XDG folders (XdgDesktopApplications); tests use
// SimulatedDesktopApplications. Main thread only.
#pragma once

#include "platform/desktop/DesktopEntry.h"

#include <QString>
#include <QUrl>
#include <vector>

namespace pravon {

// One application: its desktop file and what it says.
struct DesktopApplication {
    QString desktopId;       // "com.example.app.desktop"
    QString desktopFilePath; // the file it was read from
    DesktopEntry entry;
    // The program its Exec line runs, as an absolute path (found through PATH), or empty. A line
    // that starts through env names the program after env's options and settings.
    QString executablePath;
    // The fixed arguments after that program, up to the first with a field code (an
    // interpreter's script): a process of the program counts as the application only when its
    // arguments begin with these.
    QStringList executableArguments;

    QUrl url() const { return QUrl::fromLocalFile(desktopFilePath); }
};

class IDesktopApplications {
public:
    virtual ~IDesktopApplications() = default;
    // The applications that open URLs of the scheme: the default one first, then the others in
    // the XDG order; none when nothing handles it.
    virtual std::vector<DesktopApplication> applicationsForScheme(const QString &scheme) = 0;
    // The application described by the desktop file at `path`, if it can be read.
    virtual Result<DesktopApplication> applicationAt(const QString &path) = 0;
    // Starts the application with the URL as its one argument (detached): the id of the process
    // started (0 when not known), or the error when it could not be started.
    virtual Result<qint64> openURLWithApplication(const QUrl &url, const DesktopApplication &application) = 0;
};

} // namespace pravon
