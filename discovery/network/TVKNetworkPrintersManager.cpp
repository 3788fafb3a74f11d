#include "discovery/network/TVKNetworkPrintersManager.h"

#include "base/logging/TVKLog.h"
#include "devicekit/runloop/VKBlockRunLoopOperation.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/OperationQueue.h"

#include <functional>

namespace pravon {

std::shared_ptr<TVKNetworkPrintersManager> TVKNetworkPrintersManager::make() {
    return std::shared_ptr<TVKNetworkPrintersManager>(new TVKNetworkPrintersManager());
}

TVKNetworkPrintersManager::TVKNetworkPrintersManager()
    : browserQueue_(OperationQueue::make(QStringLiteral("TVKNetworkPrintersManager"))) {
    browserQueue_->setMaxConcurrentOperationCount(1);
}

// The browser's delegate for one browsing run, on the browsing thread: hands each report to the
// main thread, where it reaches the manager only while the manager lives and the run it belongs
// to goes on. Held by the run's operation; holds the manager weakly, so the operation may end
// after the manager has gone.
class TVKNetworkPrintersManager::BrowserReports final : public TVKPrintServicesBrowserDelegate {
public:
    BrowserReports(std::weak_ptr<TVKNetworkPrintersManager> manager, quint64 run)
        : manager_(std::move(manager)), run_(run) {}

    void printServicesBrowserDidFindServicesGroup(TVKPrintServicesBrowser &,
                                                  const std::shared_ptr<TVKPrintServicesGroup> &group) override {
        if (group)
            deliver([group](TVKNetworkPrintersManager &manager) { manager.handleServicesGroup(group); });
    }
    void printServicesBrowserDidRemoveServiceWithID(TVKPrintServicesBrowser &, const QString &identifier) override {
        if (!identifier.isEmpty())
            deliver([identifier](TVKNetworkPrintersManager &manager) { manager.handleRemovedServiceWithID(identifier); });
    }

private:
    void deliver(std::function<void(TVKNetworkPrintersManager &)> report) const {
        DispatchQueue::main()->async([manager = manager_, run = run_, report = std::move(report)] {
            const auto alive = manager.lock();
            if (alive && alive->browsing_ && alive->generation_ == run)
                report(*alive);
        });
    }

    const std::weak_ptr<TVKNetworkPrintersManager> manager_;
    const quint64 run_;
};

TVKNetworkPrintersManager::~TVKNetworkPrintersManager() { stopBrowsing(); }

void TVKNetworkPrintersManager::startBrowsing(TVKPrintServicesBrowser::ServiceFilter filter) {
    if (browsing_)
        return;
    browsing_ = true;
    const bool extended = useExtendedBrowseProtocols_;
    const bool reportIPPUSB = reportIPPUSBPrinters_;
    serviceFilter_ = filter;
    auto reports = std::make_shared<BrowserReports>(weak_from_this(), ++generation_);
    // The queue is serial: the run browses once a stopped one still ending has ended.
    auto operation = std::make_shared<VKBlockRunLoopOperation>(
        [reports, filter = std::move(filter), extended, reportIPPUSB](VKBlockRunLoopOperation &op) {
            browseInOperation(op, filter, extended, reportIPPUSB, *reports);
        });
    browserQueue_->addOperation(operation);
}

void TVKNetworkPrintersManager::browseInOperation(VKRunLoopOperation &operation,
                                                  const TVKPrintServicesBrowser::ServiceFilter &filter, bool extended,
                                                  bool reportIPPUSB, TVKPrintServicesBrowserDelegate &reports) {
    TVKLog(LogLevel::Debug, "Start browsing for local printers");
    auto browser = TVKPrintServicesBrowser::make();
    browser->setServiceMatchingFilter(filter);
    browser->setUseExtendedBrowseProtocols(extended);
    browser->setReportIPPUSBServices(reportIPPUSB);
    browser->setDelegate(&reports);
    browser->start();
    operation.runUntil({});
    browser->stop();
    browser->setDelegate(nullptr);
    TVKLog(LogLevel::Debug, "Stop browsing for local printers");
}

void TVKNetworkPrintersManager::stopBrowsing() {
    if (!browsing_)
        return;
    browsing_ = false;
    // The run ends on its own thread, where the browsers may take a while to let go: nothing
    // here waits for that. What it still reports is dropped on the main thread.
    TVKLog(LogLevel::Debug, "[TVKNetworkPrintersManager] - Stop browsing for local printers");
    browserQueue_->cancelAllOperations();
    discoveredPrintersData_.clear();
}

void TVKNetworkPrintersManager::handleServicesGroup(const std::shared_ptr<TVKPrintServicesGroup> &group) {
    const QList<std::shared_ptr<TVKNetworkPrinter>> printers = discoveredPrintersData_;
    for (const auto &printer : printers)
        if (printer->appendServicesGroup(group))
            return;
    auto printer = TVKNetworkPrinter::printerWithServicesGroup(group, imageLoader_);
    if (!printer)
        return;
    discoveredPrintersData_.append(printer);
    if (delegate_)
        delegate_->networkPrintersManagerDidAddPrinter(*this, printer);
}

void TVKNetworkPrintersManager::handleRemovedServiceWithID(const QString &identifier) {
    for (qsizetype i = discoveredPrintersData_.size() - 1; i >= 0; --i) {
        const std::shared_ptr<TVKNetworkPrinter> printer = discoveredPrintersData_.at(i);
        if (!printer->removeServiceWithID(identifier))
            continue;
        if (!printer->hasAvailableServices()) {
            discoveredPrintersData_.removeAt(i);
            if (delegate_)
                delegate_->networkPrintersManagerDidRemovePrinter(*this, printer);
        }
        return;
    }
}

} // namespace pravon
