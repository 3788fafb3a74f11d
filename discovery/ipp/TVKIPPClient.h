// The printer-attribute query that discovery uses: made for a host, a port and a queue path,
// plain or secure, it sends one Get-Printer-Attributes request (all attributes) and hands its
// caller the TVKIPPDeviceData built from the answer. The base holds what every variant shares;
// TVKRequestConnectionIPPClient carries the request over the IPP library's own connection.
//
// Threads: started, answered and cancelled on one thread (the completion comes on that thread's
// run loop). The owner keeps the client while it resolves; a released client calls nobody.
//
// On this platform there is no URL-session loading system, so useURLSessionClient() answers false
// and the factories make the request-connection variant.
#pragma once

#include "ipp/transport/IPPRequest.h"
#include "platform/foundation/Duration.h"
#include "platform/foundation/Error.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class IPPResponse;
class TVKIPPDeviceData;

class TVKIPPClient {
public:
    using Completion =
        std::function<void(const std::shared_ptr<TVKIPPDeviceData> &, const std::optional<Error> &)>;
    static constexpr Seconds kDefaultTimeoutInterval{10.0};

    // Printer URI "ipp://host:port/queue", posted over http.
    static std::shared_ptr<TVKIPPClient> IPPClientWithHostname(const QString &host, qint64 port,
                                                               const QString &queue);
    // Printer URI "ipps://host:port/queue", posted over https; the device's own (self-signed)
    // certificate is accepted for that host and port.
    static std::shared_ptr<TVKIPPClient> secureIPPClientWithHostname(const QString &host, qint64 port,
                                                                     const QString &queue);
    // Null for an empty host or when no URI can be made (IPv6 hosts are bracketed).
    static std::shared_ptr<TVKIPPClient> IPPClientWithIPPScheme(const QString &ippScheme,
                                                                const QString &connectionScheme,
                                                                const QString &host, qint64 port,
                                                                const QString &queue);
    static bool useURLSessionClient() { return false; }

    explicit TVKIPPClient(QUrl printerURI);
    virtual ~TVKIPPClient() = default;
    TVKIPPClient(const TVKIPPClient &) = delete;
    TVKIPPClient &operator=(const TVKIPPClient &) = delete;

    // Sends the request; ignored while resolving (that completion is then never called).
    virtual void startResolvingWithCompletion(Completion completion) = 0;
    // Stops a running request; its completion is not called. No effect when not resolving.
    virtual void cancel() = 0;
    virtual bool isResolving() const = 0;

    const QUrl &printerURI() const { return printerURI_; }
    Seconds timeoutInterval() const { return timeoutInterval_; }
    void setTimeoutInterval(Seconds timeout) { timeoutInterval_ = timeout; }

    // Values the owner may attach; the client never reads them.
    QUrl imageURL, moreInfoURL, IPPURL;
    QString modelName, deviceDescription;

protected:
    // Get-Printer-Attributes for the printer URI with the client's time-out; null when the IPP
    // library does not accept the URI.
    IPPRequestPtr makeIPPRequest() const;
    // When still resolving: cancels (clearing the state) and calls the completion with the device
    // data of the response (null unless successful-ok) and the error.
    void handleIPPresponse(const std::shared_ptr<IPPResponse> &response, const std::optional<Error> &error,
                           const Completion &completion);

private:
    QUrl printerURI_;
    Seconds timeoutInterval_ = kDefaultTimeoutInterval;
};

} // namespace pravon
