// A download task moves one file from one source URL into a destination folder (or, without one,
// a fresh folder of its own in the temporary folder) and tells its delegate how it goes. It does
// nothing until start(); after cancel() it sends no further report. The two kinds are the HTTP and
// HTTPS task and the FTP task; fileDownloadTaskWithSourceURL() picks one by the URL's scheme.
//
// Errors: domain "com.qz.software_installation", code 9 (the transfer failed; the lower error
// under the underlying-error key) or 10 (the disk is full).
//
// Threads: created, started, cancelled and destroyed on one thread with a run loop (the main
// thread); its reports come on that thread. Owns its transfer; the delegate is not owned and must
// outlive the task or cancel it first (destroying a task cancels it).
#pragma once

#include "software/downloads/TVKFileDownloadTaskDelegate.h"

#include <QSet>
#include <QString>
#include <QUrl>
#include <memory>

namespace pravon {

class TVKFileDownloadTask {
public:
    static inline const QString ErrorDomain = QStringLiteral("com.qz.software_installation");
    enum ErrorCode { DownloadFailedError = 9, NotEnoughSpaceError = 10 };

    virtual ~TVKFileDownloadTask() = default;

    virtual void start() = 0;
    virtual void cancel() = 0;
    virtual QUrl URL() const = 0;
    // True once the file has arrived whole.
    virtual bool isCompletedSuccessfully() const = 0;

    // The upper-case schemes some task handles: the HTTP task's and the FTP task's.
    static QSet<QString> supportedURLSchemes();
    // The task for the URL's scheme (compared in upper case), not started; null for a scheme no
    // task handles or a URL without scheme.
    static std::unique_ptr<TVKFileDownloadTask> fileDownloadTaskWithSourceURL(const QUrl &url,
                                                                              const QUrl &destinationFolderURL,
                                                                              TVKFileDownloadTaskDelegate *delegate);
    static std::unique_ptr<TVKFileDownloadTask> HTTPFileDownloadTaskWithSourceURL(const QUrl &url,
                                                                                  const QUrl &destinationFolderURL,
                                                                                  TVKFileDownloadTaskDelegate *delegate);
    static std::unique_ptr<TVKFileDownloadTask> FTPFileDownloadTaskWithSourceURL(const QUrl &url,
                                                                                 const QUrl &destinationFolderURL,
                                                                                 TVKFileDownloadTaskDelegate *delegate);

    // The folder a task uses when it was given none: the temporary folder, the application's
    // identifier, then a fresh UUID, one path component each.
    static QString freshTemporaryDownloadFolder();
    // Deletes the file at `path` when it exists and is not a folder; false when that failed.
    static bool removeFileIfPresent(const QString &path);
};

} // namespace pravon
