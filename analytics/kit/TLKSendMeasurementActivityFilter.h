// The pipeline stage that delivers hits to the collection endpoint: at each execution it takes
// the hit at the head of its input queue, has the measurement request builder prepare it and
// make its request, sends it, and finishes either with the prepared hit (dequeued and handed to
// the output queue) or with an error that leaves the hit in place for a later attempt. Only a
// failure to reach the server earns a later attempt: an HTTP error answer (400 or more) or a hit
// that cannot be made into a request counts as done. With "dryRun" it reports success without
// sending. Before each send it asks its opt-out check (the tracker's current opt-out): an
// opted-out filter sends nothing and stops with the hit left in place.
// Threads: the main thread (execution queue, connection callbacks, completion); at most one send
// in flight. Owns: the connection in flight and the hits of that send.
#pragma once

#include "analytics/kit/TLKQueueFilter.h"

#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class TLKActivity;
class TLKURLConnection;

class TLKSendMeasurementActivityFilter : public TLKQueueFilter {
public:
    static constexpr int NoRequestError = -200;
    static constexpr int SendFailedError = -201;
    static constexpr int CollisionError = -300;
    // Opted out when the hit was due: not sent, left in place, and the filter stops.
    static constexpr int OptedOutError = -202;
    // The user-information key of a -201 that an HTTP error answer caused: a map holding
    // "statusCode" and "url" of the response.
    static inline const QString HTTPResponseKey = QStringLiteral("TLKHTTPResponse");
    static inline const QString IgnoresProcessErrorsKey = QStringLiteral("TLKQueueFilterIgnoresProcessErrors");

    using SendCompletion = std::function<void(TLKQueueFilter &, const std::shared_ptr<TLKActivity> &,
                                              const std::optional<Error> &)>;

    static std::shared_ptr<TLKSendMeasurementActivityFilter> create(std::shared_ptr<ITLKQueue> inputQueue,
                                                                    std::shared_ptr<ITLKQueue> outputQueue,
                                                                    CompletionBlock completion = {});
    TLKSendMeasurementActivityFilter(std::shared_ptr<ITLKQueue> inputQueue, std::shared_ptr<ITLKQueue> outputQueue,
                                     CompletionBlock completion);
    ~TLKSendMeasurementActivityFilter() override;

    // Sends one hit; the completion is called at most once (never for a send that
    // removeConnection() drops).
    void sendActivity(const std::shared_ptr<TLKActivity> &activity, SendCompletion completion);
    void cancel() override;
    void removeConnection();
    // The proceed-error rule: only a failure to reach the server (or an opt-out) stops.
    ProceedErrorHandler connectionErrorHandler();
    // Asked before every send, on the main thread; true: opted out. None: never opted out.
    using OptOutCheck = std::function<bool()>;
    void setOptOutCheck(OptOutCheck check) { optOutCheck_ = std::move(check); }

    std::shared_ptr<TLKActivity> currentActivity() const { return currentActivity_; }
    std::shared_ptr<TLKActivity> originalActivity() const { return originalActivity_; }
    bool isSending() const { return static_cast<bool>(connection_); }
    QString className() const override { return QStringLiteral("TLKSendMeasurementActivityFilter"); }

private:
    void handleConnectionFinish(bool hadConnection, const std::optional<Error> &error);
    void finishAtOnce(const SendCompletion &completion, const std::shared_ptr<TLKActivity> &activity,
                      const std::optional<Error> &error);

    std::shared_ptr<TLKActivity> currentActivity_;
    std::shared_ptr<TLKActivity> originalActivity_;
    std::shared_ptr<TLKURLConnection> connection_;
    SendCompletion sendActivityCompletion_;
    std::optional<int> responseStatus_;
    OptOutCheck optOutCheck_;
    QUrl responseURL_;
};

} // namespace pravon
