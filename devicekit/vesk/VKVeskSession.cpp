/*
 * Turns each scheduling call into an operation on a serial queue and routes its outcome back to
 * the blocks waiting under its name. Two tables keyed by operation name carry this:
 * operationsCache_ holds running and kept operations, completionBlocks_ the callers still waiting.
 * launchOperation starts resolving when needed and makes the request depend on it, and
 * handleCompletion later empties the waiting list. Resolving has its own state, waiting list and
 * shared context, which every operation receives when it is made. Nothing here locks the tables,
 * so calls have to stay on the main thread.
 */
#include "devicekit/vesk/VKVeskSession.h"

#include "devicekit/http/VKLocalFileHTTPStreamProvider.h"
#include "devicekit/http/VKNetworkHTTPStreamProvider.h"
#include "devicekit/runloop/VKLog.h"
#include "devicekit/usb/VKUSBStreamProvider.h"
#include "devicekit/vesk/IVKPostDataVeskOperationDescriptor.h"
#include "devicekit/vesk/VKVeskError.h"
#include "platform/dispatch/DispatchQueue.h"

namespace pravon {

VKVeskSession::VKVeskSession(QString printerURI, const QUrl &baseVeskURL, bool useProxy, bool validateCertificates)
    : printerURI_(std::move(printerURI)), baseURL_(baseVeskURL), useSystemProxyFlag_(useProxy),
      validateHTTPSCertificatesFlag_(validateCertificates),
      printerResolvingContext_(std::make_shared<VKVeskResolvingContext>()),
      operationQueue_(OperationQueue::make(QStringLiteral("VKVeskSession"))) {
    // The resolving operation and the requests share this single slot, so a request and the ones
    // it depends on run one after another.
    operationQueue_->setMaxConcurrentOperationCount(1);
}

std::shared_ptr<VKVeskSession> VKVeskSession::make(const QUrl &printerURI, const QUrl &baseVeskURL, bool useProxy,
                                                   bool validateCertificates,
                                                   CredentialsResolveBlock credentialsResolveBlock,
                                                   std::shared_ptr<IVKCredentialStore> credentialStore) {
    // An empty URL becomes a null string, which launchResolvingIfNeededWithCompletion treats as
    // having no printer URI.
    return makeWithPrinterURIText(printerURI.isEmpty() ? QString() : printerURI.toString(QUrl::FullyEncoded), baseVeskURL,
                                  useProxy, validateCertificates, std::move(credentialsResolveBlock),
                                  std::move(credentialStore));
}

std::shared_ptr<VKVeskSession> VKVeskSession::makeWithPrinterURIText(const QString &printerURI, const QUrl &baseVeskURL,
                                                                     bool useProxy, bool validateCertificates,
                                                                     CredentialsResolveBlock credentialsResolveBlock,
                                                                     std::shared_ptr<IVKCredentialStore> credentialStore) {
    // The constructor is private, so std::make_shared cannot reach it. setUp is a separate step
    // because weak_from_this answers an empty pointer until a shared_ptr owns the session; called
    // from the constructor, it would leave the credentials block without a session to lock.
    std::shared_ptr<VKVeskSession> session(new VKVeskSession(printerURI, baseVeskURL, useProxy, validateCertificates));
    session->setUp(std::move(credentialsResolveBlock), std::move(credentialStore));
    return session;
}

std::shared_ptr<VKVeskSession> VKVeskSession::make(const QUrl &printerURI, const QUrl &baseVeskURL,
                                                   CredentialsResolveBlock credentialsResolveBlock) {
    return make(printerURI, baseVeskURL, true, true, std::move(credentialsResolveBlock));
}

VKVeskSession::~VKVeskSession() = default;

void VKVeskSession::setUp(CredentialsResolveBlock credentialsResolveBlock, std::shared_ptr<IVKCredentialStore> store) {
    authBlock_ = std::move(credentialsResolveBlock);
    // Stays empty when the owner gave no credentials block, so the manager is built without anyone
    // to ask.
    VKURLAuthenticationManager::ObtainCredentialsBlock managerBlock;
    if (authBlock_) {
        // The owner is asked on the main queue, and only while the session still exists.
        std::weak_ptr<VKVeskSession> weak = weak_from_this();
        // The session owns the manager that receives this block, so a strong capture would let the
        // two keep each other alive. The weak pointer is locked again on the main queue because
        // the session may go away while the call waits there.
        managerBlock = [weak](const VKURLAuthenticationChallengeRef &challenge, quint64 attempt) {
            DispatchQueue::main()->async([weak, challenge, attempt] {
                auto session = weak.lock();
                if (session && session->authBlock_)
                    session->authBlock_(challenge, attempt);
            });
        };
    }
    if (!store)
        store = VKCredentialStore::systemStore();
    authManager_ = std::make_shared<VKURLAuthenticationManager>(std::move(managerBlock), std::move(store));
}

// Registration.

QString VKVeskSession::registerDataRetrievingRequestWithName(const QString &name, const QString &path,
                                                             const VKClass *resultClass, quint64 retriesCount,
                                                             bool cacheSupported) {
    return operationFactory_.registerSingleDataAccessOperation(name, path, resultClass, retriesCount, cacheSupported);
}

QString VKVeskSession::registerDataRetrievingRequestWithName(const QString &name, const QStringList &dependencies,
                                                             const QString &pathExpression, const VKClass *resultClass,
                                                             bool cacheSupported) {
    return operationFactory_.registerDependentDataAccessOperation(name, dependencies, pathExpression, resultClass,
                                                                  cacheSupported);
}

QString VKVeskSession::registerDataRetrievingRequestWithDescriptor(const IVKVeskOperationDescriptorRef &descriptor) {
    return operationFactory_.registerDataAccessOperation(descriptor);
}

QString VKVeskSession::registerDataUploadingRequestWithDescriptor(
    const std::shared_ptr<IVKPutDataVeskOperationDescriptor> &descriptor) {
    return operationFactory_.registerPutDataOperation(descriptor);
}

void VKVeskSession::unregisterAlllRequests() {
    operationFactory_.unregisterAllRequests();
}

// Scheduling.

QString VKVeskSession::scheduleRequestRegisteredWithName(const QString &name, const CompletionBlock &completion) {
    // The maker runs on a cache miss only, and before sceduleRequestWithName returns. It is not
    // stored, which is why it can capture this directly.
    return sceduleRequestWithName(
        name,
        [this, name] {
            return operationFactory_.instantiateOperationRegisteredWithName(name, authManager_, printerResolvingContext_);
        },
        completion);
}

QString VKVeskSession::scheduleRequestWithDescriptor(const IVKVeskOperationDescriptorRef &descriptor,
                                                     const CompletionBlock &completion) {
    if (!descriptor) {
        if (completion)
            completion(nullptr, VKVeskError::make(VKVeskError::BadRequest));
        return {};
    }
    return sceduleRequestWithName(
        descriptor->operationName(),
        [this, descriptor] {
            // The first matching interface decides: a descriptor that implements both put and post
            // runs as a put, and one with neither runs as a plain data access.
            if (std::dynamic_pointer_cast<IVKPutDataVeskOperationDescriptor>(descriptor))
                return operationFactory_.instantiateUnregisteredPutDataOperation(descriptor, authManager_,
                                                                                 printerResolvingContext_);
            if (std::dynamic_pointer_cast<IVKPostDataVeskOperationDescriptor>(descriptor))
                return operationFactory_.instantiateUnregisteredPostDataOperation(descriptor, authManager_,
                                                                                  printerResolvingContext_);
            return operationFactory_.instantiateUnregisteredDataAccessOperation(descriptor, authManager_,
                                                                                printerResolvingContext_);
        },
        completion);
}

QString VKVeskSession::scheduleDataRetrievingForPath(const QString &path, const VKClass *resultClass,
                                                     const CompletionBlock &completion) {
    if (path.isEmpty())
        return {};
    // The name is built from the path and the result class, so callers that ask for the same pair
    // meet under one key.
    const QString name = VKVeskOperationFactory::defaultSingleOperationNameForPath(path, resultClass);
    addCompletionBlock(completion, name);
    // While an operation of this name is still running, a second caller just adds its block above
    // and shares the outcome.
    if (!operationsCache_.contains(name)) {
        auto operation = operationFactory_.instantiateUnregisteredSingleDataAccessOperation(path, resultClass, authManager_,
                                                                                            printerResolvingContext_);
        launchOperation(operation);
    }
    return name;
}

QString VKVeskSession::scheduleDataUploading(const QByteArray &data, const QString &path,
                                             const CompletionBlock &completion) {
    // An upload does not look in operationsCache_ first, so an earlier result kept there does not
    // stop a new operation from being launched.
    auto operation = operationFactory_.instantiateUnregisteredPutDataOperation(path, data, authManager_,
                                                                               printerResolvingContext_);
    // The name comes from the descriptor made for this upload, because handleCompletion looks up
    // the waiting blocks by that same name.
    const QString name = operation->operationDescriptor()->operationName();
    addCompletionBlock(completion, name);
    launchOperation(operation);
    return name;
}

QString VKVeskSession::sceduleRequestWithName(const QString &name, const OperationMaker &makeOperation,
                                              const CompletionBlock &completion) {
    if (name.isEmpty())
        return {};
    // There are three cases: a finished entry answers at once, before this method returns; a
    // running one takes the caller on as one more waiting block; a missing one is built and
    // launched below.
    if (auto cached = operationsCache_.value(name)) {
        if (cached->isFinished()) {
            // The entry may have finished without handleCompletion having run yet, so the error is
            // passed on as well as the result.
            if (completion)
                completion(cached->result(), cached->error());
        } else {
            addCompletionBlock(completion, name);
        }
        return name;
    }
    VKVeskAccessOperationRef operation = makeOperation();
    // Dependencies are set up before the operation enters any table, so on failure there is no
    // entry for it to undo; the caller gets the error at once and a null name.
    if (!operation || !setupOperationDependencies(operation)) {
        if (completion)
            completion(nullptr, VKVeskError::make(VKVeskError::RequestSetupFailed));
        return {};
    }
    // The name is read back from the operation, since launchOperation and handleCompletion both
    // use the descriptor's name as the key. A block filed under a different name would not be
    // found.
    const QString operationName = operation->operationDescriptor()->operationName();
    addCompletionBlock(completion, operationName);
    launchOperation(operation);
    return operationName;
}

// Works depth first, so what a request needs is queued before it. If A needs B and B needs C, the
// call for A makes B, whose own call makes and launches C; B is then tied to C and launched, A is
// tied to B, and the caller launches A. Answers false as soon as one dependency cannot be made.
bool VKVeskSession::setupOperationDependencies(const VKVeskAccessOperationRef &operation) {
    QList<VKVeskAccessOperationRef> dependencies;
    for (const QString &name : operation->operationDescriptor()->operationDependencies()) {
        // A dependency that is running or kept is reused. Since launchOperation enters each new
        // one in the table, two requests that need the same name share one operation.
        VKVeskAccessOperationRef dependency = operationsCache_.value(name);
        if (!dependency) {
            dependency = operationFactory_.instantiateOperationRegisteredWithName(name, authManager_,
                                                                                  printerResolvingContext_);
            if (!dependency || !setupOperationDependencies(dependency))
                return false;
            launchOperation(dependency);
        }
        dependencies.append(dependency);
    }
    // The ties are made here, before the caller queues the operation, because the queue may start
    // it as soon as it is added.
    for (const auto &dependency : dependencies)
        operation->addDependency(dependency);
    return true;
}

// Expects the operation's own dependencies to be in place already. Adding it to the queue comes
// last, once its completion block, its table entry and its tie to the resolving operation are set.
void VKVeskSession::launchOperation(const VKVeskAccessOperationRef &operation) {
    std::weak_ptr<VKVeskSession> weak = weak_from_this();
    operation->setupVeskCompletionBlock([weak](const VKVeskAccessOperationRef &finished) {
        if (auto session = weak.lock())
            session->handleCompletion(finished);
    });
    // This replaces any entry with the same name, which is why handleCompletion compares
    // operations before it removes one.
    operationsCache_.insert(operation->operationDescriptor()->operationName(), operation);
    // The empty block means that nobody waits for this resolve; the call just makes sure one has
    // been started. Once a resolve is running or done it returns without effect.
    launchResolvingIfNeededWithCompletion({});
    // Null when the base URL was given or no URL exists. The context is then already finished,
    // with a provider or with an error, and there is nothing to wait for.
    if (printerResolvingOperation_)
        operation->addDependency(printerResolvingOperation_);
    operationQueue_->addOperation(operation);
}

void VKVeskSession::addCompletionBlock(const CompletionBlock &completion, const QString &name) {
    // Empty blocks are left out here, so handleCompletion can call every stored block without
    // checking it.
    if (completion)
        completionBlocks_[name].append(completion);
}

void VKVeskSession::handleCompletion(const VKVeskAccessOperationRef &operation) {
    operation->setupVeskCompletionBlock({});
    const QString name = operation->operationDescriptor()->operationName();
    // A failed operation is dropped even if its descriptor supports caching, so the next request
    // for the name runs again instead of repeating the old error.
    const bool keep = !operation->error() && operation->operationDescriptor()->isCacheSupported();
    // A newer operation may have taken over the name in the meantime; its entry has to stay.
    if (!keep && operationsCache_.value(name) == operation)
        operationsCache_.remove(name);
    // The list is taken out of the table before any block is called. A block may schedule the same
    // name again, and its new completion then goes into a fresh list instead of the one being
    // walked.
    const QList<CompletionBlock> blocks = completionBlocks_.take(name);
    const VKObjectPtr result = operation->result();
    const std::optional<Error> error = operation->error();
    for (const CompletionBlock &block : blocks)
        block(result, error);
}

// Results and cancellation.

VKObjectPtr VKVeskSession::cachedResultForRequestRegisteredWithName(const QString &name) const {
    if (name.isNull())
        return nullptr;
    auto operation = operationsCache_.value(name);
    // Null stands for an unknown name as well as for a request that is still running.
    if (!operation || !operation->isFinished())
        return nullptr;
    return operation->result();
}

// Also discards a kept result: a finished operation is not cancelled, but it leaves the table, so
// the next request for the name runs afresh.
void VKVeskSession::cancelRequest(const QString &name) {
    auto operation = operationsCache_.value(name);
    if (!operation)
        return;
    if (!operation->isFinished() && !operation->isCancelled())
        operation->cancel();
    operation->setupVeskCompletionBlock({});
    operationsCache_.remove(name);
}

void VKVeskSession::cancelAllRequests(bool wait) {
    // Passing false leaves the waiting to the next call, which waits on the whole queue even if
    // this one has already emptied the tables.
    cancelPrinterResolve(false);
    cancelAllOperations(wait);
}

// Empties both tables, kept results included, and drops the waiting blocks without calling them.
void VKVeskSession::cancelAllOperations(bool wait) {
    // The const view keeps Qt from detaching, and so copying, the shared hash for the loop.
    for (const auto &operation : std::as_const(operationsCache_)) {
        if (operation->isExecuting())
            operation->cancel();
        operation->setupVeskCompletionBlock({});
    }
    operationsCache_.clear();
    completionBlocks_.clear();
    // Reaches the operations that are queued but not yet executing, which the loop above does not
    // cancel.
    operationQueue_->cancelAllOperations();
    if (wait)
        operationQueue_->waitUntilAllOperationsAreFinished();
}

void VKVeskSession::waitUntilAllOperationsAreFinished() {
    // Blocks the calling thread. Results delivered through the main queue therefore reach their
    // blocks after this returns, not during the wait.
    operationQueue_->waitUntilAllOperationsAreFinished();
}

// Resolving.

void VKVeskSession::schedulePrinterResolve(const ResolveCompletionBlock &completion) {
    launchResolvingIfNeededWithCompletion(completion);
}

// Starts at most one resolve at a time. A call during a resolve joins it, and a call after the end
// gets the stored outcome at once, a failure included; a new attempt needs setNeedsReresolve
// first.
void VKVeskSession::launchResolvingIfNeededWithCompletion(const ResolveCompletionBlock &completion) {
    switch (printerResolvingState_) {
    case Resolving:
        if (completion)
            resolveCompletionBlocks_.append(completion);
        return;
    case Resolved:
    case Failed:
    case NotSupported:
        if (completion)
            completion(printerResolutionInfo_, printerResolutionError_);
        return;
    default:
        break;
    }
    VKLog(LogLevel::Info, "[VKVeskSession] - start printer resolving");
    // A given base URL wins over a printer URI when both are set. It finishes the context on the
    // spot, with no operation and with empty resolution info.
    if (!baseURL_.isEmpty()) {
        printerResolvingContext_->finishWithBaseVeskURL(
            baseURL_, streamProviderForURL(baseURL_, useSystemProxyFlag_, validateHTTPSCertificatesFlag_));
        printerResolvingState_ = Resolved;
        printerResolutionInfo_.clear();
        printerResolutionError_.reset();
        if (completion)
            completion(printerResolutionInfo_, printerResolutionError_);
        return;
    }
    if (!printerURI_.isEmpty()) {
        if (completion)
            resolveCompletionBlocks_.append(completion);
        // Set before the operation is queued, so that later calls join this resolve and do not
        // start a second one.
        printerResolvingState_ = Resolving;
        auto operation = std::make_shared<VKPrinterResolvingOperation>(
            printerURI_, useSystemProxyFlag_, validateHTTPSCertificatesFlag_, printerResolvingContext_,
            resolvingProbeRetries_);
        // Kept so that launchOperation can make requests wait for it and
        // completeResolveWithResolvingOperation can recognise it.
        printerResolvingOperation_ = operation;
        std::weak_ptr<VKVeskSession> weak = weak_from_this();
        std::weak_ptr<VKPrinterResolvingOperation> weakOperation = operation;
        // The operation holds this block, so capturing it strongly would keep it alive through
        // itself. The hop to the main queue is needed because the state and lists it changes are
        // used there without a lock.
        operation->setCompletionBlock([weak, weakOperation] {
            DispatchQueue::main()->async([weak, weakOperation] {
                auto session = weak.lock();
                auto finished = weakOperation.lock();
                if (session && finished)
                    session->completeResolveWithResolvingOperation(finished);
            });
        });
        operationQueue_->addOperation(operation);
        return;
    }
    VKLog(LogLevel::Error, "[VKVeskSession] - Printer resolving failed (Device URL is unavailable)");
    const Error error = VKVeskError::make(VKVeskError::DeviceInaccessible);
    printerResolutionError_ = error;
    printerResolutionInfo_.clear();
    // Requests are still queued after this failure; the finished context is what carries the error
    // to them.
    printerResolvingContext_->finishWithError(error);
    printerResolvingState_ = Failed;
    if (completion)
        completion(printerResolutionInfo_, printerResolutionError_);
}

void VKVeskSession::completeResolveWithResolvingOperation(
    const std::shared_ptr<VKPrinterResolvingOperation> &operation) {
    // The call waited on the main queue, and a cancel or setNeedsReresolve may have come first. An
    // operation that is no longer the current one must not overwrite the state.
    if (operation != printerResolvingOperation_ || operation->isCancelled())
        return;
    printerResolutionInfo_ = operation->resolutionInfo();
    printerResolutionError_ = operation->error();
    if (!printerResolutionError_)
        printerResolvingState_ = Resolved;
    else if (printerResolutionError_->code == VKVeskError::VeskNotSupported)
        printerResolvingState_ = NotSupported;
    else
        printerResolvingState_ = Failed;
    // The state is final and the list empty before any block runs, so a block that asks for
    // another resolve does not change the list being walked.
    const QList<ResolveCompletionBlock> blocks = resolveCompletionBlocks_;
    resolveCompletionBlocks_.clear();
    for (const ResolveCompletionBlock &block : blocks)
        block(printerResolutionInfo_, printerResolutionError_);
}

void VKVeskSession::cancelPrinterResolve(bool wait) {
    if (printerResolvingState_ == Resolving) {
        if (printerResolvingOperation_)
            printerResolvingOperation_->cancel();
        printerResolvingOperation_.reset();
        printerResolutionError_.reset();
        // Requests launched during the resolve depend on the operation just cancelled, so they are
        // cancelled along with it.
        cancelAllOperations(wait);
    }
    resolveCompletionBlocks_.clear();
}

void VKVeskSession::setNeedsReresolve() {
    printerResolvingState_ = NotResolved;
    if (printerResolvingOperation_)
        printerResolvingOperation_->cancel();
    printerResolvingOperation_.reset();
    // The context accepts just its first finish, so a new resolve needs a new one. Operations made
    // earlier keep the context they were given.
    printerResolvingContext_ = std::make_shared<VKVeskResolvingContext>();
}

bool VKVeskSession::checkResolvingStatus(const CompletionBlock &completion) {
    if (printerResolvingState_ == Resolved)
        return true;
    if (completion) {
        // NotResolved and Resolving both answer ResolvingNotFinished; this check does not start a
        // resolve itself.
        const int code = printerResolvingState_ == Failed         ? VKVeskError::DeviceInaccessible
                         : printerResolvingState_ == NotSupported ? VKVeskError::VeskNotSupported
                                                                  : VKVeskError::ResolvingNotFinished;
        completion(nullptr, VKVeskError::make(code));
    }
    return false;
}

IVKHTTPStreamProviderRef VKVeskSession::streamProviderForURL(const QUrl &url, bool useProxy, bool validateCertificates) {
    // Shares the resolving operation's choice, so a given base URL and a resolved one follow the
    // same rule.
    return VKPrinterResolvingOperation::streamProviderForURL(url, useProxy, validateCertificates);
}

} // namespace pravon
