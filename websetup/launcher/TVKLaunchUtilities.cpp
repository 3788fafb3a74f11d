#include "websetup/launcher/TVKLaunchUtilities.h"

#include "base/logging/TVKLog.h"

#include <QFile>

#include <sys/stat.h>

namespace pravon {

namespace {

QString shown(const QUrl &url) {
    return url.isEmpty() ? QStringLiteral("nil") : url.toString();
}

} // namespace

QUrl TVKLaunchUtilities::applicationToOpenScheme(const QString &scheme, const QString &preferredPath) {
    QUrl url;
    url.setScheme(scheme);
    url.setHost(QString());
    url.setPath(QStringLiteral("/"));
    return applicationToOpenURL(url, preferredPath);
}

QUrl TVKLaunchUtilities::applicationToOpenURL(const QUrl &url, const QString &prefferredPath) {
    TVKLog(LogLevel::Debug, "Launch Apps - Find app to open URL: %@ prefferredPath: %@", shown(url),
           prefferredPath.isEmpty() ? QStringLiteral("nil") : prefferredPath);
    const std::vector<DesktopApplication> handlers = url.scheme().isEmpty()
                                                         ? std::vector<DesktopApplication>()
                                                         : applications_.applicationsForScheme(url.scheme());
    QList<QUrl> applications;
    for (const DesktopApplication &handler : handlers)
        applications << handler.url();
    if (applications.isEmpty()) {
        TVKLog(LogLevel::Debug, "Launch Apps - No applocations found to open URL");
        return {};
    }
    if (!prefferredPath.isEmpty()) {
        const QUrl preferred = QUrl::fromLocalFile(prefferredPath);
        if (applications.contains(preferred))
            return preferred;
    }
    const std::optional<QString> system = systemVolumeName();
    // The program each handler starts decides, wherever its desktop file lies.
    for (const DesktopApplication &handler : handlers) {
        if (system && !handler.executablePath.isEmpty() &&
            volumeNameForPath(QUrl::fromLocalFile(handler.executablePath)) == system) {
            TVKLog(LogLevel::Debug, "Launch Apps - The launch application: %@", handler.url().toString());
            return handler.url();
        }
    }
    TVKLog(LogLevel::Debug, "Launch Apps - The launch application: %@", QStringLiteral("nil"));
    return {};
}

QList<QUrl> TVKLaunchUtilities::applicationsToOpenURL(const QUrl &url) {
    QList<QUrl> found;
    if (url.scheme().isEmpty())
        return found;
    for (const DesktopApplication &application : applications_.applicationsForScheme(url.scheme()))
        found << application.url();
    return found;
}

std::optional<QString> TVKLaunchUtilities::volumeNameForPath(const QUrl &fileURL) {
    if (!fileURL.isLocalFile())
        return std::nullopt;
    struct stat info {};
    if (::stat(QFile::encodeName(fileURL.toLocalFile()).constData(), &info) != 0)
        return std::nullopt;
    return QString::number(quint64(info.st_dev));
}

std::optional<QString> TVKLaunchUtilities::systemVolumeName() {
    return volumeNameForPath(QUrl::fromLocalFile(QStringLiteral("/")));
}

bool TVKLaunchUtilities::openURL(const QUrl &url, const QUrl &application, qint64 *startedPid) {
    if (url.isEmpty() || application.isEmpty()) {
        TVKLog(LogLevel::Debug, "Launch Apps - Incorrect URLs: %@, %@", shown(url), shown(application));
        return false;
    }
    TVKLog(LogLevel::Debug, "Launch Apps - Opening URL: %@ with application: %@", url.toString(),
           application.toString());
    Result<DesktopApplication> found = applications_.applicationAt(application.toLocalFile());
    if (!found) {
        TVKLog(LogLevel::Debug, "Launch Apps - %@", found.error().toString());
        return false;
    }
    const Result<qint64> opened = applications_.openURLWithApplication(url, found.value());
    if (!opened) {
        TVKLog(LogLevel::Debug, "Launch Apps - %@", opened.error().toString());
        return false;
    }
    if (startedPid)
        *startedPid = opened.value();
    return true;
}

} // namespace pravon
