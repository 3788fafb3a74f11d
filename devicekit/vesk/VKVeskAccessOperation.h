// The run-loop operation that carries out one Vesk request: it takes the base URL and stream
// provider from the session's resolving context, computes the request path, opens connections
// until an answer is final (retrying transport failures, asking again while the device answers
// 202 "accepted" - at most kMaxAcceptedAnswers times - and obtaining credentials for a 401 one
// cycle at a time), and turns the answer into a result object or a Vesk error.
// Subclasses make the connection (GET, HEAD, PUT, POST).
//
// Thread: the work runs on one thread of the session's operation queue and waits by spinning
// that thread's run loop; result() and error() are guarded and read on the main thread once the
// operation has finished. Owns its descriptor reference, its credentials (memory only, never
// logged) and the connection in progress.
#pragma once

#include "devicekit/http/VKURLAuthenticationManager.h"
#include "devicekit/http/VKURLConnection.h"
#include "devicekit/runloop/VKRunLoopOperation.h"
#include "devicekit/vesk/IVKVeskOperationDescriptor.h"
#include "devicekit/vesk/VKVeskResolvingContext.h"

#include <QUrl>
#include <functional>
#include <mutex>

namespace pravon {

class VKVeskAccessOperation : public VKRunLoopOperation {
public:
    // How many 202 answers in a row one request accepts before it gives up with code 4: a device
    // that never finishes would otherwise be asked for ever.
    static constexpr int kMaxAcceptedAnswers = 15;
    // How long the stream provider may take to resolve.
    static constexpr Seconds kProviderResolvingTimeout{5.0};

    // The outcome of a connection: its consumer (the last answer) or the error that kept it
    // from being made or opened; both empty when nothing was sent.
    struct Exchange {
        std::shared_ptr<VKURLConnectionConsumer> consumer;
        std::optional<Error> error;
    };
    using ConnectionMaker = std::function<std::unique_ptr<VKURLConnection>()>;
    using CompletionHook = std::function<void(const std::shared_ptr<VKVeskAccessOperation> &)>;

    VKVeskAccessOperation(IVKVeskOperationDescriptorRef descriptor,
                          std::shared_ptr<VKURLAuthenticationManager> authenticationManager,
                          VKVeskResolvingContextRef resolvingContext);
    // A child operation run inside its parent's task and cancelled with it.
    VKVeskAccessOperation(IVKVeskOperationDescriptorRef descriptor,
                          std::shared_ptr<VKURLAuthenticationManager> authenticationManager,
                          VKVeskResolvingContextRef resolvingContext, std::shared_ptr<Operation> parentOperation);

    // Installs the completion hook: when the operation finishes, the hook is dispatched to the
    // main queue and called there with the operation unless it was cancelled by then. An empty
    // hook removes it.
    void setupVeskCompletionBlock(CompletionHook hook);

    void performOperationTask() override;

    VKObjectPtr result() const;
    std::optional<Error> error() const;
    const IVKVeskOperationDescriptorRef &operationDescriptor() const { return descriptor_; }
    const std::shared_ptr<VKURLAuthenticationManager> &authenticationManager() const { return authManager_; }
    const VKVeskResolvingContextRef &resolvingInfo() const { return resolvingInfo_; }
    QUrl baseURL() const { return baseURL_; }
    const IVKHTTPStreamProviderRef &streamProvider() const { return streamProvider_; }
    // The class name used in log lines.
    virtual QString className() const { return QStringLiteral("VKVeskAccessOperation"); }

    // The request URL: the path trimmed, one leading "/" removed, resolved against the base URL
    // (RFC 3986); an empty path is the base URL itself.
    static QUrl combineURL(const QUrl &baseURL, const QString &path);

protected:
    // The subclass's exchange with the device for the URL.
    virtual Exchange processConnectionWithURL(const QUrl &url);
    // The request loop: connections made by `makeConnection` until the answer is final.
    Exchange performRequest(const QUrl &url, const ConnectionMaker &makeConnection);
    // A Vesk error carrying the request name and, when given, the underlying error.
    Error errorWithCode(int code, const std::optional<Error> &underlying = std::nullopt) const;

    void setResult(const VKObjectPtr &result);
    void setError(const std::optional<Error> &error);

private:
    struct Judgement {
        VKObjectPtr result;
        std::optional<Error> error;
    };
    Exchange processConnection(VKURLConnection &connection);
    std::optional<Error> resolveStreamProvider();
    bool isRetryRequired(const VKURLConnectionConsumer &consumer, quint64 &retryCounter, int &acceptedAnswers);
    bool performAuthentication(bool &authenticationTurnTaken);
    void applyAuthentication(VKURLConnection &connection);
    Judgement operationResultForConsumer(const VKURLConnectionConsumer *consumer);

    const IVKVeskOperationDescriptorRef descriptor_;
    const std::shared_ptr<VKURLAuthenticationManager> authManager_;
    const VKVeskResolvingContextRef resolvingInfo_;
    QUrl baseURL_;
    IVKHTTPStreamProviderRef streamProvider_;
    std::shared_ptr<IVKURLAuthenticationRequest> authRequest_;
    QString userName_;
    QString password_;

    mutable std::mutex outcomeMutex_;
    VKObjectPtr result_;
    std::optional<Error> error_;
};

using VKVeskAccessOperationRef = std::shared_ptr<VKVeskAccessOperation>;

} // namespace pravon
