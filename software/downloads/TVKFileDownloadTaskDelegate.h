// What a download task reports about its one source, in this order: the response, the running
// byte total, the destination file as soon as it exists, then either the finished file or the
// failure. Reports arrive on the thread that started the task (the main thread).
#pragma once

#include "platform/foundation/Error.h"

#include <QString>
#include <QUrl>
#include <optional>

namespace pravon {

class TVKFileDownloadTask;

// What the source answered about the file.
struct TVKURLResponse {
    static constexpr qint64 UnknownLength = -1;
    QUrl url;
    qint64 expectedContentLength = UnknownLength; // the file's size, or UnknownLength
    QString mimeType;
    int statusCode = 0; // the HTTP status; 0 for other schemes
};

class TVKFileDownloadTaskDelegate {
public:
    virtual ~TVKFileDownloadTaskDelegate() = default;
    virtual void fileDownloadTaskDidReceiveResponse(TVKFileDownloadTask &task, const TVKURLResponse &response) = 0;
    // The bytes received by this task so far (a running total).
    virtual void fileDownloadTaskDidReceiveDataOfLength(TVKFileDownloadTask &task, quint64 total) = 0;
    virtual void fileDownloadTaskDidCreateDestination(TVKFileDownloadTask &task, const QUrl &fileURL) = 0;
    virtual void fileDownloadTaskDidFinish(TVKFileDownloadTask &task, const QUrl &location) = 0;
    virtual void fileDownloadTaskDidFail(TVKFileDownloadTask &task, const std::optional<Error> &error) = 0;
};

} // namespace pravon
