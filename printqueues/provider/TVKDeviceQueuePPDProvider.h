// Chooses and prepares the PPD text for one device and one queue type: the maker's PPDs that the
// local print server holds for the device's products (type 0; the first of the maker's driver),
// the driverless PPD that the print server makes for the device (types 1 and 2), the PPD of the
// computer that shares the queue (type 3; the maker's, else the last driverless one, rewritten
// for a local queue that forwards to it) or the generated scanner-only PPD (type 4). The PPDs of
// types 0 to 2 then pass through their auto-setup tool. One result per start, to the delegate.
// Errors ("com.qz.tarvik.PPDProviderError"): 1 no PPD, 2 the device has no URL for the queue
// type, 3 the auto-setup tool is not executable, 4 the tool failed, 5 its temporary file could
// not be written or it gave nothing, 6 the print server failed while the PPD was fetched, 7 the
// device failed then (the fetcher's failure's error underneath for 6 and 7). Only 1 says that the
// device has no driver: a failure on the way is never taken for one.
//
// Threads: the main thread. Owned by a std::shared_ptr (its fetcher's and tool's blocks hold it
// weakly); releasing it cancels it. Owns its fetcher and its auto-setup tool processor; the
// delegate is not retained.
#pragma once

#include "discovery/printer/TVKPrinterTypes.h"
#include "printqueues/fetchers/ITVKPPDsFetcher.h"
#include "printqueues/provider/TVKDeviceQueuePPDProviderDelegate.h"

#include <functional>
#include <memory>

namespace pravon {

class ITVKPrinter;
class TVKICDeviceInfo;
class TVKAutoSetupToolPPDProcessor;

class TVKDeviceQueuePPDProvider : public std::enable_shared_from_this<TVKDeviceQueuePPDProvider> {
public:
    static inline const QString ErrorDomain = QStringLiteral("com.qz.tarvik.PPDProviderError");
    enum ErrorCode {
        NoPPD = 1,
        IncorrectDevice = 2,
        ToolNotExecutable = 3,
        ToolFailed = 4,
        ToolGaveNothing = 5,
        PrintServerFailed = 6,
        DeviceFailed = 7,
    };

    // Makes the fetcher of a queue type (tests put in fetchers of their own); a null fetcher
    // means the source has nothing.
    using FetcherFactory =
        std::function<std::shared_ptr<ITVKPPDsFetcher>(const TVKDeviceQueuePPDProvider &provider)>;

    TVKDeviceQueuePPDProvider(std::shared_ptr<ITVKPrinter> device, TVKQueueType queueType,
                              std::shared_ptr<TVKICDeviceInfo> scannerInfo);
    ~TVKDeviceQueuePPDProvider();

    TVKDeviceQueuePPDProviderDelegate *delegate() const { return delegate_; }
    void setDelegate(TVKDeviceQueuePPDProviderDelegate *delegate) { delegate_ = delegate; }
    const std::shared_ptr<ITVKPrinter> &device() const { return device_; }
    TVKQueueType queueType() const { return queueType_; }
    const std::shared_ptr<TVKICDeviceInfo> &scannerInfo() const { return scannerInfo_; }
    bool isRunning() const { return running_; }
    void setFetcherFactory(FetcherFactory factory) { fetcherFactory_ = std::move(factory); }

    // Does nothing while running; otherwise starts, and the result comes once.
    void startObtainingPPD();
    // Stops the fetcher and the tool; nothing is delivered afterwards.
    void cancel();

    // The fetcher the provider makes for its queue type; null when the type has none.
    std::shared_ptr<ITVKPPDsFetcher> makeFetcher() const;

private:
    void fetched(const std::optional<QList<QByteArray>> &ppds, const std::optional<TVKPrintQueueFailure> &failure);
    void processPPDContent(const std::optional<QString> &content);
    void deliver(const std::optional<QString> &content, const std::optional<Error> &error);
    static Error providerError(int code, const std::optional<Error> &underlying = std::nullopt);

    bool running_ = false;
    std::shared_ptr<ITVKPrinter> device_;
    TVKQueueType queueType_;
    TVKDeviceQueuePPDProviderDelegate *delegate_ = nullptr;
    std::shared_ptr<ITVKPPDsFetcher> PPDsFetcher_;
    std::shared_ptr<TVKAutoSetupToolPPDProcessor> autoSetupToolProcessor_;
    std::shared_ptr<TVKICDeviceInfo> scannerInfo_;
    FetcherFactory fetcherFactory_;
};

} // namespace pravon
