// Makes one print queue on the local print server for one device and one queue type, in two
// calls from its owner (the device queue processor). The first gathers what the queue needs: the
// PPD text through a PPD provider and, for a scan-capable device, the scanner that belongs to it
// (through a scanner browser, waiting a while for the maker's scanner module), whose keywords it
// writes into the PPD. The second loads the names of the existing queues, chooses the new queue's
// name and description so that they meet no existing queue, and runs a queue creation session.
// Errors ("com.qz.tarvik.QueueCreator"): 1 no usable PPD, 2 the PPD's auto-setup tool failed,
// 4 the existing queues could not be listed, no session could be made or it failed (the listing's
// or the session's error underneath), 5 the data were not ready or
// the PPD provider failed otherwise (the device failing while its PPD was made among them), 6 the
// PPD result was unusable, 7 the print server failed while the PPD was fetched; the provider's
// error travels underneath for 1, 2, 5, 6 and 7.
//
// Threads: the main thread; its timers run on the main run loop. Owned by a std::shared_ptr
// (the blocks and timers it starts hold it weakly); releasing it cancels everything in flight.
// Owns its PPD provider, scanner browser, wait timer, queue loader and session; the delegate is
// not retained.
#pragma once

#include "discovery/connection/TVKICDeviceBrowser.h"
#include "discovery/printer/TVKPrinterTypes.h"
#include "platform/foundation/Duration.h"
#include "printqueues/creator/TVKDeviceQueueCreatorDelegate.h"
#include "printqueues/provider/TVKDeviceQueuePPDProvider.h"
#include "printqueues/sessions/TVKDeviceQueueCreationSessionDelegate.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class ITVKPrinter;
class ITVKTimer;
class TVKDeviceQueueCreationSession;
class TVKDeviceQueuesLoader;
class TVKICDeviceInfo;

