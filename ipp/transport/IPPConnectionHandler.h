// Carries one IPP request to its target as an HTTP POST over the platform's HTTP read stream and
// hands the decoded response, or an error in the IPP status vocabulary, to its delegate (the
// request). Maps IPP URLs to HTTP URLs, switches to TLS when the server answers 426 (a bounded
// number of times), asks its delegate about credentials and untrusted server certificates,
// translates HTTP and transport failures into IPP status errors, and, when the local print server
// refuses the connection, wakes it through the CUPS library and tries again (twice at most).
//
// Threads: lives on the thread of its run loop (the one given, else the starting thread's); the
// stream, the time-out timer and every step run there. Delegate calls run there too, or on the
// delegate queue when one is set. Owns the stream of the exchange in flight; keeps its delegate
// alive from start until stop.
// A request that carries document data sends its message stream chunked, read as the connection
// takes it. Every attempt (a restart after 426, credentials or an accepted certificate, a woken
// local server, libcurl's own retry) sends the whole document: its data is read again from where
// the first attempt began, and when it cannot be (a sequential device already read from) the
// request fails with RequestBodyStreamExhausted instead of sending part of it.
#pragma once

#include "ipp/transport/IIPPConnectionHandler.h"
#include "ipp/transport/IPPAuthenticationChallenge.h"
#include "platform/dispatch/RunLoopTimer.h"
#include "platform/net/HttpReadStream.h"

#include <QByteArray>
#include <QIODevice>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class IPPMessageStream;
class IPPRequest;
class VKHTTPAuthentication;

