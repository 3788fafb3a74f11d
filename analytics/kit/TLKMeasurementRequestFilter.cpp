/*
 * Turns a hit and a configuration into an HTTP request in two steps: the first fills the gaps in
 * the hit, the second sets the queue time, builds the query and chooses between GET and POST.
 * URLRequestForActivity() chains the two, and the queue filter set up by the constructor calls it
 * for its input. Copies are made late: a step leaves its work pointer null until it has something
 * to change, and hands back the given hit if nothing changed. Comparing the pointers then tells
 * the second step whether it may write into the hit directly.
 */
#include "analytics/kit/TLKMeasurementRequestFilter.h"

#include "analytics/kit/TLKActivity.h"
#include "analytics/kit/TLKConfig.h"
#include "analytics/kit/TLKLogger.h"
#include "analytics/kit/TLKMeasurementURLQuery.h"
#include "devicekit/runloop/VKFormat.h"

#include <QDateTime>
#include <cmath>

namespace pravon {

namespace {

void logRequestFilterLine(TLKLogger::Tag tag, const void *receiver, int line, const QString &message) {
    TLKLogger::log(tag, QStringLiteral("TLKMeasurementRequestFilter"), receiver, line, message);
}

// The same property is written when the gaps are filled and removed again for a POST. The query
// builder uses an equal key to move the pair to the end, so the two texts must stay the same.
const QString RequestCacheBusterKey = QStringLiteral("cacheBuster");

} // namespace

// The checks look at the given hit and not at the growing copy. A value in the hit wins over both
// sources, and for the four keys below the configuration's value is written after, and thus over,
// one from the default activity.
std::shared_ptr<TLKActivity>
TLKMeasurementRequestFilter::preparedActivityForActivity(const std::shared_ptr<TLKActivity> &activity,
                                                         const TLKConfig &config) {
    // A null hit passes through; the second step then reports it as a query error.
    if (!activity)
        return activity;
    std::shared_ptr<TLKActivity> work;
    // The first value to fill creates the copy and later ones go into the same copy, so the given
    // hit stays as it was.
    auto fill = [&](const QString &key, const QVariant &value) {
        if (!work)
            work = activity->copy();
        work->setValue(value, key);
    };
    if (auto defaults = config.defaultActivity(); defaults && defaults->hasProperties()) {
        for (const QString &name : defaults->propertyNames()) {
            if (!activity->valueForProperty(name).isValid())
                fill(name, defaults->valueForProperty(name));
        }
    }
    for (const QString &key : {QStringLiteral("protocolVersion"), QStringLiteral("shouldAnonymizeIP"),
                               QStringLiteral("clientId"), QStringLiteral("trackingId")}) {
        if (!activity->valueForProperty(key).isValid())
            fill(key, config.objectForKeyedSubscript(key));
    }
    // Written without checking for an existing value, so a hit prepared again gets a new number. A
    // time stamp of 1700000000.1234 gives 1700000000123.
    if (config.shouldUseCacheBuster())
        fill(RequestCacheBusterKey, QVariant::fromValue<qint64>(std::llround(TLKActivity::currentTimestamp() * 1000.0)));
    return work ? work : activity;
}

TLKMeasurementRequestFilter::PreparedRequest
TLKMeasurementRequestFilter::preparedURLRequestForActivity(const std::shared_ptr<TLKActivity> &activity,
                                                           const TLKConfig &config) {
    // The hit belongs to the caller here, so it must be copied before anything is written to it.
    return preparedURLRequest(activity, config, false);
}

TLKMeasurementRequestFilter::PreparedRequest
TLKMeasurementRequestFilter::preparedURLRequest(const std::shared_ptr<TLKActivity> &activity, const TLKConfig &config,
                                                bool ownsActivity) {
    PreparedRequest prepared;
    const double timeout = config.URLConnectionTimeout();
    const auto descriptions = config.measurementQueryDescriptions();
    std::shared_ptr<TLKActivity> work;
    if (activity && activity->valueForProperty(QStringLiteral("timestamp")).isValid()) {
        // Only a hit with a time stamp gets a queue time; without one no copy is needed at this
        // point and work stays null.
        work = ownsActivity ? activity : activity->copy();
        // A hit stamped 1000.0 and prepared at 1002.5 has waited 2500. If the clock was set back
        // to 998.0 in between, the result is -2000 and is used as 2000 below.
        double queueTime = std::round((TLKActivity::currentTimestamp() - activity->timestamp()) * 1000.0);
        if (queueTime < 0) {
            TLK_LOG(logRequestFilterLine(
                TLKLogger::Tag::Warning, nullptr, __LINE__,
                VKFormat("It seems user has changed system time to %@. Adjust the queue time %f -> %f.",
                         QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs), queueTime,
                         std::fabs(queueTime))));
            queueTime = std::fabs(queueTime);
        }
        // Converting a double beyond the range of the integer type is undefined, so values from
        // 1.8e19, a little below 2 to the power of 64, become the largest integer instead.
        work->setQueueTime(queueTime >= 1.8e19 ? std::numeric_limits<std::uint64_t>::max()
                                               : static_cast<std::uint64_t>(queueTime));
    }
    // A function rather than a stored pointer, because the POST branch may create the copy later
    // and the result must then name that copy.
    const auto subject = [&] { return work ? work : activity; };
    auto query = TLKMeasurementURLQuery::queryForActivity(subject(), descriptions);
    QString urlString = config.URLStringEndPoint();
    if (query.ok())
        urlString += QStringLiteral("?") + query.value();
    QByteArray method = "POST";
    QByteArray body;
    bool haveURL = true;
    // Compared with endpoint, question mark and query together. With a limit of 2000 and an
    // endpoint of 40 characters, a query of 1959 still goes by GET and one of 1960 by POST. A
    // limit of 0 makes every request a POST.
    const std::uint64_t maxLength = config.maxEncodedMeasurementURLLength();
    if (!query.ok()) {
        haveURL = false;
        prepared.error = query.error();
    } else if (maxLength != 0 && std::uint64_t(urlString.size()) <= maxLength) {
        method = "GET";
    } else {
        // The pair is already part of the finished text, so the query has to be built again
        // without it. A hit without a cache buster keeps its first query.
        if (subject()->valueForProperty(RequestCacheBusterKey).isValid()) {
            // No copy exists yet when the hit had no time stamp; removing the property directly
            // would change the given hit.
            if (!work)
                work = activity->copy();
            work->removeValueForProperty(RequestCacheBusterKey);
            query = TLKMeasurementURLQuery::queryForActivity(work, descriptions);
        }
        if (!query.ok()) {
            haveURL = false;
            prepared.error = query.error();
        } else {
            body = query.value().toUtf8();
            // The query now travels in the body, so the URL goes back to the bare endpoint.
            urlString = config.URLStringEndPoint();
        }
    }
    if (haveURL) {
        const QUrl url(urlString, QUrl::StrictMode);
        // An endpoint without a scheme parses as a relative URL and gives no request, just like
        // one that does not parse.
        if (url.isValid() && !url.isRelative()) {
            TLKURLRequest request;
            request.method = method;
            request.url = url;
            request.body = method == "POST" ? body : QByteArray();
            request.timeoutInterval = timeout;
            prepared.request = request;
        }
    }
    // Set on failure too, so the caller can see which hit the attempt was made with.
    prepared.actualActivity = subject();
    if (!prepared.request)
        TLK_LOG(logRequestFilterLine(TLKLogger::Tag::Error, nullptr, __LINE__,
                             VKFormat("Cannot prepare NSURLRequest. {activity=%@; error=%@}",
                                      activity ? activity->description() : QStringLiteral("(null)"),
                                      prepared.error ? prepared.error->toString() : QStringLiteral("(null)"))));
    return prepared;
}

