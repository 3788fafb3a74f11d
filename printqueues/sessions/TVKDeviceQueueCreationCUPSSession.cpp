#include "printqueues/sessions/TVKDeviceQueueCreationCUPSSession.h"

#include "base/logging/TVKLog.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/UserFolders.h"
#include "printqueues/sessions/TVKCUPSAdministration.h"
#include "printqueues/sessions/TVKCUPSSharedLock.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUuid>

namespace pravon {

namespace {

// A fresh path "<temporary folder>/<UUID>.ppd"; empty when there is no temporary folder.
QString creationSessionPPDPath() {
    const Result<QString> folder = UserFolders::temporaryFolder();
    if (!folder)
        return {};
    return QDir(folder.value()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                                         QStringLiteral(".ppd"));
}

bool writeCreationSessionPPD(const QString &path, const QByteArray &data) {
    if (path.isEmpty())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(data);
    return file.commit();
}

} // namespace

std::shared_ptr<TVKDeviceQueueCreationCUPSSession>
TVKDeviceQueueCreationCUPSSession::make(const QString &queueName, const QUrl &IPPPrinterURI, const QString &deviceURI,
                                        const QByteArray &PPDData, const QString &location,
                                        std::shared_ptr<IPrintServerAdministration> administration) {
    if (!isValid(queueName, IPPPrinterURI, deviceURI, PPDData))
        return nullptr;
    if (!administration)
        administration = TVKCUPSAdministration::localServerAdministration();
    return std::make_shared<TVKDeviceQueueCreationCUPSSession>(queueName, IPPPrinterURI, deviceURI, PPDData,
                                                               location, std::move(administration));
}

TVKDeviceQueueCreationCUPSSession::TVKDeviceQueueCreationCUPSSession(
    QString queueName, QUrl IPPPrinterURI, QString deviceURI, QByteArray PPDData, QString location,
    std::shared_ptr<IPrintServerAdministration> administration)
    : TVKDeviceQueueCreationSession(std::move(queueName), std::move(IPPPrinterURI), std::move(deviceURI),
                                    std::move(PPDData), std::move(location)),
      administration_(std::move(administration)), run_(QStringLiteral("TVKDeviceQueueCreationCUPSSession")) {}

TVKDeviceQueueCreationCUPSSession::~TVKDeviceQueueCreationCUPSSession() {
    cancel();
}

void TVKDeviceQueueCreationCUPSSession::start() {
    if (run_.inProgress()) {
        TVKLog(6, "[TVKDeviceQueueCreationCUPSSession] - Creation is in progress");
        return;
    }
    std::weak_ptr<TVKDeviceQueueCreationSession> weak = weak_from_this();
    run_.begin([weak] {
        if (auto self = std::static_pointer_cast<TVKDeviceQueueCreationCUPSSession>(weak.lock()))
            self->credentialsDemanded();
    });
    const std::shared_ptr<TVKCancellationToken> token = run_.token();
    const std::shared_ptr<TVKCUPSCredentialsExchange> exchange = run_.exchange();
    const std::shared_ptr<RunLoop> loop = run_.loop();
    const QString path = creationSessionPPDPath();
    lastPPDPath_ = path;
    const PrintServerQueueSettings settings{IPPPrinterURI(), deviceURI(), queueName(), location()};
    const QByteArray data = PPDData();
    const std::shared_ptr<IPrintServerAdministration> administration = administration_;
    DispatchQueue::global()->async([weak, token, exchange, loop, path, settings, data, administration] {
        int status = IPrintServerAdministration::StatusNotPossible;
        const bool written = writeCreationSessionPPD(path, data);
        {
            std::lock_guard lock(NSLock_TVKCUPSSharedLock::com_qz_tarvik_sharedCUPSLock());
            if (!token->isCancelled() && written) {
                status = administration->addModifyQueue(settings, path, exchange->block());
                TVKLog(6, "[TVKDeviceQueueCreationCUPSSession] - CUPS request did finish with status: %d", status);
            }
        }
        if (!path.isEmpty())
            QFile::remove(path);
        if (token->isCancelled())
            return;
        loop->perform([weak, token, status] {
            auto self = std::static_pointer_cast<TVKDeviceQueueCreationCUPSSession>(weak.lock());
            if (self && self->run_.isCurrent(token))
                self->report(status);
        });
    });
}

void TVKDeviceQueueCreationCUPSSession::credentialsDemanded() {
    if (TVKDeviceQueueCreationSessionDelegate *d = delegate())
        d->sessionDidReceiveAuthenticationChallenge(*this);
    else
        run_.decline();
}

void TVKDeviceQueueCreationCUPSSession::continueWithUsername(const QString &username, const QString &password) {
    run_.continueWithUsername(username, password);
}

void TVKDeviceQueueCreationCUPSSession::cancel() {
    run_.cancel();
}

void TVKDeviceQueueCreationCUPSSession::report(int status) {
    const std::optional<Error> error = run_.finish(status, ErrorDomain);
    if (TVKDeviceQueueCreationSessionDelegate *d = delegate())
        d->sessionDidFinishWithError(*this, error);
}

} // namespace pravon
