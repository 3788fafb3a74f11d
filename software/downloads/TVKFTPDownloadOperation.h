// The transfer of one FTP download, on an operation thread of its own: each attempt reads the
// file through an ftp:// stream (passive mode, the environment's proxy) and writes it to disk as
// it arrives, from the first byte; an interface monitor watches the local address under the
// stream. The computer's sleep is watched too: an attempt that failed while the computer was
// going to sleep or asleep is tried again once it has woken (at once, then up to three more
// times, RetryPause apart); any other failure is final. An attempt whose stream shows no sign of
// life for the inactivity time-out (60 seconds, as for HTTP) fails with the URL-loading time-out
// underneath. A failed or cancelled transfer deletes its file.
//
// Errors (domain "com.qz.software_installation"): 9 for read errors (the stream's error
// underneath) and for the local interface vanishing (nothing underneath); 10 for a write that
// failed because the disk is full, 9 for other write errors (the POSIX error underneath).
//
// Reports go to the main queue in the order they were made and are dropped there once the
// operation is cancelled.
//
// Threads: made and given its delegate on the main thread; the work, the stream, the sleep
// notices and the monitor's ticks on the operation's thread. Owns the stream, the monitor, the
// read buffer and the file it writes.
#pragma once

#include "devicekit/runloop/VKRunLoopOperation.h"
#include "platform/foundation/Error.h"
#include "platform/net/HttpReadStream.h"
#include "platform/power/ISleepWakeSource.h"
#include "software/downloads/TVKDownloadDestinationFile.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <atomic>
#include <memory>
#include <optional>

namespace pravon {

class TVKFTPDownloadOperation;
class TVKInterfaceProvider;
class TVKNetworkStreamInterfaceMonitor;

class TVKFTPDownloadOperationDelegate {
public:
    virtual ~TVKFTPDownloadOperationDelegate() = default;
    // The size the server told, or none.
    virtual void downloadOperationDidReceiveResponseWithResourceSize(TVKFTPDownloadOperation &, std::optional<quint64> size) = 0;
    virtual void downloadOperationDidCreateDestinationFile(TVKFTPDownloadOperation &, const QString &path) = 0;
    // The bytes written in the current attempt so far.
    virtual void downloadOperationDidReceiveData(TVKFTPDownloadOperation &, quint64 total) = 0;
    virtual void downloadOperationDidFinish(TVKFTPDownloadOperation &) = 0;
    virtual void downloadOperationDidFail(TVKFTPDownloadOperation &, const Error &error) = 0;
};

class TVKFTPDownloadOperation : public VKRunLoopOperation, private HttpReadStreamClient {
public:
    static constexpr qsizetype BufferLength = 655360;
    // The timing of the retries after a wake, and of the interface checks; tests shorten them.
    struct Timing {
        Seconds retryPause{8};
        Seconds wakeWaitLimit{18000};
        Seconds interfaceCheckInterval{10};
        // No sign of life from the stream for this long fails the attempt, as for HTTP.
        Seconds inactivityTimeout{60};
    };
    // Retries after a wake, the attempt right after the wake included.
    static constexpr int AttemptsAfterWake = 4;

    static std::shared_ptr<TVKFTPDownloadOperation> make(const QUrl &resourceURL, const QString &destinationFile);
    ~TVKFTPDownloadOperation() override;

    // Main thread; null to hear nothing more.
    void setDelegate(TVKFTPDownloadOperationDelegate *delegate) { delegate_ = delegate; }
    QUrl resourceURL() const { return resourceURL_; }
    // Before the operation is queued.
    void setTiming(const Timing &timing) { timing_ = timing; }
    void setSleepWakeSource(ISleepWakeSourceRef source) { sleepWakeSource_ = std::move(source); }
    void setInterfaceProvider(std::shared_ptr<TVKInterfaceProvider> interfaces) { interfaces_ = std::move(interfaces); }
    // Every attempt writes the file from its start.
    bool isPartialDownloadSupported() const { return false; }
    // The file this operation made, or empty; read only once the operation has ended.
    QString createdFilePath() const { return createdFile_ ? destinationPath_ : QString(); }

    void performOperationTask() override;

private:
    TVKFTPDownloadOperation(const QUrl &resourceURL, const QString &destinationFile);

    void performRequest();
    void powerMessage(SleepWakeMessage message);
    void processResponseData(const char *data, qsizetype length);
    QString determineDestinationFilePath() const;
    void post(std::function<void(TVKFTPDownloadOperation &, TVKFTPDownloadOperationDelegate &)> report);
    static Error error(int code, const std::optional<Error> &underlying = std::nullopt);

    void httpReadStreamHasResponseHead(HttpReadStream &stream) override;
    void httpReadStreamHasBytes(HttpReadStream &stream) override;
    void httpReadStreamDidEnd(HttpReadStream &stream) override;
    void httpReadStreamDidFail(HttpReadStream &stream, const Error &error) override;

    const QUrl resourceURL_;
    QString destinationPath_;
    std::weak_ptr<TVKFTPDownloadOperation> self_;
    TVKFTPDownloadOperationDelegate *delegate_ = nullptr; // main thread
    Timing timing_;
    ISleepWakeSourceRef sleepWakeSource_;
    std::shared_ptr<TVKInterfaceProvider> interfaces_;

    // Operation thread.
    bool completed_ = false;
    bool sleeping_ = false;
    quint64 downloadedBytes_ = 0;
    quint64 activity_ = 0;
    std::unique_ptr<HttpReadStream> stream_;
    TVKDownloadDestinationFile destinationStream_;
    std::optional<Error> downloadError_;
    std::unique_ptr<TVKNetworkStreamInterfaceMonitor> interfaceMonitor_;
    bool createdFile_ = false;
};

} // namespace pravon
