/*
 * Runs two activities for one device: a PPD fetch that settles whether it scans, and a queue
 * searcher that finds its target queue. run() starts those the device calls for, and stop(), also
 * called by the destructor, drops both. Their answers come back through didFetchPPDs() and the
 * searcher reports, which pass them to the delegate. An answer may arrive inside the starting
 * call, so each helper is stored before it starts.
 */
#include "printqueues/connection/TVKDeviceConnectionManager.h"

#include "base/logging/TVKLog.h"
#include "printqueues/fetchers/TVKPPDsFetcher.h"
#include "printqueues/ppd/TVKPPDParser.h"

#include <QStringDecoder>

namespace pravon {

// The constructor is private, which rules out std::make_shared. The object must still be owned by
// a shared_ptr, since the fetch relies on weak_from_this() and shared_from_this().
std::shared_ptr<TVKDeviceConnectionManager>
TVKDeviceConnectionManager::make(std::shared_ptr<ITVKPrinter> device, bool useAirPrintDriver,
                                 std::optional<bool> scanSupportReported, PPDsFetcherFactory fetcherFactory,
                                 QueueSearcherFactory searcherFactory) {
    return std::shared_ptr<TVKDeviceConnectionManager>(
        new TVKDeviceConnectionManager(std::move(device), useAirPrintDriver, scanSupportReported,
                                       std::move(fetcherFactory), std::move(searcherFactory)));
}

TVKDeviceConnectionManager::TVKDeviceConnectionManager(std::shared_ptr<ITVKPrinter> device,
                                                       bool useAirPrintDriver,
                                                       std::optional<bool> scanSupportReported,
                                                       PPDsFetcherFactory fetcherFactory,
                                                       QueueSearcherFactory searcherFactory)
    : device_(std::move(device)), useAirPrint_(useAirPrintDriver), fetcherFactory_(std::move(fetcherFactory)),
      searcherFactory_(std::move(searcherFactory)) {
    // Without a device the block stays empty and the capability undecided. The block is read only
    // here, so a device that gives none leaves run() without a searcher and canPrint() false.
    if (device_) {
        queueMatchingBlock_ = device_->queueMatchingBlock();
        deviceScanCapabilities_ = initialScanCapabilities(*device_, useAirPrintDriver, scanSupportReported);
    }
    if (!fetcherFactory_)
        fetcherFactory_ = [](const QStringList &products) -> std::shared_ptr<ITVKPPDsFetcher> {
            return TVKPPDsFetcher::make(products);
        };
    if (!searcherFactory_)
        searcherFactory_ = [](TVKQueueMatchingBlock block) {
            return TVKDeviceQueueSearcher::make(std::move(block));
        };
}

TVKDeviceConnectionManager::~TVKDeviceConnectionManager() {
    // The fetch's weak reference no longer locks by now, but the searcher was given a plain
    // pointer to this object and has to be detached.
    stop();
}

TVKDeviceScanCapabilities
TVKDeviceConnectionManager::initialScanCapabilities(const ITVKPrinter &device, bool useAirPrintDriver,
                                                    std::optional<bool> scanSupportReported) {
    // The order decides: a manual device that says it scans still gives 2, because the location is
    // tested first. A USB device that does not say so, with no report and no AirPrint driver,
    // passes every test and gives 0; with the AirPrint driver it gives 2.
    const TVKPrinterLocationType location = device.locationType();
    if (location == TVKPrinterLocationTypeWSDiscovery || location == TVKPrinterLocationTypeManual)
        return TVKDeviceScanCapabilitiesUnsupported;
    if (device.isScanCapable() || scanSupportReported.value_or(false))
        return TVKDeviceScanCapabilitiesSupported;
    if (useAirPrintDriver)
        return TVKDeviceScanCapabilitiesUnsupported;
    return location == TVKPrinterLocationTypeUSB ? TVKDeviceScanCapabilitiesUndecided
                                                 : TVKDeviceScanCapabilitiesUnsupported;
}

void TVKDeviceConnectionManager::run() {
    if (running_)
        return;
    // Set before the steps below, which may call the delegate: a run() made from there returns at
    // once.
    running_ = true;
    if (deviceScanCapabilities_ == TVKDeviceScanCapabilitiesUndecided) {
        TVKLog(LogLevel::Debug, "[TVKDeviceConnectionManager] - Need to resolve scan capabilities for %@",
               device_ ? device_->modelName() : QString());
        resolveScanCapabilities();
    }
    if (queueMatchingBlock_) {
        TVKLog(LogLevel::Debug, "[TVKDeviceConnectionManager] Start queue matching");
        if (!queueSearcher_) {
            queueSearcher_ = searcherFactory_(queueMatchingBlock_);
            queueSearcher_->setDelegate(this);
            queueSearcher_->startTracking();
        }
    } else {
        TVKLog(LogLevel::Debug, "[TVKDeviceConnectionManager] Can't match queue yet. Waiting for ICDevice");
    }
}

void TVKDeviceConnectionManager::stop() {
    if (!running_)
        return;
    if (PPDsFetcher_) {
        // Each helper leaves its member before it is told to stop, so a call back into the manager
        // meanwhile finds the member empty. The capability is kept: if it is still undecided, the
        // next run() fetches again.
        const auto fetcher = std::move(PPDsFetcher_);
        PPDsFetcher_.reset();
        fetcher->cancel();
    }
    if (queueSearcher_) {
        const auto searcher = std::move(queueSearcher_);
        queueSearcher_.reset();
        searcher->setDelegate(nullptr);
        searcher->stopTracking();
    }
    running_ = false;
}

void TVKDeviceConnectionManager::resolveScanCapabilities() {
    if (PPDsFetcher_)
        return;
    if (delegate_)
        delegate_->deviceConnectionManagerDidStartResolveScanCapabilities(*this);
    const std::optional<QStringList> products = device_ ? device_->products() : std::nullopt;
    // A fetcher that has completed before answers within the start: the local reference keeps
    // it alive while the answer drops it from the manager.
    const std::shared_ptr<ITVKPPDsFetcher> fetcher = fetcherFactory_(products.value_or(QStringList()));
    // Stored before the start, because a fetcher that answers at once has didFetchPPDs() empty
    // this member. Stored afterwards, the finished fetcher would stay here and the test at the top
    // would turn later calls away.
    PPDsFetcher_ = fetcher;
    const std::weak_ptr<TVKDeviceConnectionManager> weakSelf = weak_from_this();
    fetcher->startFetchingWithCompletionBlock([weakSelf](const std::optional<QList<QByteArray>> &ppds) {
        // No answer at all counts as no PPD: the device is then taken not to scan.
        if (const auto self = weakSelf.lock())
            self->didFetchPPDs(ppds.value_or(QList<QByteArray>()));
    });
}

bool TVKDeviceConnectionManager::isScanCapablePPD(const QByteArray &content) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() converts lazily: naming QString as the type makes the conversion happen here,
    // before hasError() is asked. A Latin-1 byte 0xE9 followed by a plain letter is an error, and
    // such a PPD counts as not scanning.
    const QString text = decoder.decode(content);
    if (decoder.hasError())
        return false;
    return TVKPPDParser(text).isScanCapable();
}

