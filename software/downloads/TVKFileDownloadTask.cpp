/*
 * Picks the HTTP or FTP task by asking each class for its own scheme set, so a scheme added there
 * is routed here without a change. The two helpers at the end name a private download folder and
 * delete a partial file; the HTTP operation calls both.
 */
#include "software/downloads/TVKFileDownloadTask.h"

#include "devicekit/url/VKUUID.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserFolders.h"
#include "software/downloads/TVKFTPFileDownloadTask.h"
#include "software/downloads/TVKHTTPFileDownloadTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pravon {

QSet<QString> TVKFileDownloadTask::supportedURLSchemes() {
    return TVKHTTPFileDownloadTask::supportedURLSchemes() | TVKFTPFileDownloadTask::supportedURLSchemes();
}

std::unique_ptr<TVKFileDownloadTask> TVKFileDownloadTask::fileDownloadTaskWithSourceURL(
    const QUrl &url, const QUrl &destinationFolderURL, TVKFileDownloadTaskDelegate *delegate) {
    // QUrl keeps schemes in lower case while the task sets hold upper case: "https" must become
    // "HTTPS" to match.
    const QString scheme = url.scheme().toUpper();
    if (scheme.isEmpty())
        return nullptr;
    if (TVKHTTPFileDownloadTask::supportedURLSchemes().contains(scheme))
        return HTTPFileDownloadTaskWithSourceURL(url, destinationFolderURL, delegate);
    if (TVKFTPFileDownloadTask::supportedURLSchemes().contains(scheme))
        return FTPFileDownloadTaskWithSourceURL(url, destinationFolderURL, delegate);
    return nullptr;
}

std::unique_ptr<TVKFileDownloadTask> TVKFileDownloadTask::HTTPFileDownloadTaskWithSourceURL(
    const QUrl &url, const QUrl &destinationFolderURL, TVKFileDownloadTaskDelegate *delegate) {
    return std::make_unique<TVKHTTPFileDownloadTask>(url, destinationFolderURL, delegate);
}

std::unique_ptr<TVKFileDownloadTask> TVKFileDownloadTask::FTPFileDownloadTaskWithSourceURL(
    const QUrl &url, const QUrl &destinationFolderURL, TVKFileDownloadTaskDelegate *delegate) {
    return std::make_unique<TVKFTPFileDownloadTask>(url, destinationFolderURL, delegate);
}

QString TVKFileDownloadTask::freshTemporaryDownloadFolder() {
    const Result<QString> temporary = UserFolders::temporaryFolder();
    const QString base = temporary.ok() ? temporary.value() : QDir::tempPath();
    QString identifier = Bundle::mainBundle().bundleIdentifier();
    // The identifier must stay one visible path component: a slash would add levels, and a leading
    // dot would hide the folder or, as "..", climb out of the base.
    if (identifier.isEmpty() || identifier.contains(QLatin1Char('/')) || identifier.startsWith(QLatin1Char('.')))
        identifier = QCoreApplication::applicationName();
    if (identifier.isEmpty())
        identifier = QStringLiteral("downloads");
    const auto uuid = VKUUID::uniqueUUID();
    // Only the path is built; the caller creates the folder, as openDestination() does with
    // mkpath.
    return QDir(QDir(base).filePath(identifier)).filePath(uuid ? uuid->stringRepresentation() : QString());
}

bool TVKFileDownloadTask::removeFileIfPresent(const QString &path) {
    if (path.isEmpty())
        return true;
    const QFileInfo info(path);
    // exists() follows links, so a dangling link counts as missing; the isSymLink() test still
    // gets it removed.
    if (!info.exists() && !info.isSymLink())
        return true;
    // A link to a folder passes this test and only the link is deleted.
    if (info.isDir() && !info.isSymLink())
        return true; // a folder is never deleted here
    return QFile::remove(path);
}

} // namespace pravon
