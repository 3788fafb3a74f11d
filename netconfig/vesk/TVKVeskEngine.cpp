#include "netconfig/vesk/TVKVeskEngine.h"

#include "base/logging/TVKLog.h"
#include "netconfig/vesk/TVKDisableAutoWirelessOperationDescriptor.h"
#include "netconfig/vesk/TVKEnableBonjourOperationDescriptor.h"
#include "netconfig/vesk/TVKEnableDirectPrintOperationDescriptor.h"
#include "netconfig/vesk/TVKNetAppsSecureCapabilities.h"
#include "netconfig/vesk/TVKNetAppsSecureConfiguration.h"
#include "netconfig/vesk/TVKNetAppsSecureManifest.h"
#include "netconfig/vesk/TVKNetworkAssociationOperationDescriptor.h"
#include "netconfig/vesk/TVKRenamePrinterOperationDescriptor.h"
#include "netconfig/vesk/TVKTurnWiFiOnOperationDescriptor.h"
#include "netconfig/vesk/TVKVeskDiscoveryTree.h"
#include "netconfig/vesk/TVKVeskIOConfigCapabilities.h"
#include "netconfig/vesk/TVKVeskIOConfiguration.h"
#include "netconfig/vesk/TVKVeskIOManagementCapabilities.h"
#include "netconfig/vesk/TVKVeskIOManagementManifest.h"
#include "netconfig/vesk/TVKVeskNetApsCapabilities.h"
#include "netconfig/vesk/TVKVeskNetApsConfiguration.h"
#include "netconfig/vesk/TVKVeskProductConfiguration.h"
#include "netconfig/vesk/TVKVeskWirelessAdapters.h"
#include "netconfig/vesk/TVKVeskWirelessNetworks.h"
#include "netconfig/vesk/TVKVeskWirelessProfile.h"
#include "platform/dispatch/RunLoopTimer.h"

