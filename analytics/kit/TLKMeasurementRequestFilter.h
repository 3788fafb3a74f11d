// Makes the HTTP request that carries one hit to the collection endpoint: fills in what the hit
// lacks from the configuration (default activity, protocol version, anonymisation, client and
// tracking identifiers), stamps a fresh cache buster, derives the queue time from the hit's time
// stamp, builds the measurement query, and sends by GET (query in the URL) while the whole URL
// fits the configured maximum length, else by POST (query as body, without the cache buster).
// The given hit is never changed: the work is done on a copy. The class is also a queue filter
// that turns each hit of its input queue into a request (TLKURLRequest) on its output queue.
// Threads: the class methods run on the caller's thread and keep no state; the filter executes
// on the main queue. Owns nothing beyond the filter's own state.
#pragma once

#include "analytics/kit/TLKQueueFilter.h"
#include "analytics/kit/TLKURLRequest.h"

#include <memory>
#include <optional>

namespace pravon {

class TLKActivity;
class TLKConfig;

class TLKMeasurementRequestFilter : public TLKQueueFilter {
public:
    struct PreparedRequest {
        std::optional<TLKURLRequest> request;
        // The hit whose properties made the query (a work copy, or the given hit).
        std::shared_ptr<TLKActivity> actualActivity;
        // The query's error; none also when only the URL did not parse.
        std::optional<Error> error;
    };

    static std::shared_ptr<TLKActivity> preparedActivityForActivity(const std::shared_ptr<TLKActivity> &activity,
                                                                    const TLKConfig &config);
    static PreparedRequest preparedURLRequestForActivity(const std::shared_ptr<TLKActivity> &activity,
                                                         const TLKConfig &config);
    // preparedURLRequestForActivity() of preparedActivityForActivity(): what the send filter uses.
    static PreparedRequest URLRequestForActivity(const std::shared_ptr<TLKActivity> &activity,
                                                 const TLKConfig &config);

    static std::shared_ptr<TLKMeasurementRequestFilter> create(std::shared_ptr<ITLKQueue> inputQueue,
                                                               std::shared_ptr<ITLKQueue> outputQueue);
    TLKMeasurementRequestFilter(std::shared_ptr<ITLKQueue> inputQueue, std::shared_ptr<ITLKQueue> outputQueue);
    ~TLKMeasurementRequestFilter() override;
    QString className() const override { return QStringLiteral("TLKMeasurementRequestFilter"); }

private:
    // With ownsActivity the hit is a copy of the caller's own, changed in place rather than
    // copied again.
    static PreparedRequest preparedURLRequest(const std::shared_ptr<TLKActivity> &activity, const TLKConfig &config,
                                              bool ownsActivity);
};

} // namespace pravon
