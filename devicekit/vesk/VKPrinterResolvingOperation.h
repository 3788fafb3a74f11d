// Finds where a device answers Vesk from its printer URI: resolves the URI into candidate
// access URLs (VKPrinterURLResolver), then probes each with a GET of
// "DevMgmt/DiscoveryTree.xml" until one answers. The first that answers becomes the session's
// base URL, with its stream provider, in the session's resolving context. When none answers the
// context is finished with Vesk error 7 (nothing answered at all) or 9 (something answered, but
// not Vesk: 404, another status, no Vesk interface, a refused connection). A cancelled operation
// leaves the context unfinished and reports no error.
//
// Threads: runs on the session's operation queue, on one thread whose run loop carries the
// resolution; the probes run inline on that thread. error() and resolutionInfo() are guarded
// and read on the main thread once the operation has finished. Owns its resolver while it runs.
#pragma once

#include "devicekit/http/IVKHTTPStreamProvider.h"
#include "devicekit/runloop/VKRunLoopOperation.h"
#include "devicekit/vesk/VKVeskResolvingContext.h"
#include "platform/foundation/Duration.h"
#include "platform/foundation/Error.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <mutex>
#include <optional>

namespace pravon {

// The probe of each access URL of a resolve: asked again up to `count` times after a failed
// answer, with `pause` between the attempts.
struct VKResolvingProbeRetries {
    quint64 count = 3;
    Seconds pause{2.0};
};

class VKPrinterResolvingOperation : public VKRunLoopOperation {
public:
    static inline const QString ProbePath = QStringLiteral("DevMgmt/DiscoveryTree.xml");

    using ProbeRetries = VKResolvingProbeRetries;

    VKPrinterResolvingOperation(QString printerURI, bool useProxy, bool validateCertificates,
                                VKVeskResolvingContextRef resolvingContext, ProbeRetries probeRetries = {});

    const QString &printerURI() const { return printerURI_; }
    bool useSystemProxyFlag() const { return useSystemProxyFlag_; }
    bool validateHTTPSCertificatesFlag() const { return validateHTTPSCertificatesFlag_; }
    const VKVeskResolvingContextRef &resolvingContext() const { return resolvingContext_; }
    std::optional<Error> error() const;
    // The resolver's dictionary when an access URL it gave answered; empty otherwise.
    QVariantMap resolutionInfo() const;

    void performOperationTask() override;

    // The provider for an access URL: local file for a file URL, USB for "veskusb", network
    // otherwise (also when one of the first two cannot be made).
    static IVKHTTPStreamProviderRef streamProviderForURL(const QUrl &url, bool useProxy, bool validateCertificates);

private:
    void setError(const Error &error);
    void setResolutionInfo(const QVariantMap &info);

    const QString printerURI_;
    const bool useSystemProxyFlag_;
    const bool validateHTTPSCertificatesFlag_;
    const VKVeskResolvingContextRef resolvingContext_;
    const ProbeRetries probeRetries_;
    mutable std::mutex mutex_;
    std::optional<Error> error_;
    QVariantMap resolutionInfo_;
};

} // namespace pravon
