// Runs the FTP download operation of one source on a serial queue of its own, relays its reports
// to the manager's delegate on the main thread, and deletes the destination file when the
// download is cancelled with removal: only a file the operation made, never one that was at the
// destination path before (the operation then writes under a numbered name). A failed operation
// has deleted its file itself before reporting; after that nothing here deletes a file of that
// name, which may then be another source's.
//
// Threads: the main thread; cancel() blocks it until the operation has ended. Owns its queue and
// operation; the delegate is not owned (the task clears it before letting the manager go).
#pragma once

#include "software/downloads/TVKFTPDownloadOperation.h"

#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

namespace pravon {

class OperationQueue;
class TVKFTPDownloadManager;

// All optional: the defaults do nothing.
class TVKFTPDownloadManagerDelegate {
public:
    virtual ~TVKFTPDownloadManagerDelegate() = default;
    virtual void downloadManagerDidReceiveResponseWithResourceSize(TVKFTPDownloadManager &, std::optional<quint64>) {}
    virtual void downloadManagerDidReceiveDataOfLength(TVKFTPDownloadManager &, quint64) {}
    virtual void downloadManagerDidCreateDestinationFile(TVKFTPDownloadManager &, const QString &) {}
    virtual void downloadManagerDidFinish(TVKFTPDownloadManager &) {}
    virtual void downloadManagerDidFail(TVKFTPDownloadManager &, const Error &) {}
};

class TVKFTPDownloadManager : private TVKFTPDownloadOperationDelegate {
public:
    explicit TVKFTPDownloadManager(const QUrl &url, const QString &destinationPath = {});
    ~TVKFTPDownloadManager() override;

    QUrl resourceURL() const { return resourceURL_; }
    QString destinationPath() const { return destinationPath_; }
    void setDelegate(TVKFTPDownloadManagerDelegate *delegate) { delegate_ = delegate; }
    bool isRunning() const { return operation_ != nullptr; }
    // Applied to the operation made by start().
    void setTiming(const TVKFTPDownloadOperation::Timing &timing) { timing_ = timing; }
    void setSleepWakeSource(ISleepWakeSourceRef source) { sleepWakeSource_ = std::move(source); }
    void setInterfaceProvider(std::shared_ptr<TVKInterfaceProvider> interfaces) { interfaces_ = std::move(interfaces); }

    // Ignored while running.
    void start();
    // Ends the operation (waiting for it), then deletes the destination file when asked, and
    // forgets the destination path.
    void cancel(bool removeDestinationFile);
    // Ends the operation without waiting; the path and the file stay.
    void pause();
    static void removeDestinationFile(const QString &path);

private:
    void downloadOperationDidReceiveResponseWithResourceSize(TVKFTPDownloadOperation &, std::optional<quint64> size) override;
    void downloadOperationDidCreateDestinationFile(TVKFTPDownloadOperation &, const QString &path) override;
    void downloadOperationDidReceiveData(TVKFTPDownloadOperation &, quint64 total) override;
    void downloadOperationDidFinish(TVKFTPDownloadOperation &) override;
    void downloadOperationDidFail(TVKFTPDownloadOperation &, const Error &error) override;

    const QUrl resourceURL_;
    QString destinationPath_;
    bool destinationCreated_ = false; // destinationPath_ is the operation's own file
    TVKFTPDownloadManagerDelegate *delegate_ = nullptr;
    std::shared_ptr<OperationQueue> queue_;
    std::shared_ptr<TVKFTPDownloadOperation> operation_;
    std::optional<TVKFTPDownloadOperation::Timing> timing_;
    ISleepWakeSourceRef sleepWakeSource_;
    std::shared_ptr<TVKInterfaceProvider> interfaces_;
};

} // namespace pravon