class IPPConnectionHandler : public IIPPConnectionHandler,
                             public HttpReadStreamClient,
                             public std::enable_shared_from_this<IPPConnectionHandler> {
public:
    static inline const QString HTTPErrorDomain = QStringLiteral("IPPHTTPErrorDomain");
    // Restarts after 426 (upgrade required). One switch to TLS is all a 426 can ask for: a server
    // that answers 426 again is not asked without end, its answer is reported.
    static constexpr int kMaximumUpgradeRestarts = 1;
    // A refused local print server is woken and tried again this many times.
    static constexpr unsigned kMaximumWakeUpRetries = 2;
    // Credentials asked for one exchange at most this many times.
    static constexpr int kMaximumAuthenticationAttempts = 3;
    // A response body beyond this is refused (server-error-internal-error).
    static constexpr qsizetype kMaximumResponseBytes = 64 * 1024 * 1024;

    static std::shared_ptr<IPPConnectionHandler>
    connectionForRequest(const std::shared_ptr<IPPRequest> &request, const QUrl &target);
    IPPConnectionHandler(std::weak_ptr<IPPRequest> request, QUrl target);
    ~IPPConnectionHandler() override;

    // The HTTP URL posted to: port 631 when none, "/" for an empty path (a trailing "/" kept),
    // "https" for ipps/https or when encryption is asked for, an IPv6 host in brackets; no query
    // or fragment. Nullopt when no URL can be made (no host).
    static std::optional<QUrl> HTTPURLForIPPTargetURL(const QUrl &target, bool useEncryption);
    // The HTTP request for the IPP request (see the header comment about document data).
    // Nullopt when no URL can be made, or when the document data cannot be opened (*error, when
    // given, then says so): a request without its data is not sent.
    static std::optional<HttpRequest> HTTPRequestForIPPRequest(IPPRequest &request, const QUrl &target,
                                                               bool useEncryption, Error *error = nullptr);
    // Wakes the local print server (the configured one) by listing its destinations through the
    // CUPS library, opened at run time; does nothing when the library or its functions are
    // missing. Blocks the calling thread while the library works.
    static void launchCUPSDeamon();
    // Replaces the wake-up for the whole process (tests); an empty function restores the above.
    static void setLocalServerWakeUp(std::function<void()> wakeUp);

    // The errors of the IPP status vocabulary.
    static Error IPPErrorForHTTPErrorCode(int httpStatus);
    static Error IPPErrorForURLError(const Error &urlError);

    // IIPPConnectionHandler
    void start() override;
    void stop() override;
    void cancel() override { stop(); }
    std::shared_ptr<RunLoop> runLoop() const override { return runLoop_; }
    void setRunLoop(const std::shared_ptr<RunLoop> &runLoop) override { runLoop_ = runLoop; }
    QString runLoopMode() const override { return runLoopMode_; }
    void setRunLoopMode(const QString &mode) override { runLoopMode_ = mode; }
    std::shared_ptr<OperationQueue> delegateQueue() const override { return delegateQueue_; }
    void setDelegateQueue(const std::shared_ptr<OperationQueue> &queue) override { delegateQueue_ = queue; }
    std::weak_ptr<IIPPConnectionHandlerDelegate> delegate() const override { return delegate_; }
    void setDelegate(const std::weak_ptr<IIPPConnectionHandlerDelegate> &delegate) override {
        delegate_ = delegate;
    }

    QUrl targetURI() const { return targetURI_; }
    bool isRunning() const { return running_; }
    bool shouldUseEncryption() const { return useEncryption_; }
    unsigned retryAfterErrorCount() const { return retryAfterErrorCount_; }
    int upgradeRestartCount() const { return upgradeRestarts_; }
    // Set once the delegate accepted the server's certificate as presented; kept for restarts,
    // which accept exactly that certificate from that host and port (and no other).
    bool acceptsServerCertificate() const { return !acceptedCertificate_.isEmpty(); }
    // The last response head received; nullopt before one.
    const std::optional<HttpResponseHead> &HTTPResponse() const { return HTTPResponse_; }

    // HttpReadStreamClient
    void httpReadStreamHasResponseHead(HttpReadStream &stream) override;
    void httpReadStreamHasBytes(HttpReadStream &stream) override;
    void httpReadStreamDidEnd(HttpReadStream &stream) override;
    void httpReadStreamDidFail(HttpReadStream &stream, const Error &error) override;

private:
    void startOnLoop();
    void onFinishLoadingWithHTTPStatusCode(int statusCode, const QByteArray &data);
    void onDidFinishWithError(const Error &error);
    void decodeIPPMessageFromData(const QByteArray &data);
    void notifyIPPError(const Error &error);
    using ChallengeAnswer = std::function<void(IPPAuthenticationChallenge::Answer, const QString &userName,
                                               const QString &password)>;
    // Hands a challenge to the delegate (answered without credentials when there is none); the
    // answer comes back on the exchange's loop, and only while this exchange still waits for it.
    void askForCredentials(const VKURLProtectionSpace &space, ChallengeAnswer then);
    bool askForHTTPCredentials(int statusCode, const QByteArray &data);
    // Runs `call` with the delegate, on the delegate queue when there is one.
    void deliver(std::function<void(IIPPConnectionHandlerDelegate &)> call);
    void restart();

    std::weak_ptr<IPPRequest> request_;
    QUrl targetURI_;
    std::weak_ptr<IIPPConnectionHandlerDelegate> delegate_;
    std::shared_ptr<IIPPConnectionHandlerDelegate> delegateHolder_;
    std::shared_ptr<OperationQueue> delegateQueue_;
    std::shared_ptr<RunLoop> runLoop_;
    QString runLoopMode_;

    std::shared_ptr<RunLoop> loop_; // the loop of the exchange in flight
    std::unique_ptr<HttpReadStream> connection_;
    // The message stream of the last attempt that carried document data: a later attempt with the
    // same data stream starts that data over through it.
    std::shared_ptr<IPPMessageStream> lastBody_;
    std::shared_ptr<RunLoopTimer> timeoutTimer_;
    bool running_ = false;
    QUrl httpURL_;
    std::optional<HttpResponseHead> HTTPResponse_;
    QByteArray data_;
    bool useEncryption_ = false;
    QByteArray acceptedCertificate_; // digest of the certificate accepted for acceptedHost_ and acceptedPort_
    QString acceptedHost_;
    int acceptedPort_ = -1;
    unsigned retryAfterErrorCount_ = 0;
    int upgradeRestarts_ = 0;
    int authenticationAttempts_ = 0;
    quint64 exchange_ = 0; // counts starts, so that a late challenge answer is recognised
    std::shared_ptr<VKHTTPAuthentication> authentication_;
    QString userName_;
    QString password_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace pravon