class TVKDeviceQueueCreator : public std::enable_shared_from_this<TVKDeviceQueueCreator>,
                              public TVKICDeviceBrowserDelegate,
                              public TVKDeviceQueueCreationSessionDelegate,
                              public TVKDeviceQueuePPDProviderDelegate {
public:
    static inline const QString ErrorDomain = QStringLiteral("com.qz.tarvik.QueueCreator");
    enum ErrorCode {
        NoUsablePPD = 1,
        AutoSetupToolFailed = 2,
        SessionFailed = 4,
        DataNotReady = 5,
        PPDUnavailable = 6,
        PrintServerFailed = 7,
    };
    // Progress bits.
    enum ProgressState : std::int64_t {
        PreparingQueueData = 2,
        ObtainingPPD = 4,
        ResolvingScanner = 8,
        RequestingPrintServer = 16,
    };
    // The user information key of the AirScan scanner that a wait for the maker's scanner holds.
    static inline const QString ICDeviceCandidateKey = QStringLiteral("ICDeviceCandidate");
    // How long a PPD that is ready waits for the device's scanner, and how long an AirScan
    // scanner waits for the maker's scanner of the same device.
    static constexpr Seconds DefaultICDeviceDiscoveringTimeout{20.0};
    static constexpr Seconds DefaultAirScanCandidateTimeout{5.0};

    // Makes the scanner browser for a device (tests give browsers over simulated scanners).
    using ICDeviceBrowserFactory =
        std::function<std::shared_ptr<TVKICDeviceBrowser>(const std::shared_ptr<ITVKPrinter> &device)>;

    TVKDeviceQueueCreator(std::shared_ptr<ITVKPrinter> device, std::shared_ptr<TVKICDeviceInfo> scannerInfo,
                          TVKQueueType queueType);
    ~TVKDeviceQueueCreator() override;
    TVKDeviceQueueCreator(const TVKDeviceQueueCreator &) = delete;
    TVKDeviceQueueCreator &operator=(const TVKDeviceQueueCreator &) = delete;

    // The first call: answered once through deviceQueueCreatorDidObtainRequeredInformationWithError.
    // Does nothing while the creator is in progress.
    void startObtainRequiredInformationForQueueCreation();
    // The second call: answered through deviceQueueCreatorDidFinishWithError.
    void startQueueCreation();
    // Hands credentials to the creation session.
    void continueWithUsername(const QString &username, const QString &password);
    // Stops everything in flight without a report.
    void cancel();

    // The creation sessions need credentials from the user (the user is no administrator).
    static bool needClientAuthenticationHandling();

    // Queue names, from the base name and the names of the existing queues. The unique name has
    // "_" for every space (and "_Fax" for a fax queue) and, when the print server already holds
    // a queue of that name, "_2", "_3", ...; the human-readable name takes " Fax" and the same
    // number after a space. The clash check compares the names the print server really uses:
    // the sanitised form (printServerQueueName) and without regard to letter case.
    struct QueueNames {
        QString unique;
        QString humanReadable;
    };
    static QueueNames queueNamesFor(const QString &baseName, bool fax, const QStringList &existingQueues);
    // The unique name with every character that a print-server URI cannot carry in a queue name
    // (and every remaining "%") turned into "_".
    static QString printServerQueueName(const QString &uniqueQueueName);
    // "ipp://localhost:631/printers/<printServerQueueName>"; an invalid URL when none can be made.
    static QUrl printServerURIForQueueName(const QString &uniqueQueueName);

    // Computed on first use (with the existing queues then known) and kept.
    QString uniqueQueueName();
    QString humaneReadableQueueName();
    // The device URI of a scanner-only queue, wherever the scanner is attached: the scheme of
    // the scanner-only queues' backend and the scanner's identity percent-encoded; none for a
    // device that can print or without a scanner identity.
    std::optional<QString> scannerDeviceURL() const;
    // The scanner's identity as it stands at the end of a scanner-only queue's device URI:
    // percent-encoded (the scanning system's names, "module:device" with spaces, are no URI host).
    static QString scannerIdentityInDeviceURI(const QString &scannerIdentity);
    // Whether the queue gets the device's scanner data, and whether everything is ready.
    bool needsScannerData() const;
    bool isAllRequiredDataReady() const;

    const std::shared_ptr<ITVKPrinter> &device() const { return device_; }
    TVKQueueType queueType() const { return queueType_; }
    TVKDeviceQueueCreatorDelegate *delegate() const { return delegate_; }
    void setDelegate(TVKDeviceQueueCreatorDelegate *delegate) { delegate_ = delegate; }
    std::int64_t progressState() const { return progressState_; }
    const std::optional<bool> &scanIsSupported() const { return scanIsSupported_; }
    void setScanIsSupported(std::optional<bool> scanIsSupported) { scanIsSupported_ = scanIsSupported; }
    bool isQueueCreationInProgress() const { return queueCreationInProgress_; }
    bool ICDeviceDiscoveringTimeoutDidExpire() const { return ICDeviceDiscoveringTimeoutDidExpire_; }
    const std::optional<QString> &PPDContent() const { return PPDContent_; }
    // A PPD text held before the first call is used as it is; no provider is asked.
    void setPPDContent(std::optional<QString> content) { PPDContent_ = std::move(content); }
    const std::shared_ptr<TVKICDeviceInfo> &scannerInfo() const { return scannerInfo_; }
    const QStringList &existingQueues() const { return existingQueues_; }
    const std::shared_ptr<TVKDeviceQueuePPDProvider> &PPDProvider() const { return PPDProvider_; }
    const std::shared_ptr<TVKICDeviceBrowser> &ICDeviceBrowser() const { return ICDeviceBrowser_; }
    const std::shared_ptr<TVKDeviceQueueCreationSession> &queueCreationSession() const { return queueCreationSession_; }

    // Seams for tests: the fetchers of the PPD provider, the scanner browser and the waits.
    void setPPDsFetcherFactory(TVKDeviceQueuePPDProvider::FetcherFactory factory) {
        PPDsFetcherFactory_ = std::move(factory);
    }
    void setICDeviceBrowserFactory(ICDeviceBrowserFactory factory) { ICDeviceBrowserFactory_ = std::move(factory); }
    void setScannerWaits(Seconds discoveringTimeout, Seconds airScanCandidateTimeout) {
        ICDeviceDiscoveringTimeout_ = discoveringTimeout;
        airScanCandidateTimeout_ = airScanCandidateTimeout;
    }

    // TVKDeviceQueuePPDProviderDelegate
    void deviceQueuePPDProviderDidObtainPPDContent(TVKDeviceQueuePPDProvider &provider,
                                                   const std::optional<QString> &PPDContent,
                                                   const std::optional<Error> &error) override;
    // TVKICDeviceBrowserDelegate
    void deviceBrowserDidResolveProperQZDevice(TVKICDeviceBrowser &browser, const ScannerDevice &device) override;
    void deviceBrowserDidResolveProperAirScanDevice(TVKICDeviceBrowser &browser,
                                                    const ScannerDevice &device) override;
    // TVKDeviceQueueCreationSessionDelegate
    void sessionDidFinishWithError(TVKDeviceQueueCreationSession &session, const std::optional<Error> &error) override;
    void sessionDidReceiveAuthenticationChallenge(TVKDeviceQueueCreationSession &session) override;

private:
    void processPPDContent();
    void ICDeviceBrowserTimerDidFire(const std::optional<ScannerDevice> &candidate);
    void scheduleWaitTimer(Seconds delay, const std::optional<ScannerDevice> &candidate);
    void takeScanner(const ScannerDevice &device);
    void stopResolvingICDevice();
    void adjustPPDAndReportIfReady();
    void adjustPPDAndReport();
    void queuesLoaded(const QStringList &names, const std::optional<Error> &error);
    void performQueueCreationRequest();
    void reportErrorWithCode(int code, const std::optional<Error> &underlyingError = std::nullopt);
    void complete();
    void setProgressState(std::int64_t state);
    QString baseQueueName() const;
    bool isTypedDevice() const;
    void computeQueueNames();

    bool queueCreationInProgress_ = false;
    bool ICDeviceDiscoveringTimeoutDidExpire_ = false;
    // The information was reported ready for the current first call; later scanner results
    // still update the PPD but are not reported again.
    bool informationReported_ = false;
    std::optional<QString> uniqueQueueName_;
    std::optional<QString> humaneReadableQueueName_;
    std::shared_ptr<ITVKPrinter> device_;
    TVKQueueType queueType_;
    TVKDeviceQueueCreatorDelegate *delegate_ = nullptr;
    std::int64_t progressState_ = 0;
    std::optional<bool> scanIsSupported_;
    std::shared_ptr<TVKDeviceQueuePPDProvider> PPDProvider_;
    std::optional<QString> PPDContent_;
    std::shared_ptr<TVKICDeviceBrowser> ICDeviceBrowser_;
    std::shared_ptr<ITVKTimer> ICDeviceBrowserTimer_;
    std::shared_ptr<TVKICDeviceInfo> scannerInfo_;
    std::shared_ptr<TVKDeviceQueueCreationSession> queueCreationSession_;
    std::shared_ptr<TVKDeviceQueuesLoader> deviceQueuesLoader_;
    QStringList existingQueues_;
    TVKDeviceQueuePPDProvider::FetcherFactory PPDsFetcherFactory_;
    ICDeviceBrowserFactory ICDeviceBrowserFactory_;
    Seconds ICDeviceDiscoveringTimeout_ = DefaultICDeviceDiscoveringTimeout;
    Seconds airScanCandidateTimeout_ = DefaultAirScanCandidateTimeout;
};

} // namespace pravon
