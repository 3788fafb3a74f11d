#include "discovery/network/TVKNetworkPrintersManager.h"

#include "base/logging/TVKLog.h"
#include "devicekit/runloop/VKBlockRunLoopOperation.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/OperationQueue.h"

namespace pravon {

std::shared_ptr<TVKNetworkPrintersManager> TVKNetworkPrintersManager::make() {
    return std::shared_ptr<TVKNetworkPrintersManager>(new TVKNetworkPrintersManager());
}

TVKNetworkPrintersManager::TVKNetworkPrintersManager()
    : browserQueue_(OperationQueue::make(QStringLiteral("TVKNetworkPrintersManager"))) {
    browserQueue_->setMaxConcurrentOperationCount(1);
}

TVKNetworkPrintersManager::~TVKNetworkPrintersManager() { stopBrowsing(); }

bool TVKNetworkPrintersManager::isBrowsing() const { return browserQueue_->operationCount() > 0; }

void TVKNetworkPrintersManager::startBrowsing(TVKPrintServicesBrowser::ServiceFilter filter) {
    if (isBrowsing())
        return;
    const quint64 generation = ++generation_;
    runningGeneration_ = generation;
    const bool extended = useExtendedBrowseProtocols_;
    const bool reportIPPUSB = reportIPPUSBPrinters_;
    serviceFilter_ = filter;
    // The manager outlives the operation: its destructor stops browsing and waits for it.
    TVKNetworkPrintersManager *manager = this;
    auto operation = std::make_shared<VKBlockRunLoopOperation>(
        [manager, filter = std::move(filter), extended, reportIPPUSB](VKBlockRunLoopOperation &op) {
            manager->performBrowsingInOperation(op, filter, extended, reportIPPUSB);
        });
    browserQueue_->addOperation(operation);
}

void TVKNetworkPrintersManager::performBrowsingInOperation(VKRunLoopOperation &operation,
                                                           const TVKPrintServicesBrowser::ServiceFilter &filter,
                                                           bool extended, bool reportIPPUSB) {
    TVKLog(LogLevel::Debug, "Start browsing for local printers");
    auto browser = TVKPrintServicesBrowser::make();
    browser->setServiceMatchingFilter(filter);
    browser->setUseExtendedBrowseProtocols(extended);
    browser->setReportIPPUSBServices(reportIPPUSB);
    browser->setDelegate(this);
    browser->start();
    operation.runUntil({});
    browser->stop();
    browser->setDelegate(nullptr);
    TVKLog(LogLevel::Debug, "Stop browsing for local printers");
}

void TVKNetworkPrintersManager::stopBrowsing() {
    if (!isBrowsing())
        return;
    TVKLog(LogLevel::Debug, "[TVKNetworkPrintersManager] - Stop browsing for local printers");
    runningGeneration_ = 0;
    browserQueue_->cancelAllOperations();
    browserQueue_->waitUntilAllOperationsAreFinished();
    discoveredPrintersData_.clear();
    TVKLog(LogLevel::Debug, "[TVKNetworkPrintersManager] - Browsing for local printers is stopped");
}

void TVKNetworkPrintersManager::printServicesBrowserDidFindServicesGroup(TVKPrintServicesBrowser &,
                                                                         const std::shared_ptr<TVKPrintServicesGroup> &group) {
    if (!group)
        return;
    std::weak_ptr<TVKNetworkPrintersManager> weakSelf = weak_from_this();
    const quint64 generation = runningGeneration_;
    DispatchQueue::main()->async([weakSelf, group, generation] {
        const auto self = weakSelf.lock();
        if (self && self->isBrowsing() && generation == self->generation_)
            self->handleServicesGroup(group);
    });
}

void TVKNetworkPrintersManager::printServicesBrowserDidRemoveServiceWithID(TVKPrintServicesBrowser &,
                                                                           const QString &identifier) {
    if (identifier.isEmpty())
        return;
    std::weak_ptr<TVKNetworkPrintersManager> weakSelf = weak_from_this();
    const quint64 generation = runningGeneration_;
    DispatchQueue::main()->async([weakSelf, identifier, generation] {
        const auto self = weakSelf.lock();
        if (self && self->isBrowsing() && generation == self->generation_)
            self->handleRemovedServiceWithID(identifier);
    });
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
