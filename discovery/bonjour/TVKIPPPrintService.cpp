/*
 * Resolves an IPP print service by querying the printer and combines the answer with what Bonjour
 * announced. startResolving() builds a client for the best known host, and the completion stores
 * the data and tells the delegate. A service counts as resolved exactly while IPPData_ is set, and
 * the getters for model, description and administration page fall back from one source to the
 * other. IPPClient_ is set only while a query is running, which is what keeps a second one from
 * starting.
 */
#include "discovery/bonjour/TVKIPPPrintService.h"

#include "base/core/TVKSystemVersionHelper.h"
#include "base/logging/TVKLog.h"
#include "discovery/bonjour/TVKNetServiceOriginChecker.h"
#include "discovery/ipp/TVKIPPClient.h"
#include "discovery/ipp/TVKIPPDeviceData.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

namespace pravon {

using namespace TVKSoftwareComponentInfo;

const TVKBonjourServiceClass &TVKIPPPrintService::serviceClass() {
    static const TVKBonjourServiceClass entry{ClassName, serviceTypes(), [](const std::shared_ptr<NetService> &service) {
        auto info = TVKNetServiceInfo::serviceInfoWithNetService(service);
        return info ? std::make_shared<TVKIPPPrintService>(std::move(info)) : nullptr;
    }};
    return entry;
}

// Only the net service snapshot is restored, so a decoded object starts unresolved.
std::shared_ptr<TVKIPPPrintService> TVKIPPPrintService::decode(KeyedUnarchiver &coder) {
    auto info = decodeNetService(coder);
    return info ? std::make_shared<TVKIPPPrintService>(std::move(info)) : nullptr;
}

// These test presence, not content: a note that is empty but not null passes. adminURL() can also
// come from the IPP data, so the result may change from false to true once the printer has
// answered.
bool TVKIPPPrintService::serviceContainsRequiredAirPrintTXTRecords(const TVKIPPPrintService &service) {
    return service.adminURL() && !service.note().isNull() && service.supportedMIMEMediaTypes() &&
           !service.PPDProduct().isNull() && !service.relativePrinterURI().isNull() && service.supportsColor() &&
           service.supportsDuplex() && service.supportedURFCapabilities() && service.deviceUUID();
}

TVKIPPPrintService::~TVKIPPPrintService() {
    cancelResolve();
}

// A service that doesn't announce the capability counts as not having it.
bool TVKIPPPrintService::isScanCapable() const {
    return com_qz_tarvik_isScanCapable(discoveryInfo()).value_or(false);
}

bool TVKIPPPrintService::isFaxCapable() const {
    return com_qz_tarvik_isFaxCapable(discoveryInfo()).value_or(false);
}

void TVKIPPPrintService::startResolving() {
    TVKLog(LogLevel::Debug, "[TVKIPPPrintService] - Start resolving %@ service: %@", netService()->type(), name());
    if (isResolved() || TVKNetServiceOriginChecker::isIPPUSBServiceInfo(*netService())) {
        if (TVKServiceDelegate *d = delegate()) {
            d->serviceDidResolveIPPData(*this, IPPData_);
            return;
        }
    }
    // A query is already running; its single answer serves this call too.
    if (IPPClient_)
        return;
    IPPClient_ = makeIPPClient();
    if (!IPPClient_) {
        TVKLog(LogLevel::Warning, "[TVKIPPPrintService] - Failed to create printer attributes request");
        if (TVKServiceDelegate *d = delegate())
            d->serviceDidResolveIPPData(*this, nullptr);
        return;
    }
    IPPClient_->setTimeoutInterval(IPPQueryTimeoutInterval_);
    // The service owns the client and the client holds this callback, so a strong reference here
    // would form a cycle and keep both alive.
    std::weak_ptr<TVKService> weak = weak_from_this();
    IPPClient_->startResolvingWithCompletion(
        [weak](const std::shared_ptr<TVKIPPDeviceData> &data, const std::optional<Error> &) {
            const auto self = std::static_pointer_cast<TVKIPPPrintService>(weak.lock());
            if (!self)
                return;
            // The client is the caller: it is released at the thread's next pass, not under it.
            if (std::shared_ptr<TVKIPPClient> client = std::move(self->IPPClient_))
                RunLoop::current()->perform([client] {});
            // IPPClient_ is already empty here, so the delegate may call startResolving() again
            // from its callback. A failed query stores null, which leaves the service unresolved
            // and allows another attempt.
            self->IPPData_ = data;
            if (TVKServiceDelegate *d = self->delegate())
                d->serviceDidResolveIPPData(*self, data);
        });
}

// The member is emptied before cancel(), so a callback made during the cancel finds no query in
// flight, while the local reference keeps the client alive.
void TVKIPPPrintService::cancelResolve() {
    if (const std::shared_ptr<TVKIPPClient> client = std::move(IPPClient_))
        client->cancel();
}

void TVKIPPPrintService::updateWithIPPData(const std::shared_ptr<TVKIPPDeviceData> &data) {
    if (!IPPData_ && data)
        IPPData_ = data;
}

bool TVKIPPPrintService::isQZDeviceService() const {
    if (TVKBonjourService::isQZDeviceService())
        return true;
    // The trailing space matters: "qz 500" matches after upper-casing, "QZX 500" does not.
    return IPPData_ && IPPData_->modelName() && IPPData_->modelName()->toUpper().startsWith(QLatin1String("QZ "));
}

// The announced address wins; the printer's own answer only fills the gap.
std::optional<QUrl> TVKIPPPrintService::adminURL() const {
    if (auto url = TVKBonjourService::adminURL())
        return url;
    return IPPData_ ? IPPData_->moreInfoURL() : std::nullopt;
}

std::optional<QUrl> TVKIPPPrintService::deviceImageURL() const {
    return IPPData_ ? IPPData_->imageURL() : std::nullopt;
}

QString TVKIPPPrintService::printerMakeAndModel() const {
    if (IPPData_ && IPPData_->modelName())
        return *IPPData_->modelName();
    return makeAndModelName();
}

// Falls back in three steps: IPP description, IPP model name, announced make and model.
QString TVKIPPPrintService::modelDescription() const {
    if (IPPData_ && IPPData_->deviceDescription())
        return *IPPData_->deviceDescription();
    return printerMakeAndModel();
}

// "printers/office" is shared, "ipp/print" is not, and neither is a service without the record.
bool TVKIPPPrintService::isSharedPrinterService() const {
    return relativePrinterURI().startsWith(QLatin1String("printers/"));
}

bool TVKIPPPrintService::useIPAddressForIPPClient() const {
    return TVKSystemVersionHelper::systemVersion() > 4;
}

// Tries the preferred address if the system uses it, then the host name, then one of the known
// addresses. The set has no order, so with several addresses the last choice is arbitrary.
std::shared_ptr<TVKIPPClient> TVKIPPPrintService::makeIPPClient() const {
    const QString queue = com_qz_tarvik_printerQueueName(discoveryInfo());
    QString host;
    if (useIPAddressForIPPClient())
        host = netService()->preferredHostIPAddress();
    if (host.isEmpty())
        host = netService()->hostName();
    if (host.isEmpty()) {
        const QSet<QString> addresses = netService()->hostIPAddresses();
        if (!addresses.isEmpty())
            host = *addresses.cbegin();
    }
    // A missing queue name is passed as an empty string, not a null one.
    return IPPClientWithHost(host, netService()->port(), queue.isNull() ? QStringLiteral("") : queue);
}

// Subclasses replace only this step to change the transport; host choice, time limit and answer
// handling stay shared.
std::shared_ptr<TVKIPPClient> TVKIPPPrintService::IPPClientWithHost(const QString &host, qint64 port,
                                                                    const QString &queue) const {
    return TVKIPPClient::IPPClientWithHostname(host, port, queue);
}

void TVKIPPPrintService::encodeWithCoder(KeyedArchiver &coder) const {
    TVKBonjourService::encodeWithCoder(coder);
    coder.encodeObject(QStringLiteral("IPPClient"), QVariant());
}

} // namespace pravon