namespace pravon {

namespace {

struct Retrieval {
    QString name;
    QStringList dependencies; // empty: a fixed path
    QString pathExpression;
    const VKClass *resultClass;
    bool cached;
};

// The registered retrievals, in registration order. The first (a fixed path) takes the initial
// retries count; the others the session's three attempts.
QList<Retrieval> retrievals() {
    using E = TVKVeskEngine;
    const QStringList tree{E::DiscoveryTreeRequest};
    const QStringList manifest{E::IoManagementManifestRequest};
    const QStringList secure{E::NetAppsSecureManifestRequest};
    return {
        {E::DiscoveryTreeRequest,
         {},
         QStringLiteral("DevMgmt/DiscoveryTree.xml"),
         &TVKVeskDiscoveryTree::staticClass(),
         true},
        {E::IoManagementManifestRequest, tree,
         QStringLiteral("DiscoveryTree{'manifestPathForResourceType:', 'vesk:qzVeskIoMgmt'}"),
         &TVKVeskIOManagementManifest::staticClass(), true},
        {E::WirelessNetworksRequest, manifest, QStringLiteral("IoManagementManifest{'wirelessNetworksPath'}"),
         &TVKVeskWirelessNetworks::staticClass(), false},
        {E::ActiveWirelessProfileRequest,
         {E::IoManagementManifestRequest, E::TurnWiFiOnRequest},
         QStringLiteral("IoManagementManifest{'activeWirelessProfilePath'}"),
         &TVKVeskWirelessProfile::staticClass(),
         false},
        {E::IoManagementCapabilitiesRequest, manifest,
         QStringLiteral("IoManagementManifest{'capabilitiesPath'}"),
         &TVKVeskIOManagementCapabilities::staticClass(), true},
        {E::WirelessAdaptersRequest, manifest, QStringLiteral("IoManagementManifest{'adaptersPath'}"),
         &TVKVeskWirelessAdapters::staticClass(), false},
        {E::NetApsCapabilitiesRequest, tree,
         QStringLiteral("DiscoveryTree{'treePathForResourceType:', 'vesk:qzVeskNetAppsCap'}"),
         &TVKVeskNetApsCapabilities::staticClass(), false},
        {E::NetApsConfigurationRequest, tree,
         QStringLiteral("DiscoveryTree{'treePathForResourceType:', 'vesk:qzVeskNetAppsDyn'}"),
         &TVKVeskNetApsConfiguration::staticClass(), false},
        {E::IOConfigCapabilitiesRequest, tree,
         QStringLiteral("DiscoveryTree{'treePathForResourceType:', 'vesk:qzVeskIoConfigCap'}"),
         &TVKVeskIOConfigCapabilities::staticClass(), true},
        {E::IOConfigurationAccessRequest, tree,
         QStringLiteral("DiscoveryTree{'treePathForResourceType:', 'vesk:qzVeskIoConfigDyn'}"),
         &TVKVeskIOConfiguration::staticClass(), false},
        {E::ProductConfigurationAccessRequest, tree,
         QStringLiteral("DiscoveryTree{'productConfigurationPath'}"),
         &TVKVeskProductConfiguration::staticClass(), true},
        {E::NetAppsSecureManifestRequest, tree, QStringLiteral("DiscoveryTree{'netAppsSecureManifestPath'}"),
         &TVKNetAppsSecureManifest::staticClass(), true},
        {E::NetAppsSecureCapabilitiesRequest, secure,
         QStringLiteral("NetAppsSecureManifest{'secureCapabilitiesPath'}"),
         &TVKNetAppsSecureCapabilities::staticClass(), true},
        {E::AppsSecureConfigurationRequest, secure,
         QStringLiteral("NetAppsSecureManifest{'secureConfigurationPath'}"),
         &TVKNetAppsSecureConfiguration::staticClass(), false},
    };
}

QString describe(const std::optional<Error> &error) {
    return error ? error->toString() : QStringLiteral("none");
}

} // namespace

// Construction and teardown.

std::shared_ptr<TVKVeskEngine> TVKVeskEngine::make(const QUrl &baseURL) {
    return make(baseURL, DefaultInitialRetriesCount, {});
}

std::shared_ptr<TVKVeskEngine> TVKVeskEngine::make(const QUrl &baseURL,
                                                   CredentialsResolveBlock credentialsResolveBlock) {
    return make(baseURL, DefaultInitialRetriesCount, std::move(credentialsResolveBlock));
}

std::shared_ptr<TVKVeskEngine> TVKVeskEngine::make(const QUrl &baseURL, quint64 initialRetriesCount,
                                                   CredentialsResolveBlock credentialsResolveBlock,
                                                   std::shared_ptr<IVKCredentialStore> credentialStore) {
    auto session = VeskSessionWithDeviceURL(QUrl(), baseURL, false, false, std::move(credentialsResolveBlock),
                                            std::move(credentialStore));
    registerRequestsForSession(session, initialRetriesCount);
    return std::shared_ptr<TVKVeskEngine>(new TVKVeskEngine(std::move(session)));
}

TVKVeskEngine::TVKVeskEngine(VKVeskSessionRef session) : session_(std::move(session)) {}

TVKVeskEngine::~TVKVeskEngine() {
    cancel();
}

VKVeskSessionRef TVKVeskEngine::VeskSessionWithDeviceURL(
    const QUrl &deviceURL, const QUrl &baseVeskURL, bool useProxy, bool validateCertificates,
    CredentialsResolveBlock credentialsResolveBlock, std::shared_ptr<IVKCredentialStore> credentialStore) {
    return VKVeskSession::make(deviceURL, baseVeskURL, useProxy, validateCertificates,
                               std::move(credentialsResolveBlock), std::move(credentialStore));
}

void TVKVeskEngine::registerRequestsForSession(const VKVeskSessionRef &session, quint64 initialRetriesCount) {
    if (!session)
        return;
    for (const Retrieval &request : retrievals()) {
        if (request.dependencies.isEmpty())
            (void)session->registerDataRetrievingRequestWithName(request.name, request.pathExpression,
                                                                 request.resultClass, initialRetriesCount,
                                                                 request.cached);
        else
            (void)session->registerDataRetrievingRequestWithName(request.name, request.dependencies,
                                                                 request.pathExpression, request.resultClass,
                                                                 request.cached);
    }
    (void)session->registerDataUploadingRequestWithDescriptor(
        std::make_shared<TVKTurnWiFiOnOperationDescriptor>());
    (void)session->registerDataUploadingRequestWithDescriptor(
        std::make_shared<TVKDisableAutoWirelessOperationDescriptor>());
    (void)session->registerDataUploadingRequestWithDescriptor(
        std::make_shared<TVKEnableDirectPrintOperationDescriptor>());
    (void)session->registerDataUploadingRequestWithDescriptor(
        std::make_shared<TVKEnableBonjourOperationDescriptor>());
}

void TVKVeskEngine::setAssociationCheckTiming(Seconds interval, Seconds timeout) {
    checkInterval_ = interval;
    checkTimeout_ = timeout;
}

void TVKVeskEngine::cancel() {
    ++generation_;
    // Never waits: the caller is the main thread, and a transfer to a silent device ends only at
    // the transport's time-out. The operations end on the session's queue; their completions are
    // cut off above (generation) and in the session.
    session_->cancelAllRequests(false);
    if (checkTimer_) {
        checkTimer_->invalidate();
        checkTimer_.reset();
    }
}

// Plumbing.

void TVKVeskEngine::run(const QString &requestName,
                        const std::function<void(TVKVeskEngine &self, const VKObjectPtr &result,
                                                 const std::optional<Error> &error)> &completion) {
    std::weak_ptr<TVKVeskEngine> weakSelf = weak_from_this();
    const quint64 generation = generation_;
    session_->scheduleRequestRegisteredWithName(
        requestName,
        [weakSelf, generation, completion](const VKObjectPtr &result, const std::optional<Error> &error) {
            const auto self = weakSelf.lock();
            if (!self || self->generation_ != generation)
                return;
            completion(*self, result, error);
        });
}

void TVKVeskEngine::runDescriptor(
    const IVKVeskOperationDescriptorRef &descriptor,
    const std::function<void(TVKVeskEngine &self, const std::optional<Error> &error)> &completion) {
    std::weak_ptr<TVKVeskEngine> weakSelf = weak_from_this();
    const quint64 generation = generation_;
    session_->scheduleRequestWithDescriptor(
        descriptor,
        [weakSelf, generation, completion](const VKObjectPtr &, const std::optional<Error> &error) {
            const auto self = weakSelf.lock();
            if (!self || self->generation_ != generation)
                return;
            completion(*self, error);
        });
}

void TVKVeskEngine::scheduleUpload(const QString &requestName, const ErrorBlock &block) {
    TVKLog(LogLevel::Debug, "[TVKVeskEngine] - Scheduling %@", requestName);
    run(requestName,
        [requestName, block](TVKVeskEngine &, const VKObjectPtr &, const std::optional<Error> &error) {
            TVKLog(error ? LogLevel::Warning : LogLevel::Debug, "[TVKVeskEngine] - %@ finished, error: %@", requestName, describe(error));
            if (block)
                block(error);
        });
}

// Operations.

void TVKVeskEngine::scheduleRetrievingAvailableWirelessNetworksWithBlock(const WirelessNetworksBlock &block) {
    if (!block)
        return;
    run(WirelessNetworksRequest,
        [block](TVKVeskEngine &, const VKObjectPtr &result, const std::optional<Error> &error) {
            std::optional<QList<TVKVeskWirelessNetworkPtr>> networks;
            if (const auto document = std::dynamic_pointer_cast<TVKVeskWirelessNetworks>(result))
                networks = document->networks();
            block(networks, TVKVeskEngineErrorFromKitError(error));
        });
}

void TVKVeskEngine::scheduleRetrievingBonjourNameInfo(const BonjourNameInfoBlock &block) {
    if (!block)
        return;
    run(NetApsCapabilitiesRequest, [block](TVKVeskEngine &self, const VKObjectPtr &result,
                                           const std::optional<Error> &error) {
        const auto capabilities = std::dynamic_pointer_cast<TVKVeskNetApsCapabilities>(result);
        if (capabilities && capabilities->isBonjourNameChangeSupported()) {
            block(std::make_shared<TVKVeskBonjourNameInfo>(capabilities.get()),
                  TVKVeskEngineErrorFromKitError(error));
            return;
        }
        TVKLog(LogLevel::Debug, "[TVKVeskEngine] - NetApps does not rename (error: %@); asking IoConfig", describe(error));
        self.run(IOConfigCapabilitiesRequest, [block](TVKVeskEngine &, const VKObjectPtr &ioResult,
                                                      const std::optional<Error> &ioError) {
            const auto ioCapabilities = std::dynamic_pointer_cast<TVKVeskIOConfigCapabilities>(ioResult);
            block(std::make_shared<TVKVeskBonjourNameInfo>(ioCapabilities.get()),
                  TVKVeskEngineErrorFromKitError(ioError));
        });
    });
}

void TVKVeskEngine::scheduleRetrievingBonjourNameForInfo(const TVKVeskBonjourNameInfoPtr &info,
                                                         const BonjourNameBlock &block) {
    if (!block)
        return;
    if (!info || info->bonjourNameConfigurationPath().isEmpty() ||
        info->configurationAccessRequestName().isEmpty()) {
        block(QString(), std::nullopt);
        return;
    }
    const QString path = info->bonjourNameConfigurationPath();
    run(info->configurationAccessRequestName(),
        [block, path](TVKVeskEngine &, const VKObjectPtr &result, const std::optional<Error> &error) {
            QString name;
            if (const auto configuration = std::dynamic_pointer_cast<TVKBonjourNameConfiguration>(result))
                name = configuration->bonjourNameForConfigurationPath(path);
            block(name, TVKVeskEngineErrorFromKitError(error));
        });
}

void TVKVeskEngine::scheduleBonjourNameChange(const QString &name, const TVKVeskBonjourNameInfoPtr &info,
                                              const ErrorBlock &block) {
    if (name.isNull())
        return;
    TVKLog(LogLevel::Info, "[TVKVeskEngine] - Renaming the device to \"%@\"", name);
    runDescriptor(std::make_shared<TVKRenamePrinterOperationDescriptor>(name, info),
                  [block](TVKVeskEngine &, const std::optional<Error> &error) {
                      TVKLog(error ? LogLevel::Warning : LogLevel::Debug, "[TVKVeskEngine] - Rename finished, error: %@", describe(error));
                      if (!block)
                          return;
                      if (error)
                          block(TVKVeskEngineError::make(TVKVeskEngineError::RenameFailed, *error));
                      else
                          block(std::nullopt);
                  });
}

void TVKVeskEngine::scheduleRetrievingProductConfiguration(const ProductConfigurationBlock &block) {
    if (!block)
        return;
    run(ProductConfigurationAccessRequest,
        [block](TVKVeskEngine &, const VKObjectPtr &result, const std::optional<Error> &error) {
            const auto configuration = std::dynamic_pointer_cast<TVKVeskProductConfiguration>(result);
            if (!configuration) {
                block(QString(), QString(), QString(), QString(), TVKVeskEngineErrorFromKitError(error));
                return;
            }
            block(configuration->modelName(), configuration->modelDescription(), configuration->deviceUUID(),
                  configuration->serialNumber(), TVKVeskEngineErrorFromKitError(error));
        });
}

void TVKVeskEngine::scheduleAssociationToWirelessNetwork(const TVKVeskWirelessNetworkPtr &network,
                                                         const QVariantMap &authenticationInfo,
                                                         const AssociationBlock &block) {
    if (!network || networkAssociationInProgress_) {
        TVKLog(LogLevel::Warning, "[TVKVeskEngine] - Association refused: %@",
               network ? QStringLiteral("one is in progress") : QStringLiteral("no network"));
        if (block)
            block(nullptr, TVKVeskEngineError::make(TVKVeskEngineError::AssociationRefused));
        return;
    }
    networkAssociationInProgress_ = true;
    TVKLog(LogLevel::Info, "[TVKVeskEngine] - Associating the device with the network %@", network->SSID());
    runDescriptor(
        std::make_shared<TVKNetworkAssociationOperationDescriptor>(network, authenticationInfo),
        [network, block](TVKVeskEngine &self, const std::optional<Error> &error) {
            if (error) {
                TVKLog(LogLevel::Warning, "[TVKVeskEngine] - The device refused the profile: %@", error->toString());
                self.networkAssociationInProgress_ = false;
                if (block)
                    block(nullptr, error);
                return;
            }
            TVKLog(LogLevel::Info, "[TVKVeskEngine] - The device accepted the profile; checking the association");
            self.performNextNetworkAssociationCheck(
                std::make_shared<TVKVeskWirelessNetworkAssociationContext>(network, self.checkTimeout_,
                                                                           block));
        });
}

void TVKVeskEngine::scheduleSnapjoinDisable(const ErrorBlock &block) {
    scheduleUpload(DisableAutoWirelessRequest, block);
}

void TVKVeskEngine::scheduleEnableDirectPrint(const ErrorBlock &block) {
    scheduleUpload(EnableDirectPrintingRequest, block);
}

void TVKVeskEngine::scheduleEnableBonjour(const ErrorBlock &block) {
    scheduleUpload(EnableDirectBonjourRequest, block);
}

void TVKVeskEngine::scheduleWirelessConfigurationSupportRequest(const BoolBlock &block) {
    run(IoManagementManifestRequest,
        [block](TVKVeskEngine &self, const VKObjectPtr &result, const std::optional<Error> &error) {
            const auto manifest = std::dynamic_pointer_cast<TVKVeskIOManagementManifest>(result);
            if (!manifest || !manifest->isWirelessConfigurationSupported()) {
                if (block)
                    block(false, error);
                return;
            }
            self.run(WirelessAdaptersRequest, [block](TVKVeskEngine &, const VKObjectPtr &adaptersResult,
                                                      const std::optional<Error> &adaptersError) {
                bool supported = false;
                if (const auto adapters = std::dynamic_pointer_cast<TVKVeskAdapters>(adaptersResult))
                    supported = !adapters->adaptersWithType(QStringLiteral("WifiAdapter")).isEmpty() ||
                                adapters->adapterWithName(QStringLiteral("wifi0")) != nullptr;
                if (block)
                    block(supported, adaptersError);
            });
        });
}

void TVKVeskEngine::scheduleRetrievingWirelessCapabilities(const WirelessCapabilitiesBlock &block) {
    run(IoManagementCapabilitiesRequest,
        [block](TVKVeskEngine &, const VKObjectPtr &result, const std::optional<Error> &error) {
            if (!block)
                return;
            const auto capabilities = std::dynamic_pointer_cast<TVKVeskIOManagementCapabilities>(result);
            if (!capabilities) {
                block(std::nullopt, std::nullopt, error);
                return;
            }
            block(capabilities->supportedFrequencyBands(), capabilities->supported5GHzChannels(), error);
        });
}

void TVKVeskEngine::scheduleRetrievingSelectedWirelessBand(const SelectedBandBlock &block) {
    run(ActiveWirelessProfileRequest,
        [block](TVKVeskEngine &, const VKObjectPtr &result, const std::optional<Error> &error) {
            if (!block)
                return;
            const auto profile = std::dynamic_pointer_cast<TVKVeskWirelessProfile>(result);
            block(profile ? profile->frequencyBand() : QString(), error);
        });
}

void TVKVeskEngine::scheduleRetrievingWirelessSettings(const WirelessSettingsBlock &block) {
    if (!block)
        return;
    std::weak_ptr<TVKVeskEngine> weakSelf = weak_from_this();
    scheduleRetrievingWirelessCapabilities([weakSelf, block](const std::optional<QStringList> &bands,
                                                             const std::optional<QList<int>> &channels,
                                                             const std::optional<Error> &) {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        if (!bands) {
            block(std::nullopt, channels, QString(), std::nullopt);
            return;
        }
        self->scheduleRetrievingSelectedWirelessBand(
            [bands, channels, block](const QString &band, const std::optional<Error> &) {
                block(bands, channels, band, std::nullopt);
            });
    });
}

void TVKVeskEngine::scheduleRetrievingEthernetConnectionStatus(const BoolBlock &block) {
    run(WirelessAdaptersRequest, [block](TVKVeskEngine &, const VKObjectPtr &result,
                                         const std::optional<Error> &error) {
        if (!block)
            return;
        bool connected = false;
        if (const auto adapters = std::dynamic_pointer_cast<TVKVeskAdapters>(result)) {
            QList<TVKVeskAdapterPtr> ethernet = adapters->adaptersWithType(QStringLiteral("EthernetAdapter"));
            if (ethernet.isEmpty()) {
                if (auto eth0 = adapters->adapterWithName(QStringLiteral("eth0")))
                    ethernet.append(eth0);
            }
            for (const auto &adapter : ethernet)
                connected = connected || adapter->isConnected();
        }
        block(connected, error);
    });
}

// Cached discovery tree.

QString TVKVeskEngine::IPPQueue() const {
    const auto tree = std::dynamic_pointer_cast<TVKVeskDiscoveryTree>(
        session_->cachedResultForRequestRegisteredWithName(DiscoveryTreeRequest));
    return tree ? tree->supportedFeaturePathForResourceType(QStringLiteral("pwg:qzIPPPrint")) : QString();
}

bool TVKVeskEngine::isScanManifestDeclared() const {
    const auto tree = std::dynamic_pointer_cast<TVKVeskDiscoveryTree>(
        session_->cachedResultForRequestRegisteredWithName(DiscoveryTreeRequest));
    return tree && tree->isScanManifestDeclared();
}

// The association check.

void TVKVeskEngine::performNextNetworkAssociationCheck(const ContextPtr &context) {
    run(WirelessAdaptersRequest,
        [context](TVKVeskEngine &self, const VKObjectPtr &result, const std::optional<Error> &error) {
            if (error) {
                TVKLog(LogLevel::Warning, "[TVKVeskEngine] - The device left its setup network: %@", error->toString());
                if (context->completionBlock())
                    context->completionBlock()(
                        context->network(),
                        TVKVeskEngineError::make(TVKVeskEngineError::DeviceLeftNetwork, *error));
                return;
            }
            TVKVeskAdapterPtr adapter;
            if (const auto adapters = std::dynamic_pointer_cast<TVKVeskWirelessAdapters>(result))
                adapter = adapters->adapter();
            if (adapter && adapter->isConnected()) {
                const auto joined = adapter->wirelessNetwork();
                if (joined && TVKVeskWirelessNetworkAssociationContext::isSameSSID(
                                  joined->SSID(), context->network()->SSID())) {
                    TVKLog(LogLevel::Info, "[TVKVeskEngine] - The device has joined the network %@", joined->SSID());
                    if (context->completionBlock())
                        context->completionBlock()(context->network(), std::nullopt);
                    return;
                }
            }
            self.performVisibleNetworksDiscovery(context);
        });
}

void TVKVeskEngine::performVisibleNetworksDiscovery(const ContextPtr &context) {
    if (!context->shouldContinueChecking()) {
        networkAssociationInProgress_ = false;
        const bool notDiscovered =
            context->isNetworkVisibilityDiscoveringApplicable() && !context->isTargetNetworkDiscovered();
        TVKLog(LogLevel::Warning, "[TVKVeskEngine] - The device did not join the network in time (listed: %@)",
               context->isTargetNetworkDiscovered() ? QStringLiteral("yes") : QStringLiteral("no"));
        if (context->completionBlock()) {
            QVariantMap userInfo;
            if (notDiscovered)
                userInfo.insert(TVKVeskEngineError::networkIsNotDiscoveredKey(), true);
            context->completionBlock()(
                context->network(),
                TVKVeskEngineError::make(TVKVeskEngineError::NetworkNotJoined, std::nullopt, userInfo));
        }
        return;
    }
    if (!context->isNetworkVisibilityDiscoveringApplicable() || context->isTargetNetworkDiscovered()) {
        scheduleNextCheck(context);
        return;
    }
    run(WirelessNetworksRequest,
        [context](TVKVeskEngine &self, const VKObjectPtr &result, const std::optional<Error> &) {
            if (const auto document = std::dynamic_pointer_cast<TVKVeskWirelessNetworks>(result))
                context->updateDiscoveredNetworks(document->networks());
            self.scheduleNextCheck(context);
        });
}

void TVKVeskEngine::scheduleNextCheck(const ContextPtr &context) {
    if (checkTimer_)
        checkTimer_->invalidate();
    std::weak_ptr<TVKVeskEngine> weakSelf = weak_from_this();
    const quint64 generation = generation_;
    checkTimer_ = RunLoopTimer::scheduled(
        RunLoop::current(),
        RunLoop::Clock::now() + std::chrono::duration_cast<RunLoop::Clock::duration>(checkInterval_),
        [weakSelf, generation, context](RunLoopTimer &) {
            const auto self = weakSelf.lock();
            if (!self || self->generation_ != generation)
                return;
            self->performNextNetworkAssociationCheck(context);
        });
}

} // namespace pravon
