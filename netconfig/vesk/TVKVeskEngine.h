// The Vesk client of network configuration for one device: owns one Vesk session on the device's
// base URL, registers on it the named documents and writes that network configuration needs,
// and offers operations that read the device's Wi-Fi and Bonjour state, rename it, switch
// Bonjour and direct printing on, switch its automatic wireless connection off, and move it onto
// a Wi-Fi network, then check every few seconds, up to a time limit, that it has joined.
//
// The session is made without certificate validation: a device on its first contact (its setup
// network, or USB) presents a self-signed certificate that nothing could validate. That exemption
// belongs to this engine's session alone.
//
// Threads: main thread only. Every operation schedules on the session and returns at once; every
// completion block is called on the main thread. Blocks that outlive a call hold the engine
// weakly; `cancel()` (also sent when the engine is destroyed) cancels every request and the
// pending check cycles, so that no completion of the cancelled work is called afterwards. It never
// waits for the session's queue: an operation stuck in a transfer (a silent device on USB) ends on
// the queue's own thread, holding what it uses, while the main thread goes on. Owns the session
// and the check timer.
#pragma once

#include "devicekit/http/IVKCredentialStore.h"
#include "devicekit/vesk/VKVeskSession.h"
#include "netconfig/vesk/TVKVeskBonjourNameInfo.h"
#include "netconfig/vesk/TVKVeskEngineError.h"
#include "netconfig/vesk/TVKVeskWirelessNetworkAssociationContext.h"
#include "platform/foundation/Duration.h"

#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class RunLoopTimer;

class TVKVeskEngine : public std::enable_shared_from_this<TVKVeskEngine> {
public:
    // Request names (also the names the session registers and caches them under).
    static inline const QString DiscoveryTreeRequest = QStringLiteral("DiscoveryTree");
    static inline const QString IoManagementManifestRequest = QStringLiteral("IoManagementManifest");
    static inline const QString IoManagementCapabilitiesRequest = QStringLiteral("IoManagementCapabilities");
    static inline const QString WirelessNetworksRequest = QStringLiteral("WirelessNetworks");
    static inline const QString ActiveWirelessProfileRequest = QStringLiteral("ActiveWirelessProfile");
    static inline const QString WirelessAdaptersRequest = QStringLiteral("WirelessAdapters");
    static inline const QString NetApsCapabilitiesRequest = QStringLiteral("NetApsCapabilities");
    static inline const QString NetApsConfigurationRequest = QStringLiteral("NetApsConfiguration");
    static inline const QString IOConfigCapabilitiesRequest = QStringLiteral("IOConfigCapabilities");
    static inline const QString IOConfigurationAccessRequest = QStringLiteral("IOConfigurationAccess");
    static inline const QString ProductConfigurationAccessRequest =
        QStringLiteral("ProductConfigurationAccess");
    static inline const QString TurnWiFiOnRequest = QStringLiteral("TurnWiFiOn");
    static inline const QString NetAppsSecureManifestRequest = QStringLiteral("NetAppsSecureManifest");
    static inline const QString NetAppsSecureCapabilitiesRequest =
        QStringLiteral("NetAppsSecureCapabilities");
    static inline const QString AppsSecureConfigurationRequest = QStringLiteral("AppsSecureConfiguration");
    static inline const QString DisableAutoWirelessRequest = QStringLiteral("DisableAutoWireless");
    static inline const QString EnableDirectPrintingRequest = QStringLiteral("EnableDirectPrinting");
    static inline const QString EnableDirectBonjourRequest = QStringLiteral("EnableDirectBonjour");

    static constexpr quint64 DefaultInitialRetriesCount = 10;
    // The association check: one cycle every interval until the device reports the network or
    // the time-out has passed since the device accepted the profile.
    static constexpr Seconds DefaultAssociationCheckInterval{3.0};
    static constexpr Seconds DefaultAssociationCheckTimeout{60.0};

    using CredentialsResolveBlock = VKVeskSession::CredentialsResolveBlock;
    using ErrorBlock = std::function<void(const std::optional<Error> &error)>;
    using WirelessNetworksBlock = std::function<void(
        const std::optional<QList<TVKVeskWirelessNetworkPtr>> &networks, const std::optional<Error> &error)>;
    using BonjourNameInfoBlock =
        std::function<void(const TVKVeskBonjourNameInfoPtr &info, const std::optional<Error> &error)>;
    // A null name when there is none.
    using BonjourNameBlock = std::function<void(const QString &name, const std::optional<Error> &error)>;
    using ProductConfigurationBlock = std::function<void(
        const QString &modelName, const QString &modelDescription, const QString &deviceUUID,
        const QString &serialNumber, const std::optional<Error> &error)>;
    using AssociationBlock = TVKVeskWirelessNetworkAssociationContext::CompletionBlock;
    using BoolBlock = std::function<void(bool value, const std::optional<Error> &error)>;
    using WirelessCapabilitiesBlock =
        std::function<void(const std::optional<QStringList> &frequencyBands,
                           const std::optional<QList<int>> &channels5GHz, const std::optional<Error> &error)>;
    // A null band when there is none.
    using SelectedBandBlock = std::function<void(const QString &band, const std::optional<Error> &error)>;
    using WirelessSettingsBlock = std::function<void(
        const std::optional<QStringList> &frequencyBands, const std::optional<QList<int>> &channels5GHz,
        const QString &selectedBand, const std::optional<Error> &error)>;

