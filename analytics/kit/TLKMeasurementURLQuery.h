// Turns one hit into the query text of the measurement protocol: "name=value" pairs joined by
// "&", one for every property of the hit bound (by the description table of the hit's type) to
// a parameter that applies to the hit type, each value converted by its parameter's type and
// percent-encoded, the cache buster last. While building it checks the hit type, the encoded
// length of every value and the required parameters, and reports each problem as an error of
// the domain "Tallykit" (codes -100 to -104); a build that reported any error answers no query.
// Threads: the caller's; no shared state. Owns: the hit (shared) and a copy of the table.
#pragma once

#include "analytics/kit/TLKMeasurementActivityDescription.h"
#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class TLKActivity;
class TLKMeasurementParameter;

class TLKMeasurementURLQuery {
public:
    static inline const QString ErrorDomain = QStringLiteral("Tallykit");
    enum ErrorCode {
        NoActivityType = -100,    // no hit, or a hit without "activityType"
        NoDescription = -101,     // no table, or none for the hit's activity type
        MissingParameters = -102, // a required parameter has no pair
        ValueTooLong = -103,      // an encoded value is longer than its parameter's maximum
        NoHitType = -104,         // the hit type cannot be derived from the activity type
    };

    // Called with each problem and the stop flag, which is true before the first call and never
    // reset: leave it true to end the build there, set it false to see further problems.
    using ErrorHandler = std::function<void(const Error &error, bool *stop)>;

    // Nullptr (and a log line) when the hit or the table is missing.
    static std::shared_ptr<TLKMeasurementURLQuery>
    create(std::shared_ptr<TLKActivity> activity,
           std::optional<TLKMeasurementActivityDescriptions> descriptions);
    TLKMeasurementURLQuery(std::shared_ptr<TLKActivity> activity,
                           TLKMeasurementActivityDescriptions descriptions);

    // The query, or the first problem.
    static Result<QString>
    queryForActivity(const std::shared_ptr<TLKActivity> &activity,
                     const std::optional<TLKMeasurementActivityDescriptions> &descriptions);
    // The query, or a null string after the handler has seen the problems.
    static QString queryForActivity(const std::shared_ptr<TLKActivity> &activity,
                                    const std::optional<TLKMeasurementActivityDescriptions> &descriptions,
                                    const ErrorHandler &handler);

    Result<QString> queryWithError() const;
    QString queryWithErrorHandler(const ErrorHandler &handler) const;

    // The text of one value before encoding; a null string for none. A missing or null value
    // takes the parameter's default.
    QString stringValueForPropertyValue(const QVariant &value,
                                        const TLKMeasurementParameter &parameter) const;
    QString stringValueForTextPropertyValue(const QVariant &value,
                                            const TLKMeasurementParameter &parameter) const;
    QString stringValueForBooleanPropertyValue(const QVariant &value,
                                               const TLKMeasurementParameter &parameter) const;
    QString stringValueForIntegerPropertyValue(const QVariant &value,
                                               const TLKMeasurementParameter &parameter) const;

    // Percent-encodes the text's UTF-8 bytes: ASCII letters, digits and "-._~" stay, every other
    // byte becomes "%XX" (upper-case hex). A lone surrogate counts as U+FFFD.
    static QByteArray percentEncoded(const QString &text);

    std::shared_ptr<TLKActivity> activity() const { return activity_; }
    const TLKMeasurementActivityDescriptions &descriptions() const { return descriptions_; }

private:
    std::shared_ptr<TLKActivity> activity_;
    TLKMeasurementActivityDescriptions descriptions_;
};

} // namespace pravon
