// One file published under several source URLs, fetched from the sources in turn until one of
// them delivers it. Each source is fetched by the download task for its scheme; a source whose
// scheme has no task fails at once (code 9 with the system's unsupported-scheme error 262 of
// the Cocoa domain underneath) and the next one is tried. A source's file counts only at the size
// known for it and once the caller's check has passed it (setExpectedSize, setFileCheck);
// otherwise that source fails too: at its answer when it announces another length, as soon as
// it sends more than the known size, at its end when it sent less. The delegate hears of every
// source's failure and may stop the download there. When asked to (trackDownloadInfo), the
// outcome goes to the usage tracker as one "SoftwareDownload" event: "SoftwareDownloadCompleted" or
// "SoftwareDownloadFailed", the source URL as the label followed, when sources failed, by " Err:"
// and each failed scheme's innermost error, the seconds the last source took as the value; a
// final failure also reports the computer's network settings.
//
// A download is used once: start(), then it runs until it finishes, fails for good or is
// cancelled. After cancel() the delegate hears nothing more.
//
// Threads: the main thread (the tasks report there). Owns its current task; the delegate and the
// usage tracker are not owned and must outlive the download (or be cleared first).
#pragma once

#include "software/downloads/TVKFileDownloadDelegate.h"
#include "software/downloads/TVKFileDownloadTask.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pravon {

class ITVKUsageTracker;

class TVKFileDownload : private TVKFileDownloadTaskDelegate {
public:
    static inline const QString EventCategory = QStringLiteral("SoftwareDownload");
    static inline const QString CompletedAction = QStringLiteral("SoftwareDownloadCompleted");
    static inline const QString FailedAction = QStringLiteral("SoftwareDownloadFailed");
    static inline const QString CocoaErrorDomain = QStringLiteral("NSCocoaErrorDomain");
    static constexpr int UnsupportedSchemeCocoaCode = 262;
    // Set (true) in the user info of a source's failure when its file was not of the known size.
    static inline const QString SizeMismatchKey = QStringLiteral("TVKSizeMismatch");
    static bool isSizeMismatch(const Error &error) { return error.userInfo.value(SizeMismatchKey).toBool(); }

    // Makes the task of one source (the factory of TVKFileDownloadTask unless replaced).
    using TaskFactory = std::function<std::unique_ptr<TVKFileDownloadTask>(
        const QUrl &url, const QUrl &destinationFolderURL, TVKFileDownloadTaskDelegate *delegate)>;
    // Where the outcome goes: the usage tracker (nothing is sent without one) and the report of
    // the network settings after a final failure (the shared network-settings tracker unless
    // replaced).
    struct Tracking {
        ITVKUsageTracker *usageTracker = nullptr;
        std::function<void(const QString &eventName)> trackNetworkSettings;
    };

    static QSet<QString> supportedSchemes();
    // Null for an empty source list.
    static std::unique_ptr<TVKFileDownload> make(const QList<QUrl> &sourceURLs, const QUrl &destinationFolderURL,
                                                 TVKFileDownloadDelegate *delegate);
    ~TVKFileDownload() override;
    TVKFileDownload(const TVKFileDownload &) = delete;
    TVKFileDownload &operator=(const TVKFileDownload &) = delete;

    void start();
    void cancel();

    const QList<QUrl> &URLs() const { return URLs_; }
    QUrl destinationFolderURL() const { return destinationFolderURL_; }
    TVKFileDownloadDelegate *delegate() const { return delegate_; }
    void setDelegate(TVKFileDownloadDelegate *delegate) { delegate_ = delegate; }
    quint64 countOfBytesReceived() const { return countOfBytesReceived_; }
    quint64 countOfBytesExpectedToReceive() const { return countOfBytesExpectedToReceive_; }
    bool trackDownloadInfo() const { return trackDownloadInfo_; }
    void setTrackDownloadInfo(bool track) { trackDownloadInfo_ = track; }
    bool isCancelled() const { return cancelled_; }
    bool isExecuting() const { return executing_; }
    bool isFinished() const { return finished_; }
    TVKFileDownloadTask *downloadTask() const { return downloadTask_.get(); }
    int sourceIndex() const { return sourceIndex_; }
    // The source at sourceIndex while the index is in range; empty otherwise.
    QUrl sourceURL() const;