    // Construction: the session on `baseURL` (no proxy, no certificate validation), the
    // credentials block passed on unchanged, the requests registered; `initialRetriesCount` is
    // the number of attempts of the discovery tree. `credentialStore`: where the session finds
    // stored credentials (the system's when none is given).
    static std::shared_ptr<TVKVeskEngine> make(const QUrl &baseURL);
    static std::shared_ptr<TVKVeskEngine> make(const QUrl &baseURL,
                                               CredentialsResolveBlock credentialsResolveBlock);
    static std::shared_ptr<TVKVeskEngine> make(const QUrl &baseURL, quint64 initialRetriesCount,
                                               CredentialsResolveBlock credentialsResolveBlock,
                                               std::shared_ptr<IVKCredentialStore> credentialStore = nullptr);
    ~TVKVeskEngine();
    TVKVeskEngine(const TVKVeskEngine &) = delete;
    TVKVeskEngine &operator=(const TVKVeskEngine &) = delete;

    static VKVeskSessionRef
    VeskSessionWithDeviceURL(const QUrl &deviceURL, const QUrl &baseVeskURL, bool useProxy,
                             bool validateCertificates, CredentialsResolveBlock credentialsResolveBlock,
                             std::shared_ptr<IVKCredentialStore> credentialStore = nullptr);
    // Registers the retrievals, then the uploads, in their fixed order; results are ignored.
    static void registerRequestsForSession(const VKVeskSessionRef &session, quint64 initialRetriesCount);

    const VKVeskSessionRef &VeskSession() const { return session_; }
    bool isNetworkAssociationInProgress() const { return networkAssociationInProgress_; }

    // The association check's pace (the defaults above unless set; tests shorten them). Takes
    // effect for associations scheduled afterwards.
    void setAssociationCheckTiming(Seconds interval, Seconds timeout);
    Seconds associationCheckInterval() const { return checkInterval_; }
    Seconds associationCheckTimeout() const { return checkTimeout_; }

    // Cancels every request without waiting for the running one to end, drops the cache and
    // cancels the pending check cycles. No completion of cancelled work is called afterwards.
    void cancel();

    // Operations. A nil block makes the four retrievals that only answer (networks, name
    // information, name, product configuration) schedule nothing; the others still run.
    void scheduleRetrievingAvailableWirelessNetworksWithBlock(const WirelessNetworksBlock &block);
    void scheduleRetrievingBonjourNameInfo(const BonjourNameInfoBlock &block);
    // Without a name path or request name in the info: the block at once, with no name and no error.
    void scheduleRetrievingBonjourNameForInfo(const TVKVeskBonjourNameInfoPtr &info,
                                              const BonjourNameBlock &block);
    // A null name schedules nothing. Failure: code 8.
    void scheduleBonjourNameChange(const QString &name, const TVKVeskBonjourNameInfoPtr &info,
                                   const ErrorBlock &block);
    void scheduleRetrievingProductConfiguration(const ProductConfigurationBlock &block);
    // `authenticationInfo`: "wpaPassPhrase" or "wepKeys", empty for an open network. A secret:
    // never logged.
    void scheduleAssociationToWirelessNetwork(const TVKVeskWirelessNetworkPtr &network,
                                              const QVariantMap &authenticationInfo,
                                              const AssociationBlock &block);
    void scheduleSnapjoinDisable(const ErrorBlock &block);
    void scheduleEnableDirectPrint(const ErrorBlock &block);
    void scheduleEnableBonjour(const ErrorBlock &block);
    void scheduleWirelessConfigurationSupportRequest(const BoolBlock &block);
    void scheduleRetrievingWirelessCapabilities(const WirelessCapabilitiesBlock &block);
    void scheduleRetrievingSelectedWirelessBand(const SelectedBandBlock &block);
    // Requires a block (nothing is scheduled without one).
    void scheduleRetrievingWirelessSettings(const WirelessSettingsBlock &block);
    void scheduleRetrievingEthernetConnectionStatus(const BoolBlock &block);

    // From the cached discovery tree only (no request): the IPP print path, null when the tree is
    // not cached or declares none; whether a scan manifest is declared (false when not cached).
    QString IPPQueue() const;
    bool isScanManifestDeclared() const;

private:
    using ContextPtr = std::shared_ptr<TVKVeskWirelessNetworkAssociationContext>;

    explicit TVKVeskEngine(VKVeskSessionRef session);

    // The session's request, its completion dropped when the engine is gone or was cancelled
    // since it was scheduled.
    void run(const QString &requestName,
             const std::function<void(TVKVeskEngine &self, const VKObjectPtr &result,
                                      const std::optional<Error> &error)> &completion);
    void runDescriptor(
        const IVKVeskOperationDescriptorRef &descriptor,
        const std::function<void(TVKVeskEngine &self, const std::optional<Error> &error)> &completion);
    void scheduleUpload(const QString &requestName, const ErrorBlock &block);
    void performNextNetworkAssociationCheck(const ContextPtr &context);
    void performVisibleNetworksDiscovery(const ContextPtr &context);
    void scheduleNextCheck(const ContextPtr &context);

    const VKVeskSessionRef session_;
    bool networkAssociationInProgress_ = false;
    Seconds checkInterval_ = DefaultAssociationCheckInterval;
    Seconds checkTimeout_ = DefaultAssociationCheckTimeout;
    std::shared_ptr<RunLoopTimer> checkTimer_;
    // Counts cancellations: completions of work scheduled before the last cancel are dropped.
    quint64 generation_ = 0;
};

using TVKVeskEngineRef = std::shared_ptr<TVKVeskEngine>;

} // namespace pravon