void TVKDeviceConnectionManager::didFetchPPDs(const QList<QByteArray> &ppds) {
    // The fetch that answers is dropped before the delegate hears of it, so that the delegate
    // may start another.
    const auto keepAlive = shared_from_this();
    PPDsFetcher_.reset();
    // One scanning PPD is enough. An empty list gives Unsupported, so the capability is decided
    // either way and a later run() does not fetch again.
    const bool scans =
        std::any_of(ppds.begin(), ppds.end(), [](const QByteArray &ppd) { return isScanCapablePPD(ppd); });
    deviceScanCapabilities_ =
        scans ? TVKDeviceScanCapabilitiesSupported : TVKDeviceScanCapabilitiesUnsupported;
    TVKLog(LogLevel::Debug, "[TVKDeviceConnectionManager] Scan capabilities resolved: %ld",
           static_cast<qint64>(deviceScanCapabilities_));
    if (delegate_)
        delegate_->deviceConnectionManagerDidResolveScanCapabilities(*this);
}

bool TVKDeviceConnectionManager::canPrint() const {
    return device_ && device_->isPrintCapable() && queueMatchingBlock_;
}

std::optional<QString> TVKDeviceConnectionManager::printer() const {
    // stop() drops the searcher, so this and availablePapers() have no answer from then until a
    // new run finds the target queue.
    if (!canPrint() || !queueSearcher_ || !queueSearcher_->targetQueue())
        return std::nullopt;
    return queueSearcher_->targetQueue()->identifier();
}

std::optional<QList<std::shared_ptr<TVKPaper>>> TVKDeviceConnectionManager::availablePapers() const {
    if (!canPrint() || !queueSearcher_ || !queueSearcher_->targetQueue())
        return std::nullopt;
    return queueSearcher_->targetQueue()->papers();
}

void TVKDeviceConnectionManager::deviceQueueSearcherDidFoundTargetQueueChange(TVKDeviceQueueSearcher &) {
    if (delegate_)
        delegate_->deviceConnectionManagerDidUpdateQueueSearchResult(*this);
}

void TVKDeviceConnectionManager::deviceQueueSearcherDidFailToLoadQueues(TVKDeviceQueueSearcher &,
                                                                        const TVKPrintQueueFailure &failure) {
    if (delegate_)
        delegate_->deviceConnectionManagerDidFailToReadQueues(*this, failure);
}

void TVKDeviceConnectionManager::deviceQueueSearcherDidFoundAddedNonTargetQueues(
    TVKDeviceQueueSearcher &, const QSet<QString> &queueIDs) {
    if (delegate_)
        delegate_->deviceConnectionManagerDidFoundNewQueues(*this, queueIDs);
}

} // namespace pravon
