// The client side of Vesk for one device. A session knows the device by its Vesk base URL (or
// by a printer URI, from which the base URL is resolved first), keeps a registry of named
// requests, runs requests one at a time on its own serial operation queue, joins callers that
// ask for a request that is already running, keeps the results of cache-enabled requests, runs
// the requests a request depends on before it, hands the device's credential challenges to its
// owner and delivers every result on the main queue.
//
// Thread: every method is called on the main thread, and the session's tables are touched only
// there; the operations run on the session's queue. Completion blocks run on the main queue (or
// at once on the caller's thread when answered from the cache or a finished state). Owns its
// queue, its operations, its registry, its authentication manager and its resolving context.
// A "veskusb" base URL gets the USB stream provider, a file URL the local-file one, any other the
// network one.
#pragma once

#include "devicekit/http/IVKHTTPStreamProvider.h"
#include "devicekit/http/VKURLAuthenticationManager.h"
#include "devicekit/vesk/IVKPutDataVeskOperationDescriptor.h"
#include "devicekit/vesk/VKVeskAccessOperation.h"
#include "devicekit/vesk/VKPrinterResolvingOperation.h"
#include "devicekit/vesk/VKVeskOperationFactory.h"
#include "devicekit/vesk/VKVeskResolvingContext.h"
#include "platform/dispatch/OperationQueue.h"

#include <QHash>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>

namespace pravon {

class VKVeskSession : public std::enable_shared_from_this<VKVeskSession> {
public:
    using CompletionBlock = std::function<void(const VKObjectPtr &result, const std::optional<Error> &error)>;
    using ResolveCompletionBlock =
        std::function<void(const QVariantMap &resolutionInfo, const std::optional<Error> &error)>;
    using CredentialsResolveBlock =
        std::function<void(const VKURLAuthenticationChallengeRef &challenge, quint64 attempt)>;

    enum ResolvingState : qint64 { NotResolved = 0, Resolving = 1, Resolved = 2, Failed = 3, NotSupported = 4 };

    // `credentialStore` is where stored credentials come from (the system's by default).
    static std::shared_ptr<VKVeskSession> make(const QUrl &printerURI, const QUrl &baseVeskURL, bool useProxy,
                                               bool validateCertificates,
                                               CredentialsResolveBlock credentialsResolveBlock = {},
                                               std::shared_ptr<IVKCredentialStore> credentialStore = nullptr);
    static std::shared_ptr<VKVeskSession> make(const QUrl &printerURI, const QUrl &baseVeskURL,
                                               CredentialsResolveBlock credentialsResolveBlock = {});
    // The same with the printer URI as text: a "dnssd" or "ippusb" URI names a DNS-SD service
    // instance as its host, which a QUrl cannot hold.
    static std::shared_ptr<VKVeskSession> makeWithPrinterURIText(const QString &printerURI, const QUrl &baseVeskURL,
                                                                 bool useProxy, bool validateCertificates,
                                                                 CredentialsResolveBlock credentialsResolveBlock = {},
                                                                 std::shared_ptr<IVKCredentialStore> credentialStore = nullptr);
    ~VKVeskSession();

    // Registration (the first registration of a name wins; each answers the name when it was
    // new, a null string otherwise).
    QString registerDataRetrievingRequestWithName(const QString &name, const QString &path, const VKClass *resultClass,
                                                  quint64 retriesCount, bool cacheSupported);
    QString registerDataRetrievingRequestWithName(const QString &name, const QStringList &dependencies,
                                                  const QString &pathExpression, const VKClass *resultClass,
                                                  bool cacheSupported);
    QString registerDataRetrievingRequestWithDescriptor(const IVKVeskOperationDescriptorRef &descriptor);
    QString registerDataUploadingRequestWithDescriptor(const std::shared_ptr<IVKPutDataVeskOperationDescriptor> &descriptor);
    void unregisterAlllRequests();

