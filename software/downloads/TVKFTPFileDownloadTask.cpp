#include "software/downloads/TVKFTPFileDownloadTask.h"

#include "software/downloads/TVKDownloadFileNames.h"

#include <QDir>

namespace pravon {

namespace {

QString destinationFile(const QUrl &sourceURL, const QUrl &destinationFolderURL) {
    if (destinationFolderURL.isEmpty())
        return {};
    const QString path = sourceURL.path();
    const QString name = TVKDownloadFileNames::sanitizedFileName(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
    return QDir(destinationFolderURL.toLocalFile()).filePath(name);
}

} // namespace

QSet<QString> TVKFTPFileDownloadTask::supportedURLSchemes() {
    return {QStringLiteral("FTP")};
}

TVKFTPFileDownloadTask::TVKFTPFileDownloadTask(const QUrl &sourceURL, const QUrl &destinationFolderURL,
                                               TVKFileDownloadTaskDelegate *delegate)
    : downloadManager_(std::make_unique<TVKFTPDownloadManager>(sourceURL, destinationFile(sourceURL, destinationFolderURL))),
      delegate_(delegate) {
    downloadManager_->setDelegate(this);
}

TVKFTPFileDownloadTask::~TVKFTPFileDownloadTask() {
    downloadManager_->setDelegate(nullptr);
    downloadManager_->cancel(!completedSuccessfully_);
}

void TVKFTPFileDownloadTask::start() {
    downloadManager_->start();
}

void TVKFTPFileDownloadTask::cancel() {
    downloadManager_->setDelegate(nullptr);
    downloadManager_->cancel(!completedSuccessfully_);
}

void TVKFTPFileDownloadTask::downloadManagerDidReceiveResponseWithResourceSize(TVKFTPDownloadManager &,
                                                                              std::optional<quint64> size) {
    TVKURLResponse response;
    response.url = URL();
    response.mimeType = QStringLiteral("application/octet-stream");
    response.expectedContentLength = qint64(size.value_or(0));
    if (delegate_)
        delegate_->fileDownloadTaskDidReceiveResponse(*this, response);
}

void TVKFTPFileDownloadTask::downloadManagerDidReceiveDataOfLength(TVKFTPDownloadManager &, quint64 total) {
    if (delegate_)
        delegate_->fileDownloadTaskDidReceiveDataOfLength(*this, total);
}

void TVKFTPFileDownloadTask::downloadManagerDidCreateDestinationFile(TVKFTPDownloadManager &, const QString &path) {
    if (delegate_)
        delegate_->fileDownloadTaskDidCreateDestination(*this, QUrl::fromLocalFile(path));
}

void TVKFTPFileDownloadTask::downloadManagerDidFinish(TVKFTPDownloadManager &manager) {
    completedSuccessfully_ = true;
    if (delegate_)
        delegate_->fileDownloadTaskDidFinish(*this, QUrl::fromLocalFile(manager.destinationPath()));
}

void TVKFTPFileDownloadTask::downloadManagerDidFail(TVKFTPDownloadManager &, const Error &error) {
    if (delegate_)
        delegate_->fileDownloadTaskDidFail(*this, error);
}

} // namespace pravon
