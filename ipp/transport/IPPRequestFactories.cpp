// The typed factories of IPPRequest for the operations of the IPP and CUPS operation sets.
#include "ipp/transport/IPPRequest.h"

#include "ipp/IPPServerURIs.h"

namespace pravon {

namespace {
IPPRequestPtr withEvents(IPPRequestPtr r, const QStringList &events) {
    if (r)
        r->setNotifyEvents(events);
    return r;
}
} // namespace

IPPRequestPtr IPPRequest::printerAttributesRequest(const QUrl &u) {
    return requestWithIdPrinterURI(0x000B, u);
}
IPPRequestPtr IPPRequest::printerJobsRequest(const QUrl &u) {
    return requestWithIdPrinterURI(0x000A, u);
}
IPPRequestPtr IPPRequest::printerCreateSubscriptionRequest(const QUrl &u, const QStringList &events) {
    return withEvents(requestWithIdPrinterURI(0x0016, u), events);
}
IPPRequestPtr IPPRequest::printerAvailableSubscriptionsRequest(const QUrl &u) {
    return requestWithIdPrinterURI(0x0019, u);
}
IPPRequestPtr IPPRequest::printerPauseRequest(const QUrl &u) {
    return requestWithIdPrinterURI(0x0010, u);
}
IPPRequestPtr IPPRequest::printerResumeRequest(const QUrl &u) {
    return requestWithIdPrinterURI(0x0011, u);
}
IPPRequestPtr IPPRequest::printerPurgeJobsRequest(const QUrl &u) {
    return requestWithIdPrinterURI(0x0012, u);
}
IPPRequestPtr IPPRequest::printerAddModifyQueueRequest(const QUrl &u) {
    return requestWithIdPrinterURI(0x4003, u);
}
IPPRequestPtr IPPRequest::printerRemoveQueueRequest(const QUrl &u) {
    // No URI check beyond the value's own, and no requesting-user-name.
    IPPRequestPtr r = requestWithId(0x4004);
    r->setPrinterURI(u);
    return r;
}
IPPRequestPtr IPPRequest::printerSetDefaultRequest(const QUrl &u) {
    return requestWithIdPrinterURI(0x400A, u);
}

IPPRequestPtr IPPRequest::jobAttributesRequest(const QUrl &jobURI) {
    return requestWithIdJobURI(0x0009, jobURI);
}
IPPRequestPtr IPPRequest::jobAttributesRequest(const QUrl &printerURI, int id) {
    IPPRequestPtr r = requestWithIdPrinterURI(0x0009, printerURI);
    if (r)
        r->addOperationValue(IPPValue::integer(id), QStringLiteral("job-id"));
    return r;
}
IPPRequestPtr IPPRequest::jobCreateRequest(const QUrl &u) {
    return requestWithIdPrinterURI(0x0005, u);
}
IPPRequestPtr IPPRequest::jobPrintRequest(const QUrl &u) {
    return requestWithIdPrinterURI(0x0002, u);
}
IPPRequestPtr IPPRequest::validateJobRequest(const QUrl &u) {
    return requestWithIdPrinterURI(0x0004, u);
}
IPPRequestPtr IPPRequest::jobCancelRequest(const QUrl &u) {
    return requestWithIdJobURI(0x0008, u);
}
IPPRequestPtr IPPRequest::jobHoldRequest(const QUrl &u) {
    return requestWithIdJobURI(0x000C, u);
}
IPPRequestPtr IPPRequest::jobReleaseRequest(const QUrl &u) {
    return requestWithIdJobURI(0x000D, u);
}
IPPRequestPtr IPPRequest::jobRestartRequest(const QUrl &u) {
    return requestWithIdJobURI(0x000E, u);
}
IPPRequestPtr IPPRequest::jobMoveRequest(const QUrl &jobURI, const QUrl &destination) {
    IPPRequestPtr r = requestWithIdJobURI(0x400D, jobURI);
    if (r)
        r->addJobTemplateValue(IPPValue::URI(destination), QStringLiteral("job-printer-uri"));
    return r;
}
IPPRequestPtr IPPRequest::jobAvailableSubscriptionsRequest(const QUrl &u) {
    return requestWithIdJobURI(0x0019, u);
}
IPPRequestPtr IPPRequest::jobCreateSubscriptionRequest(IPPMessage &job, const QUrl &target,
                                                       const QStringList &events) {
    IPPRequestPtr r = withEvents(requestWithIdPrinterURI(0x0017, target), events);
    if (r)
        r->addSubscriptionValue(IPPValue::integer(job.attributeValueForKey(u"job-id").toInt()),
                                QStringLiteral("notify-job-id"));
    return r;
}

IPPRequestPtr IPPRequest::subscriptionOperation(int operationId, int subscriptionId, const QUrl &target) {
    IPPRequestPtr r = requestWithIdPrinterURI(operationId, target);
    if (r)
        r->setSubscriptionId(subscriptionId);
    return r;
}
IPPRequestPtr IPPRequest::subscriptionAttributesRequest(int id, const QUrl &t) {
    return subscriptionOperation(0x0018, id, t);
}
IPPRequestPtr IPPRequest::subscriptionReNewRequest(int id, const QUrl &t) {
    return subscriptionOperation(0x001A, id, t);
}
IPPRequestPtr IPPRequest::subscriptionCancelRequest(int id, const QUrl &t) {
    return subscriptionOperation(0x001B, id, t);
}
IPPRequestPtr IPPRequest::subscriptionGetNotificationsRequest(int id, const QUrl &target) {
    IPPRequestPtr r = requestWithIdPrinterURI(0x001C, target);
    if (r)
        r->addOperationValue(IPPValue::array({IPPValue::integer(id)}),
                             QStringLiteral("notify-subscription-ids"));
    return r;
}

IPPRequestPtr IPPRequest::serverAvailablePrintersRequest() {
    return requestWithId(0x4002);
}
IPPRequestPtr IPPRequest::serverAvailableDevicesRequest() {
    return requestWithId(0x400B);
}
IPPRequestPtr IPPRequest::serverAvailableSubcsriptionsRequest() {
    return requestWithIdPrinterURI(0x0019, TVKFallbackURLs::localServerURI());
}
IPPRequestPtr IPPRequest::serverCreateSubscriptionRequest(const QStringList &events) {
    return withEvents(requestWithIdPrinterURI(0x0016, TVKFallbackURLs::localServerURI()), events);
}
IPPRequestPtr IPPRequest::serverAvailableJobsRequest() {
    return requestWithIdPrinterURI(0x000A, TVKFallbackURLs::localServerURI());
}
IPPRequestPtr IPPRequest::serverDefaultPrintQueueRequest() {
    return requestWithIdPrinterURI(0x4001, TVKFallbackURLs::localServerURI());
}

// "printer-type" carries the bits wanted and "printer-type-mask" the bits looked at; the server
// answers the queues whose type, masked, equals the given type. Each variant asks for the
// property it names (bit set); the local variant's mask 0 filters nothing.
IPPRequestPtr IPPRequest::serverAvailablePrintersFilteringByType(quint32 mask) {
    IPPRequestPtr r = serverAvailablePrintersRequest();
    r->addOperationValue(IPPValue::enumeration(static_cast<qint32>(mask)), QStringLiteral("printer-type"));
    r->addOperationValue(IPPValue::enumeration(static_cast<qint32>(mask)),
                         QStringLiteral("printer-type-mask"));
    return r;
}
IPPRequestPtr IPPRequest::serverAvailableLocalPrintersRequest() {
    return serverAvailablePrintersFilteringByType(0);
}
IPPRequestPtr IPPRequest::serverAvailableRemotePrintersRequest() {
    return serverAvailablePrintersFilteringByType(0x2);
}
IPPRequestPtr IPPRequest::serverAvailableColorPrintersRequest() {
    return serverAvailablePrintersFilteringByType(0x8);
}
IPPRequestPtr IPPRequest::serverAvailableGrayscalePrintersRequest() {
    return serverAvailablePrintersFilteringByType(0x4);
}
IPPRequestPtr IPPRequest::serverAvailableNotSharedPrintersRequest() {
    return serverAvailablePrintersFilteringByType(0x200000);
}
IPPRequestPtr IPPRequest::serverAvailablePrintersRequringAuthenticationRequest() {
    return serverAvailablePrintersFilteringByType(0x400000);
}

} // namespace pravon
