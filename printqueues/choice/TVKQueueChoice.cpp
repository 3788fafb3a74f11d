#include "printqueues/choice/TVKQueueChoice.h"

#include <QSet>

namespace pravon {

TVKQueueChoice TVKQueueChoice::choose(Purpose purpose, const TVKPrinterQueueSet &queues,
                                      const TVKQueueMatchingBlock &block) {
    TVKQueueChoice choice;
    choice.purpose_ = purpose;
    if (!block)
        return choice;
    if (purpose == Purpose::Update) {
        for (const TVKPrinterQueueRef &queue : queues)
            if (queue && block(*queue) == TVKQueueMatchThisDeviceRedo)
                choice.queues_.push_back({queue->identifier(), Reason::NeedsUpdate});
        return choice;
    }
    QSet<QString> matched;
    QSet<QString> matchedURIs;
    for (const TVKPrinterQueueRef &queue : queues) {
        if (!queue)
            continue;
        const TVKDriverOrigin origin = queue->driverOrigin();
        if (origin != TVKDriverOriginGeneric && origin != TVKDriverOriginAirPrint)
            continue;
        // A queue only of the same model may be another device's: it stays.
        const TVKQueueMatchResult match = block(*queue);
        if (match != TVKQueueMatchThisDevice && match != TVKQueueMatchThisDeviceRedo)
            continue;
        choice.queues_.push_back(
            {queue->identifier(), origin == TVKDriverOriginGeneric ? Reason::GenericDriver : Reason::AirPrintDriver});
        matched.insert(queue->identifier());
        if (queue->deviceURI())
            matchedURIs.insert(*queue->deviceURI());
    }
    for (const TVKPrinterQueueRef &queue : queues)
        if (queue && queue->driverOrigin() == TVKDriverOriginAirPrint && queue->isFax() &&
            !matched.contains(queue->identifier()) && queue->deviceURI() && matchedURIs.contains(*queue->deviceURI()))
            choice.queues_.push_back({queue->identifier(), Reason::FaxTwin});
    return choice;
}

QStringList TVKQueueChoice::identifiers() const {
    QStringList out;
    for (const ChosenQueue &queue : queues_)
        out << queue.identifier;
    return out;
}

} // namespace pravon
