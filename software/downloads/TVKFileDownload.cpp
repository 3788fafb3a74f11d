#include "software/downloads/TVKFileDownload.h"

#include "analytics/usage/ITVKUsageTracker.h"
#include "base/logging/TVKLog.h"
#include "netconfig/state/TVKNetworkSettingsTracker.h"
#include "platform/dispatch/RunLoop.h"

#include <QFileInfo>
#include <QTimeZone>
#include <algorithm>

namespace pravon {

namespace {

Error innermostError(const Error &error) {
    Error current = error;
    while (const auto underlying = current.underlyingError())
        current = *underlying;
    return current;
}

} // namespace

QSet<QString> TVKFileDownload::supportedSchemes() {
    return TVKFileDownloadTask::supportedURLSchemes();
}

std::unique_ptr<TVKFileDownload> TVKFileDownload::make(const QList<QUrl> &sourceURLs, const QUrl &destinationFolderURL,
                                                       TVKFileDownloadDelegate *delegate) {
    if (sourceURLs.isEmpty())
        return nullptr;
    return std::unique_ptr<TVKFileDownload>(new TVKFileDownload(sourceURLs, destinationFolderURL, delegate));
}

TVKFileDownload::TVKFileDownload(const QList<QUrl> &sourceURLs, const QUrl &destinationFolderURL,
                                 TVKFileDownloadDelegate *delegate)
    : URLs_(sourceURLs), destinationFolderURL_(destinationFolderURL), delegate_(delegate),
      taskFactory_(&TVKFileDownloadTask::fileDownloadTaskWithSourceURL) {}

TVKFileDownload::~TVKFileDownload() {
    delegate_ = nullptr;
    dropFileUnderCheck();
    if (downloadTask_)
        downloadTask_->cancel();
}

QUrl TVKFileDownload::sourceURL() const {
    return sourceIndex_ >= 0 && sourceIndex_ < URLs_.size() ? URLs_[sourceIndex_] : QUrl();
}

void TVKFileDownload::start() {
    if (finished_ || executing_ || cancelled_)
        return;
    executing_ = true;
    downloadErrors_.reset();
    downloadStartDate_.reset();
    startDownloadWithURLFromIndex(0);
}

bool TVKFileDownload::supportsURLAtIndex(int index) const {
    return index >= 0 && index < URLs_.size() && supportedSchemes().contains(URLs_[index].scheme().toUpper());
}

void TVKFileDownload::startDownloadWithURLFromIndex(int index) {
    if (const std::optional<Error> error = startDownloadWithURLAtIndex(index))
        failSource(*error);
}

std::optional<Error> TVKFileDownload::startDownloadWithURLAtIndex(int index) {
    std::unique_ptr<TVKFileDownloadTask> task;
    const QUrl url = index >= 0 && index < URLs_.size() ? URLs_[index] : QUrl();
    if (supportsURLAtIndex(index)) {
        task = taskFactory_ ? taskFactory_(url, destinationFolderURL_, this) : nullptr;
        if (!task)
            TVKLog(LogLevel::Warning, "[TVKFileDownload] - NOT IMPLEMENTED scheme to download file from %@",
                   url.toString(QUrl::RemoveUserInfo));
    }
    releaseTask();
    downloadTask_ = std::move(task);
    sourceIndex_ = index;
    countOfBytesReceived_ = 0;
    countOfBytesExpectedToReceive_ = 0;
    if (!downloadTask_)
        return Error::make(TVKFileDownloadTask::ErrorDomain, TVKFileDownloadTask::DownloadFailedError,
                           QStringLiteral("No download task for %1").arg(url.toString(QUrl::RemoveUserInfo)),
                           Error::make(CocoaErrorDomain, UnsupportedSchemeCocoaCode,
                                       QStringLiteral("The URL scheme is not supported.")));
    downloadTask_->start();
    TVKLog(LogLevel::Info, "Start downloading file from %@", url.toString(QUrl::RemoveUserInfo));
    if (trackDownloadInfo_)
        downloadStartDate_ = QDateTime::currentDateTimeUtc();
    return std::nullopt;
}

void TVKFileDownload::releaseTask() {
    if (!downloadTask_)
        return;
    // The task may be the one reporting right now: it ends after its report has returned.
    std::shared_ptr<TVKFileDownloadTask> retired(downloadTask_.release());
    RunLoop::current()->perform([retired] {});
}

void TVKFileDownload::fileDownloadTaskDidReceiveResponse(TVKFileDownloadTask &task, const TVKURLResponse &response) {
    if (!isCurrent(task))
        return;
    countOfBytesExpectedToReceive_ =
        response.expectedContentLength == TVKURLResponse::UnknownLength ? 0 : quint64(response.expectedContentLength);
    TVKLog(LogLevel::Debug, "Expected download file length: %llu for %@", countOfBytesExpectedToReceive_,
           response.url.toString(QUrl::RemoveUserInfo));
    // A source that announces another length than the listed one is not sending the listed file
    // (or not all of it): its body is not worth waiting for.
    if (expectedSize_ > 0 && countOfBytesExpectedToReceive_ > 0 && countOfBytesExpectedToReceive_ != expectedSize_) {
        cutOffSource(Error::make(TVKFileDownloadTask::ErrorDomain, TVKFileDownloadTask::DownloadFailedError,
                                 QStringLiteral("The file from %1 announced %2 bytes, not its %3")
                                     .arg(sourceURL().toString(QUrl::RemoveUserInfo),
                                          QString::number(countOfBytesExpectedToReceive_),
                                          QString::number(expectedSize_))));
        return;
    }
    if (maximumSize_ > 0 && countOfBytesExpectedToReceive_ > maximumSize_) {
        cutOffSource(tooLargeError(countOfBytesExpectedToReceive_), false);
        return;
    }
    if (delegate_)
        delegate_->fileDownloadDidReceiveResponse(*this, sourceURL());
}

void TVKFileDownload::fileDownloadTaskDidReceiveDataOfLength(TVKFileDownloadTask &task, quint64 total) {
    if (!isCurrent(task))
        return;
    countOfBytesReceived_ = total;
    if (maximumSize_ > 0 && total > maximumSize_) {
        cutOffSource(tooLargeError(total), false);
        return;
    }
    if (const quint64 known = knownSize(); known > 0 && total > known) {
        if (const std::optional<Error> failure = sizeFailure(sourceURL(), total)) {
            cutOffSource(*failure);
            return;
        }
    }
    if (delegate_)
        delegate_->fileDownloadDidReceiveDataOfLength(*this, total, sourceURL());
}

void TVKFileDownload::fileDownloadTaskDidCreateDestination(TVKFileDownloadTask &task, const QUrl &fileURL) {
    if (!isCurrent(task))
        return;
    if (delegate_)
        delegate_->fileDownloadDidCreateDestination(*this, fileURL, sourceURL());
}

void TVKFileDownload::fileDownloadTaskDidFinish(TVKFileDownloadTask &task, const QUrl &location) {
    if (!isCurrent(task) || checkingFile_)
        return;
    const QUrl source = sourceURL();
    const QFileInfo file(location.toLocalFile());
    if (maximumSize_ > 0 && quint64(std::max<qint64>(file.size(), 0)) > maximumSize_) {
        TVKFileDownloadTask::removeFileIfPresent(file.filePath());
        failSource(tooLargeError(quint64(file.size())));
        return;
    }
    if (const std::optional<Error> failure = sizeFailure(source, quint64(std::max<qint64>(file.size(), 0)))) {
        TVKFileDownloadTask::removeFileIfPresent(file.filePath());
        failSource(*failure);
        return;
    }
    const QUrl taskURL = task.URL();
    if (!fileCheck_) {
        acceptFile(source, taskURL, location);
        return;
    }
    checkingFile_ = true;
    checkedFile_ = location.toLocalFile();
    const quint64 generation = ++fileCheckGeneration_;
    const std::weak_ptr<int> alive = alive_;
    fileCheck_(location, source, [this, alive, generation, source, taskURL, location](const std::optional<Error> &failure) {
        if (alive.expired() || generation != fileCheckGeneration_ || !checkingFile_ || cancelled_)
            return;
        checkingFile_ = false;
        checkedFile_.clear();
        if (failure) {
            TVKFileDownloadTask::removeFileIfPresent(location.toLocalFile());
            failSource(*failure);
            return;
        }
        acceptFile(source, taskURL, location);
    });
}

quint64 TVKFileDownload::knownSize() const {
    return expectedSize_ > 0 ? expectedSize_ : countOfBytesExpectedToReceive_;
}

std::optional<Error> TVKFileDownload::sizeFailure(const QUrl &source, quint64 size) const {
    const quint64 known = knownSize();
    if (known == 0 || size == known)
        return std::nullopt;
    const QString from = source.toString(QUrl::RemoveUserInfo);
    const QString text = size < known ? QStringLiteral("The file from %1 ended after %2 of its %3 bytes")
                                      : QStringLiteral("The file from %1 has %2 bytes, more than its %3");
    Error error = Error::make(TVKFileDownloadTask::ErrorDomain, TVKFileDownloadTask::DownloadFailedError,
                              text.arg(from, QString::number(size), QString::number(known)));
    error.userInfo.insert(SizeMismatchKey, true);
    return error;
}

Error TVKFileDownload::tooLargeError(quint64 size) const {
    return Error::make(TVKFileDownloadTask::ErrorDomain, TVKFileDownloadTask::DownloadFailedError,
                       QStringLiteral("The file from %1 has %2 bytes or more, above the largest taken (%3)")
                           .arg(sourceURL().toString(QUrl::RemoveUserInfo), QString::number(size),
                                QString::number(maximumSize_)));
}

void TVKFileDownload::cutOffSource(const Error &error, bool sizeMismatch) {
    Error failure = error;
    if (sizeMismatch)
        failure.userInfo.insert(SizeMismatchKey, true);
    // Cancelling the task stops its transfer and deletes its partial file; it is released when
    // the next source starts or the download ends.
    if (downloadTask_)
        downloadTask_->cancel();
    failSource(failure);
}

void TVKFileDownload::dropFileUnderCheck() {
    ++fileCheckGeneration_;
    if (!checkingFile_)
        return;
    checkingFile_ = false;
    TVKFileDownloadTask::removeFileIfPresent(checkedFile_);
    checkedFile_.clear();
}

void TVKFileDownload::acceptFile(const QUrl &source, const QUrl &taskURL, const QUrl &location) {
    finish();
    TVKLog(LogLevel::Info, "[TVKFileDownload] - Did finish downloading file from %@ to %@",
           source.toString(QUrl::RemoveUserInfo), location.toString());
    if (trackDownloadInfo_)
        trackDownloadCompletion(CompletedAction, taskURL);
    downloadStartDate_.reset();
    if (delegate_)
        delegate_->fileDownloadDidFinish(*this, source, location);
}

void TVKFileDownload::fileDownloadTaskDidFail(TVKFileDownloadTask &task, const std::optional<Error> &error) {
    if (!isCurrent(task))
        return;
    failSource(error);
}

bool TVKFileDownload::isCurrent(const TVKFileDownloadTask &task) const {
    // A task already given up (its source failed, or the download went on to the next one or
    // ended) lives until the next turn of the run loop and may still report: what it says is
    // no longer about this download's source.
    return &task == downloadTask_.get();
}

void TVKFileDownload::failSource(const std::optional<Error> &error) {
    const QUrl failedURL = sourceURL();
    TVKLog(LogLevel::Error, "[TVKFileDownload] - Did fail downloading file from %@. %@, time zone: %@",
           failedURL.toString(QUrl::RemoveUserInfo),
           error ? error->toString() : QStringLiteral("unknown error"),
           QTimeZone::systemTimeZone().abbreviation(QDateTime::currentDateTime()));
    if (error && trackDownloadInfo_) {
        if (!downloadErrors_)
            downloadErrors_.emplace();
        const QString scheme = failedURL.scheme().toUpper();
        const Error inner = innermostError(*error);
        auto it = std::find_if(downloadErrors_->begin(), downloadErrors_->end(),
                               [&](const auto &entry) { return entry.first == scheme; });
        if (it != downloadErrors_->end())
            it->second = inner;
        else
            downloadErrors_->emplace_back(scheme, inner);
    }
    bool stop = false;
    const int index = sourceIndex_;
    const std::weak_ptr<int> alive = alive_;
    if (delegate_)
        delegate_->fileDownloadDidFail(*this, error, index, stop);
    if (alive.expired())
        return; // the delegate let the download go
    if (error && !cancelled_ && !stop && index + 1 < URLs_.size()) {
        startDownloadWithURLFromIndex(index + 1);
        return;
    }
    // Final, also when the delegate cancelled the download while hearing of it: the outcome is
    // still the failure of the last source tried.
    if (trackDownloadInfo_) {
        trackDownloadCompletion(FailedAction, failedURL);
        if (tracking_.trackNetworkSettings)
            tracking_.trackNetworkSettings(FailedAction);
        else
            TVKNetworkSettingsTracker::defaultTracker().trackUserNetworkSettingsForErrorEvent(FailedAction);
    }
    downloadStartDate_.reset();
    downloadErrors_.reset();
    if (!finished_)
        finish();
}

void TVKFileDownload::finish() {
    executing_ = false;
    finished_ = true;
    releaseTask();
}

void TVKFileDownload::trackDownloadCompletion(const QString &action, const QUrl &url) {
    const qint64 seconds = downloadStartDate_ ? downloadStartDate_->secsTo(QDateTime::currentDateTimeUtc()) : 0;
    QString label = url.toString(QUrl::RemoveUserInfo | QUrl::FullyEncoded);
    if (downloadErrors_ && !downloadErrors_->empty()) {
        label += QStringLiteral(" Err:");
        for (const auto &[scheme, error] : *downloadErrors_) {
            QString domain = error.domain;
            domain.replace(QStringLiteral("ErrorDomain"), QStringLiteral("ED"));
            label += QStringLiteral("%1(%2 %3)").arg(scheme, QString::number(error.code), domain);
        }
    }
    if (tracking_.usageTracker)
        tracking_.usageTracker->sendEvent(EventCategory, action, label, std::max<qint64>(seconds, 0));
}

void TVKFileDownload::cancel() {
    if (!executing_ || cancelled_)
        return;
    TVKLog(LogLevel::Debug, "Cancel downloading file from %@", sourceURL().toString(QUrl::RemoveUserInfo));
    cancelled_ = true;
    dropFileUnderCheck();
    delegate_ = nullptr;
    if (downloadTask_)
        downloadTask_->cancel();
    releaseTask();
    sourceIndex_ = 0;
    executing_ = false;
    finished_ = true;
}

} // namespace pravon
