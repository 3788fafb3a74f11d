// An administrator's queue creation: on a worker of the global queue, under the process's shared
// print-server lock, the PPD is written to a fresh file of the user's temporary folder and the
// queue is added through the print-server administration (by default the real one on the
// configured local print server); the file is deleted afterwards, whatever happened. When the
// server demands credentials, the delegate is asked on the main thread (the answer comes through
// continueWithUsername()). The report: success for status 0, else an error of
// "TVKDeviceQueueCreationCUPSSessionError" whose code is the status.
//
// Threads: the main thread, besides its worker. Owned by a std::shared_ptr; the worker holds it
// weakly, so a session released meanwhile reports nothing.
#pragma once

#include "platform/print/IPrintServerAdministration.h"
#include "printqueues/sessions/TVKCUPSQueueSession.h"
#include "printqueues/sessions/TVKDeviceQueueCreationSession.h"

namespace pravon {

class TVKDeviceQueueCreationCUPSSession : public TVKCUPSQueueSession<TVKDeviceQueueCreationSession> {
public:
    static inline const QString ErrorDomain = QStringLiteral("TVKDeviceQueueCreationCUPSSessionError");

    // Null unless the values suffice (see TVKDeviceQueueCreationSession::isValid). A null
    // administration: the configured local print server through the print-server library.
    static std::shared_ptr<TVKDeviceQueueCreationCUPSSession>
    make(const QString &queueName, const QUrl &IPPPrinterURI, const QString &deviceURI, const QByteArray &PPDData,
         const QString &location, std::shared_ptr<IPrintServerAdministration> administration = nullptr);

    ~TVKDeviceQueueCreationCUPSSession() override;

    void start() override;

    // The path of the last run's temporary PPD file (tests check that it is gone).
    QString lastPPDPath() const { return lastPPDPath_; }

    TVKDeviceQueueCreationCUPSSession(QString queueName, QUrl IPPPrinterURI, QString deviceURI, QByteArray PPDData,
                                      QString location, std::shared_ptr<IPrintServerAdministration> administration);

private:
    std::shared_ptr<IPrintServerAdministration> administration_;
    QString lastPPDPath_;
};

} // namespace pravon
