/*
 * Finds the base URL at which a printer answers Vesk and stores it, with its stream provider, in
 * the shared resolving context. The operation first lets a URL resolver turn the printer URI into
 * candidate URLs, waiting on its own run loop, then probes them one after another. The first probe
 * without an error settles the result; if none succeeds, the failures decide between
 * "inaccessible" and "not supported". Error and resolution info are guarded by a mutex, and are
 * set before the context is finished.
 */
#include "devicekit/vesk/VKPrinterResolvingOperation.h"

#include "devicekit/http/VKHTTPStreamError.h"
#include "devicekit/http/VKLocalFileHTTPStreamProvider.h"
#include "devicekit/http/VKNetworkHTTPStreamProvider.h"
#include "devicekit/runloop/VKLevelZeroRunLoopSource.h"
#include "devicekit/runloop/VKLog.h"
#include "devicekit/url/VKURL.h"
#include "devicekit/usb/VKUSBStreamProvider.h"
#include "devicekit/vesk/VKPrinterURLResolver.h"
#include "devicekit/vesk/VKVeskDataLoadingOperation.h"
#include "devicekit/vesk/VKVeskError.h"
#include "devicekit/vesk/VKVeskSingleOperationDescriptor.h"

namespace pravon {

namespace {

// Whether a probe's failure shows that something answered at the address, but not with Vesk.
bool answeredWithoutVesk(const Error &error) {
    if (error.domain != VKVeskError::domain())
        return false;
    if (error.code == VKVeskError::BadRequest || error.code == VKVeskError::UnexpectedStatus ||
        error.code == VKVeskError::VeskNotSupported)
        return true;
    // A refused connection still proves that a host is there; other transport failures leave that
    // open.
    if (error.code == VKVeskError::TransportFailure) {
        const std::optional<Error> underlying = error.underlyingError();
        return underlying && underlying->domain == VKHTTPStreamError::domain() &&
               underlying->code == VKHTTPStreamError::ConnectionRefused;
    }
    return false;
}
} // namespace

VKPrinterResolvingOperation::VKPrinterResolvingOperation(QString printerURI, bool useProxy,
                                                         bool validateCertificates,
                                                         VKVeskResolvingContextRef resolvingContext,
                                                         ProbeRetries probeRetries)
    : printerURI_(std::move(printerURI)), useSystemProxyFlag_(useProxy),
      validateHTTPSCertificatesFlag_(validateCertificates), resolvingContext_(std::move(resolvingContext)),
      probeRetries_(probeRetries) {}

std::optional<Error> VKPrinterResolvingOperation::error() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

QVariantMap VKPrinterResolvingOperation::resolutionInfo() const {
    // The map is copied under the lock, so a reader on another thread keeps a consistent value.
    std::lock_guard<std::mutex> lock(mutex_);
    return resolutionInfo_;
}

void VKPrinterResolvingOperation::setError(const Error &error) {
    std::lock_guard<std::mutex> lock(mutex_);
    error_ = error;
}

void VKPrinterResolvingOperation::setResolutionInfo(const QVariantMap &info) {
    std::lock_guard<std::mutex> lock(mutex_);
    resolutionInfo_ = info;
}

IVKHTTPStreamProviderRef VKPrinterResolvingOperation::streamProviderForURL(const QUrl &url, bool useProxy,
                                                                           bool validateCertificates) {
    if (url.isLocalFile())
        return std::make_shared<VKLocalFileHTTPStreamProvider>();
    if (url.scheme() == VKUSBStreamProvider::Scheme)
        return std::make_shared<VKUSBStreamProvider>(url);
    return std::make_shared<VKNetworkHTTPStreamProvider>(useProxy, validateCertificates);
}

void VKPrinterResolvingOperation::performOperationTask() {
    // A context that is already finished is taken as it is: nothing is resolved or probed, and its
    // error, if it has one, becomes this operation's.
    if (resolvingContext_->isFinished()) {
        if (const auto contextError = resolvingContext_->error())
            setError(*contextError);
        return;
    }
    const std::shared_ptr<VKPrinterURLResolver> resolver = VKPrinterURLResolver::resolverWithPrinterURI(printerURI_);
    if (!resolver) {
        const Error error = VKVeskError::make(VKVeskError::DeviceInaccessible);
        setError(error);
        // The context gets the same error, so that its other users see the failure too.
        resolvingContext_->finishWithError(error);
        return;
    }

    // The resolution reports on this thread's run loop; the source wakes the wait below.
    const auto source = VKLevelZeroRunLoopSource::make();
    // Scheduled before the resolution starts, because the block may signal it from within
    // startResolving().
    source->scheduleInRunLoop();
    bool resolved = false;
    QVariantMap info;
    QList<QUrl> accessURLs;
    // The return value is not needed: a resolver without a service or host returns false but has
    // already called the block with an empty answer, which ends the wait. The block writes to
    // locals by reference, so it must not run after this method has returned.
    resolver->startResolving([&, source](const QVariantMap &answer) {
        info = answer;
        for (const QVariant &url : answer.value(VKPrinterURLResolver::AccessURLsKey).toList())
            accessURLs.append(url.toUrl());
        resolved = true;
        source->signal();
    });
    runUntil([&] { return resolved; });
    // Ends a resolution that may still be running if the wait stopped early, before the locals its
    // block refers to go away.
    resolver->cancel();
    source->invalidate();
    if (isCancelled())
        return;

    bool fromResolver = true;
    if (accessURLs.isEmpty()) {
        VKLog(LogLevel::Warning, "[VKPrinterResolvingOperation] - Can't resolve the host, Try to format URL manually");
        fromResolver = false;
        const QString host = VKURL::hostFromURI(printerURI_, nullptr).value_or(QString());
        if (const auto url = VKURL::URLWithScheme(QStringLiteral("http"), host, QString()))
            accessURLs.append(*url);
    }

    // Holds until one probe shows that something answered. If the first URL times out and the
    // second gives BadRequest, the result is VeskNotSupported.
    bool deviceInaccessible = true;
    const std::shared_ptr<Operation> parent = shared_from_this();
    for (const QUrl &url : std::as_const(accessURLs)) {
        if (isCancelled())
            return;
        const IVKHTTPStreamProviderRef provider =
            streamProviderForURL(url, useSystemProxyFlag_, validateHTTPSCertificatesFlag_);
        // Each probe has a context of its own, finished in advance with the URL under test, so a
        // failed probe leaves resolvingContext_ open for the next candidate.
        auto context = std::make_shared<VKVeskResolvingContext>();
        context->finishWithBaseVeskURL(url, provider);
        // No result class is named, since only the probe's success counts and not its body.
        auto descriptor = std::make_shared<VKVeskSingleOperationDescriptor>(
            QString(), ProbePath, nullptr, false, Seconds(20.0), probeRetries_.count, probeRetries_.pause);
        auto probe = std::make_shared<VKVeskDataLoadingOperation>(descriptor, nullptr, context, parent);
        // Called directly rather than queued, so it runs on this thread and its error can be read
        // on return.
        probe->performOperationTask();
        if (isCancelled())
            return;
        const std::optional<Error> probeError = probe->error();
        if (!probeError) {
            // The info is empty for a URL formed by hand, as no resolver answered. It is stored
            // before the context is finished, so whoever sees the finished context finds it in
            // place.
            setResolutionInfo(fromResolver ? info : QVariantMap());
            resolvingContext_->finishWithBaseVeskURL(url, provider);
            VKLog(LogLevel::Info, "[VKPrinterResolvingOperation] - Printer resolving succeeded");
            return;
        }
        if (answeredWithoutVesk(*probeError))
            deviceInaccessible = false;
    }

    // Reached when there was no URL to try or every probe failed.
    Error error;
    if (deviceInaccessible) {
        VKLog(LogLevel::Warning, "[VKPrinterResolvingOperation] - Printer resolving failed (Device Inaccessible)");
        error = VKVeskError::make(VKVeskError::DeviceInaccessible);
    } else {
        VKLog(LogLevel::Error, "[VKPrinterResolvingOperation] - Printer resolving failed (Vesk Not supported)");
        error = VKVeskError::make(VKVeskError::VeskNotSupported);
    }
    setError(error);
    resolvingContext_->finishWithError(error);
}

} // namespace pravon
