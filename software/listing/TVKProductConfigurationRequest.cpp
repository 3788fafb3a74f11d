/*
 * Makes a session for one device, registers the discovery tree and the product configuration that
 * depends on it, and schedules only the latter by name.
 */
#include "software/listing/TVKProductConfigurationRequest.h"

#include "discovery/printer/ITVKPrinter.h"
#include "netconfig/vesk/TVKVeskDiscoveryTree.h"
#include "netconfig/vesk/TVKVeskProductConfiguration.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>

namespace pravon {

VKVeskSessionRef TVKProductConfigurationRequest::schedule(const ITVKPrinter &device, Completion completion,
                                                         bool &scheduled) {
    scheduled = false;
    // The cast leaves the configuration null when the result is null or of another type, so a
    // completion can see a result without a configuration.
    const auto finish = [completion](const VKObjectPtr &result, const std::optional<Error> &error) {
        if (completion)
            completion(result, std::dynamic_pointer_cast<TVKVeskProductConfiguration>(result), error);
    };
    const std::optional<QUrl> printerURI = device.printerURI();
    const std::optional<QUrl> baseURL = device.baseVeskURL();
    VKVeskSessionRef session = VKVeskSession::make(printerURI.value_or(QUrl()), baseURL.value_or(QUrl()), false, false);
    if (!session)
        return nullptr;
    // A missing or non-numeric setting reads as 0 and means the default: 0 gives 3 attempts, 2
    // gives 2, and 10 is cut to 3.
    const quint64 setting = UserDefaults::standard().objectForKey(AttemptsKey).toULongLong();
    const quint64 attempts = setting > 0 ? std::min(setting, DefaultAttempts) : DefaultAttempts;
    const QString tree = QStringLiteral("DiscoveryTree");
    const QString product = QStringLiteral("ProductConfigDyn");
    (void)session->registerDataRetrievingRequestWithName(tree, QStringLiteral("/DevMgmt/DiscoveryTree.xml"),
                                                         &TVKVeskDiscoveryTree::staticClass(), attempts, true);
    (void)session->registerDataRetrievingRequestWithName(
        product, QStringList{tree}, QStringLiteral("DiscoveryTree{'pathForResource:', 'vesk:qzVeskProductConfigDyn'}"),
        &TVKVeskProductConfiguration::staticClass(), true);
    // The session is returned even when scheduling failed, so a caller has to test `scheduled` and
    // not the pointer to know whether a completion will come.
    scheduled = !session->scheduleRequestRegisteredWithName(product, finish).isNull();
    return session;
}

} // namespace pravon