    // Scheduling: each answers the name the request runs under, or a null string when nothing
    // was scheduled.
    QString scheduleRequestRegisteredWithName(const QString &name, const CompletionBlock &completion);
    QString scheduleRequestWithDescriptor(const IVKVeskOperationDescriptorRef &descriptor,
                                          const CompletionBlock &completion);
    QString scheduleDataRetrievingForPath(const QString &path, const VKClass *resultClass,
                                          const CompletionBlock &completion);
    QString scheduleDataUploading(const QByteArray &data, const QString &path, const CompletionBlock &completion);

    VKObjectPtr cachedResultForRequestRegisteredWithName(const QString &name) const;
    void cancelRequest(const QString &name);
    void cancelAllRequests(bool wait);
    void waitUntilAllOperationsAreFinished();

    // Resolving.
    void schedulePrinterResolve(const ResolveCompletionBlock &completion);
    // The probe retries of the resolves scheduled from now on (the operation's defaults unless set).
    void setResolvingProbeRetries(VKPrinterResolvingOperation::ProbeRetries retries) {
        resolvingProbeRetries_ = retries;
    }
    void cancelPrinterResolve(bool wait);
    void setNeedsReresolve();
    bool checkResolvingStatus(const CompletionBlock &completion);
    qint64 printerResolvingState() const { return printerResolvingState_; }
    QUrl printerURI() const { return QUrl(printerURI_); }
    const QString &printerURIText() const { return printerURI_; }
    // The running or last resolving operation; null when the base URL was given.
    const std::shared_ptr<VKPrinterResolvingOperation> &printerResolvingOperation() const {
        return printerResolvingOperation_;
    }
    QUrl baseURL() const { return baseURL_; }

    static IVKHTTPStreamProviderRef streamProviderForURL(const QUrl &url, bool useProxy, bool validateCertificates);

    const VKVeskOperationFactory &operationFactory() const { return operationFactory_; }
    const std::shared_ptr<VKURLAuthenticationManager> &authManager() const { return authManager_; }

private:
    using OperationMaker = std::function<VKVeskAccessOperationRef()>;

    VKVeskSession(QString printerURI, const QUrl &baseVeskURL, bool useProxy, bool validateCertificates);
    void completeResolveWithResolvingOperation(const std::shared_ptr<VKPrinterResolvingOperation> &operation);
    void setUp(CredentialsResolveBlock credentialsResolveBlock, std::shared_ptr<IVKCredentialStore> store);
    void launchResolvingIfNeededWithCompletion(const ResolveCompletionBlock &completion);
    QString sceduleRequestWithName(const QString &name, const OperationMaker &operationFactory,
                                   const CompletionBlock &completion);
    bool setupOperationDependencies(const VKVeskAccessOperationRef &operation);
    void launchOperation(const VKVeskAccessOperationRef &operation);
    void addCompletionBlock(const CompletionBlock &completion, const QString &name);
    void handleCompletion(const VKVeskAccessOperationRef &operation);
    void cancelAllOperations(bool wait);

    const QString printerURI_;
    const QUrl baseURL_;
    const bool useSystemProxyFlag_;
    const bool validateHTTPSCertificatesFlag_;
    qint64 printerResolvingState_ = NotResolved;
    VKVeskResolvingContextRef printerResolvingContext_;
    std::shared_ptr<VKPrinterResolvingOperation> printerResolvingOperation_;
    VKPrinterResolvingOperation::ProbeRetries resolvingProbeRetries_;
    QVariantMap printerResolutionInfo_;
    std::optional<Error> printerResolutionError_;
    QList<ResolveCompletionBlock> resolveCompletionBlocks_;
    std::shared_ptr<OperationQueue> operationQueue_;
    QHash<QString, VKVeskAccessOperationRef> operationsCache_;
    QHash<QString, QList<CompletionBlock>> completionBlocks_;
    VKVeskOperationFactory operationFactory_;
    std::shared_ptr<VKURLAuthenticationManager> authManager_;
    CredentialsResolveBlock authBlock_;
};

using VKVeskSessionRef = std::shared_ptr<VKVeskSession>;

} // namespace pravon
