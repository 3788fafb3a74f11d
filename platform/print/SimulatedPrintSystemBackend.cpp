/*
 * Answers printer, paper and PPD queries from a list held in memory. Queries read that list under
 * mutex_, and a failure that has been set is returned ahead of the data. printers() and
 * copyPPDData() first run their gate function, if there is one, and look at the list only
 * afterwards. A queue's PPD is found again through the URL that addQueue() stored in its printer
 * entry.
 */
#include "platform/print/SimulatedPrintSystemBackend.h"

#include <algorithm>

namespace pravon {

QUrl SimulatedPrintSystemBackend::simulatedPPDURL(const QString &identifier) {
    QUrl url;
    // For the identifier "Office" the URL is simulated-ppd:Office; copyPPDData() compares its path
    // with the identifiers, so the path must stay the bare identifier.
    url.setScheme(QStringLiteral("simulated-ppd"));
    url.setPath(identifier);
    return url;
}

void SimulatedPrintSystemBackend::addQueue(Queue queue) {
    // Tests for presence, not content: an empty PPD text still gets a URL. Without a PPD, the URL
    // the caller filled in stays.
    if (queue.ppd)
        queue.printer.ppdURL = simulatedPPDURL(queue.printer.identifier);
    if (queue.printer.name.isEmpty())
        queue.printer.name = queue.printer.identifier;
    std::lock_guard lock(mutex_);
    auto it = std::find_if(queues_.begin(), queues_.end(), [&](const Queue &q) {
        return q.printer.identifier == queue.printer.identifier;
    });
    // A replaced queue keeps its place in the list, so the order of printers() does not change.
    if (it != queues_.end())
        *it = std::move(queue);
    else
        queues_.push_back(std::move(queue));
}

void SimulatedPrintSystemBackend::removeQueue(const QString &identifier) {
    std::lock_guard lock(mutex_);
    queues_.erase(std::remove_if(queues_.begin(), queues_.end(),
                                 [&](const Queue &q) { return q.printer.identifier == identifier; }),
                  queues_.end());
}

void SimulatedPrintSystemBackend::removeAllQueues() {
    std::lock_guard lock(mutex_);
    queues_.clear();
}

void SimulatedPrintSystemBackend::setFailure(std::optional<Error> error) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(error);
}

void SimulatedPrintSystemBackend::setPrintersGate(std::function<void()> gate) {
    std::lock_guard lock(mutex_);
    printersGate_ = std::move(gate);
}

Result<std::vector<PrintSystemPrinter>> SimulatedPrintSystemBackend::printers() {
    // Counted before the gate runs, so a test can see that a call has arrived while the gate still
    // holds it.
    ++printersCalls_;
    std::function<void()> gate;
    {
        std::lock_guard lock(mutex_);
        // The gate is copied and then run without the lock. The mutex is not recursive, so a gate
        // that called addQueue() or setFailure() under it would deadlock.
        gate = printersGate_;
    }
    if (gate)
        gate();
    // The state is read only after the gate returns, so changes made while the caller was held
    // there show in the answer.
    std::lock_guard lock(mutex_);
    if (failure_)
        return *failure_;
    std::vector<PrintSystemPrinter> result;
    for (const Queue &q : queues_)
        result.push_back(q.printer);
    return result;
}

Result<QStringList> SimulatedPrintSystemBackend::destinationNames() {
    ++destinationNamesCalls_;
    std::lock_guard lock(mutex_);
    if (failure_)
        return *failure_;
    QStringList names;
    for (const Queue &q : queues_)
        names.append(q.printer.identifier);
    return names;
}

Result<QList<PrintSystemPaper>> SimulatedPrintSystemBackend::papers(const QString &identifier) {
    std::lock_guard lock(mutex_);
    if (failure_)
        return *failure_;
    // A known queue without papers answers an empty list; only an unknown identifier is an error.
    for (const Queue &q : queues_)
        if (q.printer.identifier == identifier)
            return q.papers;
    return Error::make(PrintSystemErrorDomain, -1, QStringLiteral("No queue %1").arg(identifier));
}

void SimulatedPrintSystemBackend::setPPDFailure(std::optional<Error> error) {
    std::lock_guard lock(mutex_);
    ppdFailure_ = std::move(error);
}

void SimulatedPrintSystemBackend::setPPDGate(std::function<void(const QUrl &)> gate) {
    std::lock_guard lock(mutex_);
    ppdGate_ = std::move(gate);
}

Result<QByteArray> SimulatedPrintSystemBackend::copyPPDData(const QUrl &url) {
    ppdReads_.fetch_add(1);
    std::function<void(const QUrl &)> gate;
    {
        std::lock_guard lock(mutex_);
        gate = ppdGate_;
    }
    if (gate)
        gate(url);
    if (url.isLocalFile())
        return readPPDFile(url.toLocalFile());
    std::lock_guard lock(mutex_);
    // When both failures are set, the general one is the one returned.
    if (failure_)
        return *failure_;
    if (ppdFailure_)
        return *ppdFailure_;
    // A queue that exists but has no PPD ends in the same error as an unknown one.
    if (url.scheme() == QLatin1String("simulated-ppd"))
        for (const Queue &q : queues_)
            if (q.printer.identifier == url.path() && q.ppd)
                return *q.ppd;
    return Error::make(PrintSystemErrorDomain, -1, QStringLiteral("No PPD at %1").arg(url.toString()));
}

std::vector<Result<QByteArray>> SimulatedPrintSystemBackend::copyPPDDataList(const QList<QUrl> &urls) {
    ppdListCalls_.fetch_add(1);
    return IPrintSystemBackend::copyPPDDataList(urls);
}

} // namespace pravon