TLKMeasurementRequestFilter::PreparedRequest
TLKMeasurementRequestFilter::URLRequestForActivity(const std::shared_ptr<TLKActivity> &activity,
                                                   const TLKConfig &config) {
    const auto preparedActivity = preparedActivityForActivity(activity, config);
    // A prepared copy is the request's own: the queue time goes into it, not into one more copy.
    return preparedURLRequest(preparedActivity, config, preparedActivity != activity);
}

TLKMeasurementRequestFilter::TLKMeasurementRequestFilter(std::shared_ptr<ITLKQueue> inputQueue,
                                                         std::shared_ptr<ITLKQueue> outputQueue)
    : TLKQueueFilter(
          std::move(inputQueue), std::move(outputQueue), true, DispatchQueue::main(),
          [](TLKQueueFilter &filter, const QVariant &input, FinishHandler finish) {
              // The configuration is asked for at each input and held for the length of the call.
              // Without one, the input is finished with no output and no error.
              const auto config = filter.config();
              const auto activity = codingObjectCast<TLKActivity>(input);
              if (!config) {
                  finish(filter, QVariant(), std::nullopt);
                  return;
              }
              const auto prepared = URLRequestForActivity(activity, *config);
              // The finish handler is called exactly once on either path. An empty output without
              // an error means that the query was fine but the URL was not usable.
              finish(filter, prepared.request ? QVariant::fromValue(*prepared.request) : QVariant(),
                     prepared.error);
          },
          {}) {
    TLK_LOG(logRequestFilterLine(TLKLogger::Tag::Debug, this, __LINE__, QStringLiteral("Init")));
}

TLKMeasurementRequestFilter::~TLKMeasurementRequestFilter() {
    TLK_LOG(logRequestFilterLine(TLKLogger::Tag::Debug, this, __LINE__, QStringLiteral("Dealloc")));
}

std::shared_ptr<TLKMeasurementRequestFilter>
TLKMeasurementRequestFilter::create(std::shared_ptr<ITLKQueue> inputQueue, std::shared_ptr<ITLKQueue> outputQueue) {
    return attached(std::make_shared<TLKMeasurementRequestFilter>(std::move(inputQueue), std::move(outputQueue)));
}

} // namespace pravon