    // Before start().
    void setTaskFactory(TaskFactory factory) { taskFactory_ = std::move(factory); }
    void setTracking(Tracking tracking) { tracking_ = std::move(tracking); }
    // The file's size as its publisher lists it; 0 while unknown. A source's file must have the
    // size known for it: the listed one, else the length the source announced for its answer
    // (HTTP's Content-Length, the size an FTP server tells). A file shorter than that was cut off
    // where the stream could not tell (a connection closed early, an FTP server that ends a short
    // transfer as complete), a longer one is not the listed file: either fails its source, its
    // file goes, and the next source is tried. A source that announces another length than the
    // listed size fails at its answer, before its body; one that sends more bytes than the known
    // size is cut off as soon as it passes it (nothing on the way fills the disk with a file that
    // is not the one asked for).
    void setExpectedSize(quint64 bytes) { expectedSize_ = bytes; }
    quint64 expectedSize() const { return expectedSize_; }
    // The largest file taken from any source, whatever size is known for it (0: no bound, the
    // default). A source that announces a longer answer fails at its answer, and one that sends
    // more is cut off as soon as it passes the bound (a source of unknown size that streams
    // without end does not fill the disk). Before start().
    void setMaximumSize(quint64 bytes) { maximumSize_ = bytes; }
    quint64 maximumSize() const { return maximumSize_; }

    // What a delivered file must pass before it counts as the file: the check is handed the file
    // and its source once the source has delivered (and its size held), and answers through
    // `verdict`, at once or later on this thread: none accepts the file (the download finishes),
    // an error fails the source like a failed transfer (the file goes, the next source is tried).
    // A verdict after a cancel, or a second one, is dropped; a cancel during the check deletes the
    // file.
    using FileCheckVerdict = std::function<void(const std::optional<Error> &failure)>;
    using FileCheck = std::function<void(const QUrl &location, const QUrl &sourceURL, FileCheckVerdict verdict)>;
    // Before start().
    void setFileCheck(FileCheck check) { fileCheck_ = std::move(check); }
    // A delivered file waits for its verdict.
    bool isCheckingFile() const { return checkingFile_; }

private:
    TVKFileDownload(const QList<QUrl> &sourceURLs, const QUrl &destinationFolderURL, TVKFileDownloadDelegate *delegate);

    bool supportsURLAtIndex(int index) const;
    void startDownloadWithURLFromIndex(int index);
    std::optional<Error> startDownloadWithURLAtIndex(int index);
    void failSource(const std::optional<Error> &error);
    void finish();
    // The current source's file is the file.
    void acceptFile(const QUrl &source, const QUrl &taskURL, const QUrl &location);
    // A cancelled download's file under check goes; its verdict will be dropped.
    void dropFileUnderCheck();
    // Why a delivered file of `size` bytes is not the file (its size against the known one).
    std::optional<Error> sizeFailure(const QUrl &source, quint64 size) const;
    // The size the current source's file must have; 0 while unknown.
    quint64 knownSize() const;
    // Stops the current source's transfer (its partial file goes) and fails the source; a size
    // mismatch is marked as such (SizeMismatchKey).
    void cutOffSource(const Error &error, bool sizeMismatch = true);
    // The error of a source whose file passes maximumSize().
    Error tooLargeError(quint64 size) const;
    void trackDownloadCompletion(const QString &action, const QUrl &url);
    // Drops the task after its report has returned (a task may not be destroyed inside its own
    // report).
    void releaseTask();
    // Whether `task` is the source's task of now (reports of a task given up are dropped).
    bool isCurrent(const TVKFileDownloadTask &task) const;

    void fileDownloadTaskDidReceiveResponse(TVKFileDownloadTask &task, const TVKURLResponse &response) override;
    void fileDownloadTaskDidReceiveDataOfLength(TVKFileDownloadTask &task, quint64 total) override;
    void fileDownloadTaskDidCreateDestination(TVKFileDownloadTask &task, const QUrl &fileURL) override;
    void fileDownloadTaskDidFinish(TVKFileDownloadTask &task, const QUrl &location) override;
    void fileDownloadTaskDidFail(TVKFileDownloadTask &task, const std::optional<Error> &error) override;

    const QList<QUrl> URLs_;
    const QUrl destinationFolderURL_;
    TVKFileDownloadDelegate *delegate_;
    quint64 countOfBytesReceived_ = 0;
    quint64 countOfBytesExpectedToReceive_ = 0;
    bool trackDownloadInfo_ = false;
    bool cancelled_ = false;
    bool executing_ = false;
    bool finished_ = false;
    std::unique_ptr<TVKFileDownloadTask> downloadTask_;
    int sourceIndex_ = 0;
    std::optional<QDateTime> downloadStartDate_;
    // Scheme and innermost error of each failed scheme, in the order the schemes first failed.
    std::optional<std::vector<std::pair<QString, Error>>> downloadErrors_;
    TaskFactory taskFactory_;
    Tracking tracking_;
    quint64 expectedSize_ = 0;
    quint64 maximumSize_ = 0;
    FileCheck fileCheck_;
    bool checkingFile_ = false;
    QString checkedFile_;
    // Tells a verdict on the file of now from one on a file given up.
    quint64 fileCheckGeneration_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace pravon
