// What the download tests share: a delegate that records a download's reports, the task factory
// that trusts the tests' certificate authority, and reading a folder's files. Header-only; main
// thread.
#pragma once

#include "software/downloads/TVKFileDownload.h"
#include "software/downloads/TVKHTTPFileDownloadTask.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <chrono>
#include <vector>

namespace pravon::test {

class RecordingFileDownloadDelegate : public TVKFileDownloadDelegate {
public:
    struct Failure {
        std::optional<Error> error;
        int index;
        std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now(); // when it was heard
    };
    void fileDownloadDidReceiveResponse(TVKFileDownload &download, const QUrl &source) override {
        ++messages;
        responses.append(source);
        expected.append(download.countOfBytesExpectedToReceive());
    }
    void fileDownloadDidReceiveDataOfLength(TVKFileDownload &, quint64 length, const QUrl &) override {
        ++messages;
        lastLength = length;
    }
    void fileDownloadDidCreateDestination(TVKFileDownload &, const QUrl &fileURL, const QUrl &) override {
        ++messages;
        destinations.append(fileURL);
    }
    void fileDownloadDidFinish(TVKFileDownload &, const QUrl &source, const QUrl &location) override {
        ++messages;
        finishedSource = source;
        finishedLocation = location;
        finished = true;
    }
    void fileDownloadDidFail(TVKFileDownload &download, const std::optional<Error> &error, int index, bool &stop) override {
        ++messages;
        failures.push_back({error, index});
        stop = stopOnFailure;
        if (index + 1 == download.URLs().size() || stop)
            failedForGood = true;
    }
    bool ended() const { return finished || failedForGood; }

    int messages = 0;
    QList<QUrl> responses;
    QList<quint64> expected; // the download's expected byte count at each response
    quint64 lastLength = 0;
    QList<QUrl> destinations;
    bool finished = false;
    QUrl finishedSource, finishedLocation;
    std::vector<Failure> failures;
    bool failedForGood = false;
    bool stopOnFailure = false;
};

// HTTP(S) tasks that trust the given authority file in place of the system's; the usual task
// for every other scheme.
inline TVKFileDownload::TaskFactory trustingTaskFactory(const QString &authorityFile) {
    return [authorityFile](const QUrl &url, const QUrl &folder, TVKFileDownloadTaskDelegate *delegate)
               -> std::unique_ptr<TVKFileDownloadTask> {
        if (TVKHTTPFileDownloadTask::supportedURLSchemes().contains(url.scheme().toUpper())) {
            auto task = std::make_unique<TVKHTTPFileDownloadTask>(url, folder, delegate);
            HttpReadStreamOptions options;
            options.certificateAuthorityFile = authorityFile;
            options.useSystemProxy = false;
            task->setStreamOptions(options);
            return task;
        }
        return TVKFileDownloadTask::fileDownloadTaskWithSourceURL(url, folder, delegate);
    };
}

// Every file below `folder` (relative path → contents).
inline QMap<QString, QByteArray> filesBelow(const QString &folder) {
    QMap<QString, QByteArray> files;
    const QDir dir(folder);
    for (const QFileInfo &info : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        if (info.isDir()) {
            const auto inner = filesBelow(info.filePath());
            for (auto it = inner.begin(); it != inner.end(); ++it)
                files.insert(info.fileName() + QLatin1Char('/') + it.key(), it.value());
        } else {
            QFile f(info.filePath());
            files.insert(info.fileName(), f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>"));
        }
    }
    return files;
}

inline QByteArray payload(int size, char seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = quint32(seed) * 2654435761u + 1;
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = char(x >> 16);
    }
    return bytes;
}

} // namespace pravon::test
