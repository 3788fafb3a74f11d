/*
 * Writes the PPD to a temporary file on a worker, adds the queue through the administration and
 * deletes the file. make() checks the values and fills in the default administration. start()
 * hands startRun() a maker that runs at once on the calling thread and copies what the worker
 * needs, so the work itself does not touch the session. The status it returns goes back through
 * startRun(), which drops it if the run was cancelled.
 */
#include "printqueues/sessions/TVKDeviceQueueCreationCUPSSession.h"

#include "base/logging/TVKLog.h"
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
    // The result goes unchecked here because a failed write makes commit() return false and leaves
    // no file at the fresh path.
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
    : TVKCUPSQueueSession(QStringLiteral("TVKDeviceQueueCreationCUPSSession"), ErrorDomain, std::move(queueName),
                          std::move(IPPPrinterURI), std::move(deviceURI), std::move(PPDData), std::move(location)),
      administration_(std::move(administration)) {}

TVKDeviceQueueCreationCUPSSession::~TVKDeviceQueueCreationCUPSSession() {
    // Lets a worker waiting for credentials go on; its weak reference to the session is dead by
    // now, so nothing is reported.
    cancel();
}

void TVKDeviceQueueCreationCUPSSession::start() {
    startRun("Creation is in progress", [this]() -> Work {
        const QString path = creationSessionPPDPath();
        lastPPDPath_ = path;
        const PrintServerQueueSettings settings{IPPPrinterURI(), deviceURI(), queueName(), location()};
        const QByteArray data = PPDData();
        const std::shared_ptr<IPrintServerAdministration> administration = administration_;
        return [path, settings, data, administration](const std::shared_ptr<TVKCancellationToken> &token,
                                                      const std::shared_ptr<TVKCUPSCredentialsExchange> &exchange)
                   -> std::optional<int> {
            // Stays the reported status when the file could not be written: addModifyQueue() is
            // then not called.
            int status = IPrintServerAdministration::StatusNotPossible;
            const bool written = writeCreationSessionPPD(path, data);
            {
                std::lock_guard lock(NSLock_TVKCUPSSharedLock::com_qz_tarvik_sharedCUPSLock());
                // Other sequences may hold the lock for a while, so the token is read only once it
                // is taken.
                if (!token->isCancelled() && written) {
                    // A wait for credentials in this call keeps the shared lock held; the
                    // session's loop must stay free meanwhile, since the demand is delivered
                    // there.
                    status = administration->addModifyQueue(settings, path, exchange->block());
                    TVKLog(LogLevel::Info, "[TVKDeviceQueueCreationCUPSSession] - CUPS request did finish with status: %d", status);
                }
            }
            // Reached after a failed write or a cancellation too; the path is empty when there was
            // no temporary folder.
            if (!path.isEmpty())
                QFile::remove(path);
            return status;
        };
    });
}

} // namespace pravon
