/*
 * Tracks one request from creation to its report. Both handle calls lead to take, which strikes
 * the name off the awaited list and records an error if it came without a value. The owner checks
 * isRequestCompleted after each offer and then calls reportResult once.
 */
#include "websetup/taskhost/TVKTaskHostAttributeRequestHandler.h"

#include "devicekit/url/VKUUID.h"

namespace pravon {

TVKTaskHostAttributeRequestHandler::TVKTaskHostAttributeRequestHandler(QString printerURI, QStringList names,
                                                                       Results results,
                                                                       CompletionHandler completionHandler)
    : printerURI_(std::move(printerURI)), attributeNames_(std::move(names)), results_(std::move(results)),
      completionHandler_(std::move(completionHandler)) {
    if (const auto uuid = VKUUID::uniqueUUID())
        identifier_ = uuid->stringRepresentation();
}

void TVKTaskHostAttributeRequestHandler::handleHostAttribute(const Attribute &value, const QString &name) {
    take(value, name);
}

void TVKTaskHostAttributeRequestHandler::handleDeviceAttribute(const Attribute &value, const QString &name,
                                                               const QString &uri) {
    // A host request has an empty printerURI_, so no device attribute can match it.
    if (name.isEmpty() || uri.isEmpty() || uri != printerURI_)
        return;
    take(value, name);
}

void TVKTaskHostAttributeRequestHandler::take(const Attribute &value, const QString &name) {
    if (!attributeNames_.contains(name))
        return;
    // removeAll also clears a name that was requested twice; a single removal would leave the
    // request waiting.
    attributeNames_.removeAll(name);
    // Only failures are recorded; the value itself stays in the host's table.
    if (!value || !value->isValid())
        results_.insert(name, Error(ErrorDomain, NotAvailableCode));
}

void TVKTaskHostAttributeRequestHandler::reportResult() const {
    if (completionHandler_)
        completionHandler_(results_);
}

} // namespace pravon
