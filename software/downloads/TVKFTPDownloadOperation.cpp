#include "software/downloads/TVKFTPDownloadOperation.h"

#include "base/logging/TVKLog.h"
#include "netconfig/state/TVKNetworkStreamInterfaceMonitor.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/ErrorCodeNames.h"
#include "platform/net/URLError.h"
#include "platform/power/LogindSleepWakeSource.h"
#include "software/downloads/TVKDownloadFileNames.h"
#include "software/downloads/TVKFileDownloadTask.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>

namespace pravon {

std::shared_ptr<TVKFTPDownloadOperation> TVKFTPDownloadOperation::make(const QUrl &resourceURL,
                                                                       const QString &destinationFile) {
    std::shared_ptr<TVKFTPDownloadOperation> operation(
        new TVKFTPDownloadOperation(resourceURL, destinationFile));
    operation->self_ = operation;
    return operation;
}

TVKFTPDownloadOperation::TVKFTPDownloadOperation(const QUrl &resourceURL, const QString &destinationFile)
    : resourceURL_(resourceURL), destinationPath_(destinationFile),
      sleepWakeSource_(LogindSleepWakeSource::systemSource()) {}

TVKFTPDownloadOperation::~TVKFTPDownloadOperation() = default;

Error TVKFTPDownloadOperation::error(int code, const std::optional<Error> &underlying) {
    return Error::make(TVKFileDownloadTask::ErrorDomain, code,
                       underlying ? underlying->localizedDescription() : QString(), underlying);
}

void TVKFTPDownloadOperation::post(
    std::function<void(TVKFTPDownloadOperation &, TVKFTPDownloadOperationDelegate &)> report) {
    if (isCancelled())
        return;
    std::weak_ptr<TVKFTPDownloadOperation> weak = self_;
    RunLoop::main()->perform([weak, report = std::move(report)] {
        const auto operation = weak.lock();
        if (!operation || operation->isCancelled() || !operation->delegate_)
            return;
        report(*operation, *operation->delegate_);
    });
}

void TVKFTPDownloadOperation::powerMessage(SleepWakeMessage message) {
    TVKLog(LogLevel::Debug, "FTPDownload - Got power notification: %d", int(message));
    if (message == SleepWakeMessage::WillSleep) {
        sleeping_ = true;
        TVKLog(LogLevel::Debug, "FTPDownload - Got SystemWillSleep notification");
    } else {
        sleeping_ = false;
        TVKLog(LogLevel::Debug, "FTPDownload - Got SystemHasPoweredOn notification");
    }
}

void TVKFTPDownloadOperation::performOperationTask() {
    std::unique_ptr<ISleepWakeSource::Registration> power;
    if (sleepWakeSource_)
        power = sleepWakeSource_->registerForSystemPower(
            [this](SleepWakeMessage message) { powerMessage(message); });

    int retries = 1;
    bool succeeded = false;
    for (;;) {
        performRequest();
        if (!downloadError_) {
            TVKLog(LogLevel::Debug, "FTPDownload - finished");
            succeeded = true;
            break;
        }
        if (isCancelled()) {
            TVKLog(LogLevel::Debug, "FTPDownload - finished");
            break;
        }
        if (sleeping_) {
            TVKLog(LogLevel::Debug, "FTPDownload - system is in sleep");
            runUntil([this] { return !sleeping_; }, timing_.wakeWaitLimit);
            const bool retry = !isCancelled() && !sleeping_;
            TVKLog(LogLevel::Debug, "FTPDownload - retrying: %d", retry ? 1 : 0);
            if (!retry)
                break;
            retries = AttemptsAfterWake;
            continue;
        }
        if (retries > 1) {
            TVKLog(LogLevel::Debug, "FTPDownload - retrying is requested, sleep between retries");
            runUntilTimeout(timing_.retryPause);
            if (isCancelled())
                break;
            --retries;
            continue;
        }
        break;
    }
    power.reset();

    // A failed or cancelled transfer takes its partial file with it before it reports: the next
    // source may make a file of the same name as soon as it hears, and that one is not ours.
    if (!succeeded && createdFile_ && !destinationPath_.isEmpty()) {
        TVKFileDownloadTask::removeFileIfPresent(destinationPath_);
        createdFile_ = false;
    }
    if (succeeded)
        post([](TVKFTPDownloadOperation &op, TVKFTPDownloadOperationDelegate &d) {
            d.downloadOperationDidFinish(op);
        });
    else if (downloadError_) {
        const Error failure = *downloadError_;
        post([failure](TVKFTPDownloadOperation &op, TVKFTPDownloadOperationDelegate &d) {
            d.downloadOperationDidFail(op, failure);
        });
    }
}

void TVKFTPDownloadOperation::performRequest() {
    TVKLog(LogLevel::Debug, "FTPDownload - started");
    completed_ = false;
    downloadError_.reset();
    downloadedBytes_ = 0;
    activity_ = 0;
    if (interfaceMonitor_) {
        interfaceMonitor_->stopInterfaceMonitoring();
        interfaceMonitor_.reset();
    }

    HttpRequest request;
    request.url = resourceURL_;
    HttpReadStreamOptions options;
    options.allowFileTransferProtocol = true;
    options.persistentConnection = false;
    options.useSystemProxy = true;
    stream_ = std::make_unique<HttpReadStream>(request, options);
    stream_->setClient(this);
    const Status opened = stream_->open();
    if (!opened.ok()) {
        downloadError_ = error(TVKFileDownloadTask::DownloadFailedError, opened.error());
        completed_ = true;
    }

    // The time-out counts from the stream's last sign of life.
    auto lastActivity = RunLoop::Clock::now();
    const auto ended = [this] {
        return completed_ || isCancelled() ||
               (interfaceMonitor_ && interfaceMonitor_->isInterfaceDisconnected());
    };
    while (!ended()) {
        const quint64 seen = activity_;
        const auto left = timing_.inactivityTimeout -
                          std::chrono::duration_cast<Seconds>(RunLoop::Clock::now() - lastActivity);
        runUntil([&] { return ended() || activity_ != seen; }, std::max(left, Seconds(0.001)));
        if (activity_ != seen) {
            lastActivity = RunLoop::Clock::now();
        } else if (!ended() && RunLoop::Clock::now() - lastActivity >= timing_.inactivityTimeout) {
            TVKLog(LogLevel::Warning, "[TVKFTPDownloadOperation] - No data for %f s",
                   timing_.inactivityTimeout.count());
            downloadError_ =
                error(TVKFileDownloadTask::DownloadFailedError,
                      URLError::make(URLError::TimedOut, QStringLiteral("The request timed out.")));
            completed_ = true;
        }
    }
    if (interfaceMonitor_ && interfaceMonitor_->isInterfaceDisconnected() && !downloadError_ &&
        !isCancelled()) {
        TVKLog(LogLevel::Warning, "[TVKFTPDownloadOperation] - Interface did disconnect");
        downloadError_ = error(TVKFileDownloadTask::DownloadFailedError);
    }
    if (interfaceMonitor_) {
        interfaceMonitor_->stopInterfaceMonitoring();
        interfaceMonitor_.reset();
    }
    stream_->setClient(nullptr);
    stream_->close();
    stream_.reset();
    const Status closed = destinationStream_.close();
    if (!closed.ok() && !downloadError_) {
        const int code = closed.error().code == ENOSPC ? TVKFileDownloadTask::NotEnoughSpaceError
                                                       : TVKFileDownloadTask::DownloadFailedError;
        downloadError_ = error(code, closed.error());
    }
}

void TVKFTPDownloadOperation::httpReadStreamHasResponseHead(HttpReadStream &stream) {
    ++activity_;
    std::optional<quint64> size;
    for (const auto &h : stream.responseHead()->headers) {
        bool ok = false;
        if (h.first.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            const quint64 n = h.second.toULongLong(&ok);
            if (ok)
                size = n;
        }
    }
    post([size](TVKFTPDownloadOperation &op, TVKFTPDownloadOperationDelegate &d) {
        d.downloadOperationDidReceiveResponseWithResourceSize(op, size);
    });
    if (!interfaceMonitor_) {
        interfaceMonitor_ = std::make_unique<TVKNetworkStreamInterfaceMonitor>(&stream, interfaces_);
        interfaceMonitor_->startInterfaceMonitoring(timing_.interfaceCheckInterval);
    }
}

void TVKFTPDownloadOperation::httpReadStreamHasBytes(HttpReadStream &stream) {
    ++activity_;
    while (!completed_ && stream.bytesAvailable() > 0) {
        const QByteArray chunk = stream.read(BufferLength);
        if (interfaceMonitor_)
            interfaceMonitor_->setProcessedBytesCount(interfaceMonitor_->processedBytesCount() +
                                                      quint64(chunk.size()));
        processResponseData(chunk.constData(), chunk.size());
    }
}

void TVKFTPDownloadOperation::processResponseData(const char *data, qsizetype length) {
    if (!destinationStream_.isOpen()) {
        if (destinationPath_.isEmpty())
            destinationPath_ = determineDestinationFilePath();
        const QFileInfo target(destinationPath_);
        const QString folder = target.absolutePath();
        if (!QDir().mkpath(folder))
            TVKLog(LogLevel::Error,
                   "[TVKFTPDownloadOperation] - Unable to create directory to download file. %@", folder);
        std::optional<Error> creationError;
        if (!createdFile_) {
            // The first attempt makes the file under a name nobody uses, so that a file already
            // in the folder is neither overwritten nor deleted on failure; later attempts write
            // this one file again.
            const Result<QString> created = TVKDownloadFileNames::createUniqueFile(
                folder, target.fileName(), TVKDownloadFileNames::NumberStyle::Adjacent);
            if (created.ok()) {
                destinationPath_ = created.value();
                createdFile_ = true;
            } else {
                creationError = created.error();
            }
        }
        const Status opened =
            creationError ? Status(*creationError) : destinationStream_.open(destinationPath_);
        if (!opened.ok()) {
            downloadError_ = error(TVKFileDownloadTask::DownloadFailedError, opened.error());
            TVKLog(LogLevel::Error, "[TVKFTPDownloadOperation] - Write data error: %@:%@",
                   opened.error().domain, errorCodeText(opened.error()));
            completed_ = true;
            return;
        }
        const QString path = destinationPath_;
        post([path](TVKFTPDownloadOperation &op, TVKFTPDownloadOperationDelegate &d) {
            d.downloadOperationDidCreateDestinationFile(op, path);
        });
    }
    const Status written = destinationStream_.write(data, length);
    if (!written.ok()) {
        const int code = written.error().code == ENOSPC ? TVKFileDownloadTask::NotEnoughSpaceError
                                                        : TVKFileDownloadTask::DownloadFailedError;
        downloadError_ = error(code, written.error());
        TVKLog(LogLevel::Error, "[TVKFTPDownloadOperation] - Write data error: %@:%@", written.error().domain,
               errorCodeText(written.error()));
        completed_ = true;
        return;
    }
    downloadedBytes_ += quint64(length);
    const quint64 total = downloadedBytes_;
    post([total](TVKFTPDownloadOperation &op, TVKFTPDownloadOperationDelegate &d) {
        d.downloadOperationDidReceiveData(op, total);
    });
}

void TVKFTPDownloadOperation::httpReadStreamDidEnd(HttpReadStream &) {
    ++activity_;
    if (!completed_ && !destinationStream_.isOpen() && !downloadError_)
        processResponseData(nullptr, 0); // an empty file still lands
    completed_ = true;
}

void TVKFTPDownloadOperation::httpReadStreamDidFail(HttpReadStream &, const Error &streamError) {
    ++activity_;
    if (completed_)
        return;
    completed_ = true;
    downloadError_ = error(TVKFileDownloadTask::DownloadFailedError, streamError);
    TVKLog(LogLevel::Error, "[TVKFTPDownloadOperation] - Read data error: %@:%@", streamError.domain,
           errorCodeText(streamError));
}

QString TVKFTPDownloadOperation::determineDestinationFilePath() const {
    const QString folder = TVKFileDownloadTask::freshTemporaryDownloadFolder();
    const QString path = resourceURL_.path();
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return TVKDownloadFileNames::nextFreePath(folder, TVKDownloadFileNames::sanitizedFileName(name),
                                              TVKDownloadFileNames::NumberStyle::Adjacent);
}

} // namespace pravon
