// The typed factories of IPPRequest for the operations of the IPP and CUPS operation sets.
#include "ipp/transport/IPPRequest.h"

#include "ipp/IPPServerURIs.h"

namespace pravon {

namespace {
// A null request passes straight through, so a factory can nest the call that builds the request
// and still hand its caller the null for a URL that does not conform. An empty list is forwarded
// as a present value, not as nullopt.
IPPRequestPtr withEvents(IPPRequestPtr r, const QStringList &events) {
    if (r)
        r->setNotifyEvents(events);
    return r;
}
} // namespace

IPPRequestPtr IPPRequest::printerAttributesRequest(const QUrl &u) {
    return requestWithIdPrinterURI(IPPOperation::GetPrinterAttributes, u);
}
IPPRequestPtr IPPRequest::printerJobsRequest(const QUrl &u) {
    return requestWithIdPrinterURI(IPPOperation::GetJobs, u);
}
// The URL is judged first; events are added only to a request that exists, so a null here means
// the URL was refused, whatever the events were.
IPPRequestPtr IPPRequest::printerCreateSubscriptionRequest(const QUrl &u, const QStringList &events) {
    return withEvents(requestWithIdPrinterURI(IPPOperation::CreatePrinterSubscriptions, u), events);
}
IPPRequestPtr IPPRequest::printerAvailableSubscriptionsRequest(const QUrl &u) {
    return requestWithIdPrinterURI(IPPOperation::GetSubscriptions, u);
}
IPPRequestPtr IPPRequest::printerPauseRequest(const QUrl &u) {
    return requestWithIdPrinterURI(IPPOperation::PausePrinter, u);
}
IPPRequestPtr IPPRequest::printerResumeRequest(const QUrl &u) {
    return requestWithIdPrinterURI(IPPOperation::ResumePrinter, u);
}
IPPRequestPtr IPPRequest::printerPurgeJobsRequest(const QUrl &u) {
    return requestWithIdPrinterURI(IPPOperation::PurgeJobs, u);
}
IPPRequestPtr IPPRequest::printerAddModifyQueueRequest(const QUrl &u) {
    return requestWithIdPrinterURI(IPPOperation::CupsAddModifyPrinter, u);
}
// Built on requestWithId, so a refused URL does not come back as null here; that is why the result
// is used without the check other factories make.
IPPRequestPtr IPPRequest::printerRemoveQueueRequest(const QUrl &u) {
    // No URI check beyond the value's own, and no requesting-user-name.
    IPPRequestPtr r = requestWithId(IPPOperation::CupsDeletePrinter);
    // This setter is declared to throw std::invalid_argument for an invalid URL, so callers must
    // expect an exception where the sibling factories return null.
    r->setPrinterURI(u);
    return r;
}
IPPRequestPtr IPPRequest::printerSetDefaultRequest(const QUrl &u) {
    return requestWithIdPrinterURI(IPPOperation::CupsSetDefault, u);
}

IPPRequestPtr IPPRequest::jobAttributesRequest(const QUrl &jobURI) {
    return requestWithIdJobURI(IPPOperation::GetJobAttributes, jobURI);
}
// Names the job by its printer and number instead of by a job URI: for id 42 the request carries
// the printer's URI plus an integer "job-id" of 42 among the operation attributes.
IPPRequestPtr IPPRequest::jobAttributesRequest(const QUrl &printerURI, int id) {
    IPPRequestPtr r = requestWithIdPrinterURI(IPPOperation::GetJobAttributes, printerURI);
    if (r)
        r->addOperationValue(IPPValue::integer(id), QStringLiteral("job-id"));
    return r;
}
IPPRequestPtr IPPRequest::jobCreateRequest(const QUrl &u) {
    return requestWithIdPrinterURI(IPPOperation::CreateJob, u);
}
IPPRequestPtr IPPRequest::jobPrintRequest(const QUrl &u) {
    return requestWithIdPrinterURI(IPPOperation::PrintJob, u);
}
IPPRequestPtr IPPRequest::validateJobRequest(const QUrl &u) {
    return requestWithIdPrinterURI(IPPOperation::ValidateJob, u);
}
IPPRequestPtr IPPRequest::jobCancelRequest(const QUrl &u) {
    return requestWithIdJobURI(IPPOperation::CancelJob, u);
}
IPPRequestPtr IPPRequest::jobHoldRequest(const QUrl &u) {
    return requestWithIdJobURI(IPPOperation::HoldJob, u);
}
IPPRequestPtr IPPRequest::jobReleaseRequest(const QUrl &u) {
    return requestWithIdJobURI(IPPOperation::ReleaseJob, u);
}
IPPRequestPtr IPPRequest::jobRestartRequest(const QUrl &u) {
    return requestWithIdJobURI(IPPOperation::RestartJob, u);
}
// The two URLs play different parts: jobURI selects the job and alone decides whether the result
// is null, while destination travels as a job attribute.
IPPRequestPtr IPPRequest::jobMoveRequest(const QUrl &jobURI, const QUrl &destination) {
    IPPRequestPtr r = requestWithIdJobURI(IPPOperation::CupsMoveJob, jobURI);
    if (r)
        r->addJobTemplateValue(IPPValue::URI(destination), QStringLiteral("job-printer-uri"));
    return r;
}
IPPRequestPtr IPPRequest::jobAvailableSubscriptionsRequest(const QUrl &u) {
    return requestWithIdJobURI(IPPOperation::GetSubscriptions, u);
}
// Here job is only read for its "job-id", and target is the printer the subscription is created
// on. The message must already hold that id, because toInt() gives 0 for a value that is not a
// number.
IPPRequestPtr IPPRequest::jobCreateSubscriptionRequest(IPPMessage &job, const QUrl &target,
                                                       const QStringList &events) {
    IPPRequestPtr r =
        withEvents(requestWithIdPrinterURI(IPPOperation::CreateJobSubscriptions, target), events);
    if (r)
        r->addSubscriptionValue(IPPValue::integer(job.attributeValueForKey(u"job-id").toInt()),
                                QStringLiteral("notify-job-id"));
    return r;
}

// Shared base for the operations that name one subscription by a single id; target is sent as the
// printer URI, and a refused target gives null before the id is set.
IPPRequestPtr IPPRequest::subscriptionOperation(int operationId, int subscriptionId, const QUrl &target) {
    IPPRequestPtr r = requestWithIdPrinterURI(operationId, target);
    if (r)
        r->setSubscriptionId(subscriptionId);
    return r;
}
IPPRequestPtr IPPRequest::subscriptionAttributesRequest(int id, const QUrl &t) {
    return subscriptionOperation(IPPOperation::GetSubscriptionAttributes, id, t);
}
IPPRequestPtr IPPRequest::subscriptionReNewRequest(int id, const QUrl &t) {
    return subscriptionOperation(IPPOperation::RenewSubscription, id, t);
}
IPPRequestPtr IPPRequest::subscriptionCancelRequest(int id, const QUrl &t) {
    return subscriptionOperation(IPPOperation::CancelSubscription, id, t);
}
// Does not go through subscriptionOperation because this operation takes a list under a plural
// name: id 7 is sent as a one-element array holding 7.
IPPRequestPtr IPPRequest::subscriptionGetNotificationsRequest(int id, const QUrl &target) {
    IPPRequestPtr r = requestWithIdPrinterURI(IPPOperation::GetNotifications, target);
    if (r)
        r->addOperationValue(IPPValue::array({IPPValue::integer(id)}),
                             QStringLiteral("notify-subscription-ids"));
    return r;
}

// There is no URL to refuse, so the result is not null; serverAvailablePrintersFilteringByType
// relies on this when it adds attributes unchecked.
IPPRequestPtr IPPRequest::serverAvailablePrintersRequest() {
    return requestWithId(IPPOperation::CupsGetPrinters);
}
IPPRequestPtr IPPRequest::serverAvailableDevicesRequest() {
    return requestWithId(IPPOperation::CupsGetDevices);
}
// The server-wide variants reuse the printer operations with the local server's own URI as
// "printer-uri", so the target, not the operation, widens the scope.
IPPRequestPtr IPPRequest::serverAvailableSubcsriptionsRequest() {
    return requestWithIdPrinterURI(IPPOperation::GetSubscriptions, TVKFallbackURLs::localServerURI());
}
IPPRequestPtr IPPRequest::serverCreateSubscriptionRequest(const QStringList &events) {
    return withEvents(
        requestWithIdPrinterURI(IPPOperation::CreatePrinterSubscriptions, TVKFallbackURLs::localServerURI()),
        events);
}
IPPRequestPtr IPPRequest::serverAvailableJobsRequest() {
    return requestWithIdPrinterURI(IPPOperation::GetJobs, TVKFallbackURLs::localServerURI());
}
IPPRequestPtr IPPRequest::serverDefaultPrintQueueRequest() {
    return requestWithIdPrinterURI(IPPOperation::CupsGetDefault, TVKFallbackURLs::localServerURI());
}

// "printer-type" carries the bits wanted and "printer-type-mask" the bits looked at; the server
// answers the queues whose type, masked, equals the given type. Each variant asks for the
// property it names (bit set); the local variant's mask 0 filters nothing.
IPPRequestPtr IPPRequest::serverAvailablePrintersFilteringByType(quint32 mask) {
    IPPRequestPtr r = serverAvailablePrintersRequest();
    // The same number goes into both attributes, so a filter can ask only for set bits, never for
    // clear ones. With 0x2, a queue of type 0xA matches (0xA & 0x2 is 0x2) and one of type 0x8
    // does not (the result is 0). The cast keeps the bit pattern, as IPP enums are signed 32-bit
    // values.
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
// Tests a different bit from the color variant, so the two lists can overlap: a queue of type 0xC
// has both 0x4 and 0x8 set and appears in each.
IPPRequestPtr IPPRequest::serverAvailableGrayscalePrintersRequest() {
    return serverAvailablePrintersFilteringByType(0x4);
}
IPPRequestPtr IPPRequest::serverAvailableNotSharedPrintersRequest() {
    return serverAvailablePrintersFilteringByType(0x200000);
}
// Bit 22 is the highest used by these variants, so the value stays positive after the cast to
// qint32.
IPPRequestPtr IPPRequest::serverAvailablePrintersRequringAuthenticationRequest() {
    return serverAvailablePrintersFilteringByType(0x400000);
}

} // namespace pravon
