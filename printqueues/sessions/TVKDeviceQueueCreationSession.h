// One administrative change on the local print server: adding one print queue with its PPD.
// The factory chooses the variant by the administrator test, made anew for each session: an
// administrator's session goes through the print-server library (TVKDeviceQueueCreationCUPSSession),
// anyone else's through the program's IPP library with credentials asked of the delegate
// (TVKDeviceQueueCreationIPPSession). The base class does nothing.
//
// Threads: made, started, cancelled and answered on the main thread. Owned by a std::shared_ptr
// (work in flight holds it weakly); releasing a session cancels it. The delegate is not retained.
#pragma once

#include "printqueues/sessions/TVKDeviceQueueCreationSessionDelegate.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <memory>

namespace pravon {

class TVKDeviceQueueCreationSession : public std::enable_shared_from_this<TVKDeviceQueueCreationSession> {
public:
    // The variant for the current user; null unless the name, both URIs and the PPD data are
    // present (the location may be empty).
    static std::shared_ptr<TVKDeviceQueueCreationSession> sessionWithQueueName(const QString &queueName,
                                                                               const QUrl &IPPPrinterURI,
                                                                               const QString &deviceURI,
                                                                               const QByteArray &PPDData,
                                                                               const QString &location);
    // The current user is an administrator (the print-server library's variant is made).
    static bool useCUPSCreationSession();
    static bool needClientAuthenticationHandling() { return !useCUPSCreationSession(); }
    // Whether the values suffice for a session.
    static bool isValid(const QString &queueName, const QUrl &IPPPrinterURI, const QString &deviceURI,
                        const QByteArray &PPDData);

    virtual ~TVKDeviceQueueCreationSession() = default;

    TVKDeviceQueueCreationSessionDelegate *delegate() const { return delegate_; }
    void setDelegate(TVKDeviceQueueCreationSessionDelegate *delegate) { delegate_ = delegate; }
    const QString &queueName() const { return queueName_; }
    const QUrl &IPPPrinterURI() const { return IPPPrinterURI_; }
    // A text: a scanner-only queue's URI names a scanner UUID, not a host.
    const QString &deviceURI() const { return deviceURI_; }
    const QByteArray &PPDData() const { return PPDData_; }
    const QString &location() const { return location_; }

    virtual void start() {}
    // Stops without a report.
    virtual void cancel() {}
    // Answers a credentials demand; empty values give up.
    virtual void continueWithUsername(const QString &username, const QString &password) {
        (void)username;
        (void)password;
    }

protected:
    TVKDeviceQueueCreationSession(QString queueName, QUrl IPPPrinterURI, QString deviceURI, QByteArray PPDData,
                                  QString location)
        : queueName_(std::move(queueName)), IPPPrinterURI_(std::move(IPPPrinterURI)),
          deviceURI_(std::move(deviceURI)), PPDData_(std::move(PPDData)), location_(std::move(location)) {}

private:
    TVKDeviceQueueCreationSessionDelegate *delegate_ = nullptr;
    QString queueName_;
    QUrl IPPPrinterURI_;
    QString deviceURI_;
    QByteArray PPDData_;
    QString location_;
};

} // namespace pravon
