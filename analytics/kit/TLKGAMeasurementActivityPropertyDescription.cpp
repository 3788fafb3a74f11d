// The Google Analytics bindings of hit properties to measurement parameters, and the value
// transforms of their groups (part of TLKMeasurementActivityPropertyDescription).
#include "analytics/kit/TLKMeasurementActivityPropertyDescription.h"

#include "analytics/kit/TLKLogger.h"
#include "analytics/kit/TLKValueForms.h"
#include "devicekit/runloop/VKFormat.h"

#include <QHash>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <limits>

namespace pravon {

namespace {

const QString GAMeasurementActivityPropertyDescriptionClassName = QStringLiteral("TLKMeasurementActivityPropertyDescription");

void warn(int line, const QString &message) {
    TLK_LOG(TLKLogger::log(TLKLogger::Tag::Warning, GAMeasurementActivityPropertyDescriptionClassName, nullptr, line, message));
}

using Descriptions = TLKMeasurementPropertyDescriptions;
using Transform = TLKMeasurementActivityPropertyDescription::ValueTransform;

void setTransform(Descriptions &descriptions, const char *property, const Transform &transform) {
    if (auto description = descriptions.value(QString::fromLatin1(property)))
        description->setValueTransform(transform);
}

// A lookup in a table of texts; a value outside the table (or not a text) answers none. The
// warning is written whenever the answer is not an allowed value of the description's parameter.
Transform tableTransform(QHash<QString, QString> table, const char *warning, int line) {
    return [table = std::move(table), warning,
            line](const QVariant &value, const TLKMeasurementActivityPropertyDescription &description) {
        QVariant answer;
        if (TLKValueForms::isText(value) && table.contains(value.toString()))
            answer = table.value(value.toString());
        const auto parameter = description.parameter();
        if (!answer.isValid() || !parameter || !parameter->supportedValues().contains(answer))
            warn(line, QString::fromLatin1(warning));
        return answer;
    };
}

// URLs as their encoded text, texts unchanged, anything else none with the warning.
Transform urlTextTransform(const char *warning, int line) {
    return [warning, line](const QVariant &value, const TLKMeasurementActivityPropertyDescription &) {
        if (value.typeId() == QMetaType::QUrl)
            return QVariant(value.toUrl().toString(QUrl::FullyEncoded));
        if (TLKValueForms::isText(value))
            return value;
        warn(line, QString::fromLatin1(warning));
        return QVariant();
    };
}

// A size's side cut toward zero; a side beyond 32 bits answers the nearest 32-bit value.
std::int32_t saturated32(double side) {
    const std::int64_t whole = TLKValueForms::integerValue(side);
    return std::int32_t(std::clamp<std::int64_t>(whole, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

// "{w, h}" texts as "WxH" (each cut toward zero to 32 bits); anything else, or 0 by 0, answered
// unchanged with the warning.
Transform sizeTransform(const char *warning, int line) {
    return [warning, line](const QVariant &value, const TLKMeasurementActivityPropertyDescription &) {
        if (TLKValueForms::isText(value)) {
            const QSizeF size = TLKValueForms::sizeFromString(value.toString());
            if (size.width() != 0 || size.height() != 0) {
                return QVariant(
                    QStringLiteral("%1x%2").arg(saturated32(size.width())).arg(saturated32(size.height())));
            }
        }
        warn(line, VKFormat(warning, TLKValueForms::describe(value)));
        return value;
    };
}

} // namespace

TLKMeasurementPropertyDescriptions TLKMeasurementActivityPropertyDescription::supportedDescriptions() {
    TLKLogger::IndentScope indent;
    const TLKMeasurementParameters parameters = TLKMeasurementParameter::supportedParameters();
    static const char *const bindings[][2] = {
        {"protocolVersion", "v"},
        {"trackingId", "tid"},
        {"shouldAnonymizeIP", "aip"},
        {"queueTime", "qt"},
        {"cacheBuster", "z"},
        {"clientId", "cid"},
        {"userId", "uid"},
        {"sessionControl", "sc"},
        {"IPOverride", "uip"},
        {"userAgentOverride", "ua"},
        {"screenResolution", "sr"},
        {"viewportSize", "vp"},
        {"documentEncoding", "de"},
        {"screenColors", "sd"},
        {"userLanguage", "ul"},
        {"javaEnabled", "je"},
        {"flashVersion", "fl"},
        {"documentReferrer", "dr"},
        {"campaignName", "cn"},
        {"campaignSource", "cs"},
        {"campaignMedium", "cm"},
        {"campaignKeyword", "ck"},
        {"campaignContent", "cc"},
        {"campaignId", "ci"},
        {"googleAdWordsId", "gclid"},
        {"googleDisplayAdsId", "dclid"},
        {"activityType", "t"},
        {"nonInteractive", "ni"},
        {"documentLocationURL", "dl"},
        {"documentHostName", "dh"},
        {"documentPath", "dp"},
        {"documentTitle", "dt"},
        {"screenName", "cd"},
        {"contentDescription", "cd"},
        {"appName", "an"},
        {"applicationIdentifier", "aid"},
        {"appVersion", "av"},
        {"applicationInstallerIdentifier", "aiid"},
        {"eventCategory", "ec"},
        {"eventAction", "ea"},
        {"eventLabel", "el"},
        {"eventValue", "ev"},
        {"socialNetwork", "sn"},
        {"socialAction", "sa"},
        {"socialActionTarget", "st"},
        {"timingCategory", "utc"},
        {"timingVariable", "utv"},
        {"timingDuration", "utt"},
        {"timingLabel", "utl"},
        {"pageLoadDuration", "plt"},
        {"DNSLookupDuration", "dns"},
        {"pageDownloadDuration", "pdt"},
        {"redirectResponseDuration", "rrt"},
        {"TCPConnectDuration", "tcp"},
        {"serverResponseDuration", "srt"},
        {"exceptionDescription", "exd"},
        {"exceptionFatal", "exf"},
    };
    Descriptions descriptions;
    for (const auto &binding : bindings) {
        const QString property = QString::fromLatin1(binding[0]);
        Q_ASSERT_X(!descriptions.contains(property), "supportedDescriptions",
                   "Detected property overwriting.");
        descriptions.insert(property, descriptionWithActivityProperty(
                                          property, parameters.value(QString::fromLatin1(binding[1]))));
    }
    setupSessionPropertiesForDescriptions(descriptions);
    setupTrafficSourcesPropertiesForDescriptions(descriptions);
    setupHitPropertiesForDescriptions(descriptions);
    setupContentInformationPropertiesForDescriptions(descriptions);
    setupSystemInfoPropertiesForDescriptions(descriptions);
    setupSocialPropertiesForDescriptions(descriptions);
    setupTimingPropertiesForDescriptions(descriptions);
    return descriptions;
}

void TLKMeasurementActivityPropertyDescription::setupSessionPropertiesForDescriptions(
    Descriptions &descriptions) {
    setTransform(descriptions, "sessionControl",
                 tableTransform({{QStringLiteral("startSession"), QStringLiteral("start")},
                                 {QStringLiteral("endSession"), QStringLiteral("end")}},
                                "Invalid session control to session control property value transformation.",
                                __LINE__));
    setTransform(
        descriptions, "IPOverride",
        [](const QVariant &value, const TLKMeasurementActivityPropertyDescription &) {
            if (TLKValueForms::isText(value))
                return value;
            warn(__LINE__,
                 QStringLiteral("Invalid user ip address to ip override property value transformation."));
            return QVariant();
        });
}

void TLKMeasurementActivityPropertyDescription::setupTrafficSourcesPropertiesForDescriptions(
    Descriptions &descriptions) {
    setTransform(
        descriptions, "documentReferrer",
        urlTextTransform("Invalid document referrer to document referrer property value transformation.",
                         __LINE__));
}

void TLKMeasurementActivityPropertyDescription::setupHitPropertiesForDescriptions(
    Descriptions &descriptions) {
    setTransform(descriptions, "activityType",
                 tableTransform({{QStringLiteral("AppView"), QStringLiteral("appview")},
                                 {QStringLiteral("PageView"), QStringLiteral("pageview")},
                                 {QStringLiteral("Event"), QStringLiteral("event")},
                                 {QStringLiteral("Social"), QStringLiteral("social")},
                                 {QStringLiteral("Timing"), QStringLiteral("timing")},
                                 {QStringLiteral("Exception"), QStringLiteral("exception")}},
                                "Invalid activity type to hit type property value transformation.",
                                __LINE__));
}

void TLKMeasurementActivityPropertyDescription::setupContentInformationPropertiesForDescriptions(
    Descriptions &descriptions) {
    setTransform(descriptions, "documentLocationURL",
                 urlTextTransform(
                     "Invalid document location URL to document location URL property value transformation.",
                     __LINE__));
}

void TLKMeasurementActivityPropertyDescription::setupSystemInfoPropertiesForDescriptions(
    Descriptions &descriptions) {
    setTransform(descriptions, "screenResolution",
                 sizeTransform("Invalid screen resolution to screen resolution property transformation. {%@}",
                               __LINE__));
    setTransform(
        descriptions, "viewportSize",
        sizeTransform("Invalid viewport size to viewport size property transformation. {%@}", __LINE__));
    setTransform(descriptions, "screenColors",
                 [](const QVariant &value, const TLKMeasurementActivityPropertyDescription &) {
                     const bool readable = TLKValueForms::isNumber(value) || TLKValueForms::isText(value);
                     const std::int32_t depth = readable ? TLKValueForms::intValue(value) : 0;
                     if (depth >= 1)
                         return QVariant(QStringLiteral("%1-bits").arg(depth));
                     warn(__LINE__,
                          VKFormat("Invalid screen colors to screen colors property transformation. {%@}",
                                   TLKValueForms::describe(value)));
                     return QVariant();
                 });
}

void TLKMeasurementActivityPropertyDescription::setupSocialPropertiesForDescriptions(
    Descriptions &descriptions) {
    setTransform(
        descriptions, "socialActionTarget",
        urlTextTransform(
            "Invalid social action target to social action target property value transformation.", __LINE__));
}

void TLKMeasurementActivityPropertyDescription::setupTimingPropertiesForDescriptions(
    Descriptions &descriptions) {
    // Seconds to whole milliseconds, halves away from zero.
    const Transform duration = [](const QVariant &value, const TLKMeasurementActivityPropertyDescription &) {
        if (!TLKValueForms::isNumber(value) && !TLKValueForms::isText(value)) {
            warn(__LINE__, QStringLiteral("Invalid timing to timing property value transformation."));
            return QVariant();
        }
        const double milliseconds = std::round(TLKValueForms::doubleValue(value) * 1000.0);
        return QVariant::fromValue<qint64>(TLKValueForms::integerValue(milliseconds));
    };
    for (const char *property :
         {"timingDuration", "pageLoadDuration", "DNSLookupDuration", "pageDownloadDuration",
          "redirectResponseDuration", "TCPConnectDuration", "serverResponseDuration"})
        setTransform(descriptions, property, duration);
}

} // namespace pravon
