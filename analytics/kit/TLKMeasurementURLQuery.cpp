/*
 * Builds the query text, pairs of name and value joined by "&", from the properties of a hit and
 * the descriptions that map each property to a parameter. The static forms check their arguments
 * through create(), and queryWithErrorHandler() does the work: it finds the description for the
 * activity type, derives the hit type, then transforms, converts and encodes the properties one
 * after another and last looks for required parameters that did not appear. A reported error makes
 * the result a null string, while a build without pairs gives an empty one that is not null, so
 * callers must test isNull() and not isEmpty(). A build changes nothing in the object, which can
 * be asked again.
 */
#include "analytics/kit/TLKMeasurementURLQuery.h"

#include "analytics/kit/TLKActivity.h"
#include "analytics/kit/TLKLogger.h"
#include "analytics/kit/TLKMeasurementParameter.h"
#include "analytics/kit/TLKValueForms.h"
#include "devicekit/runloop/VKFormat.h"

#include <QMap>
#include <QStringList>

namespace pravon {

namespace {

const QString MeasurementURLQueryClassName = QStringLiteral("TLKMeasurementURLQuery");
const QString ActivityTypeKey = QStringLiteral("activityType");
const QString CacheBusterKey = QStringLiteral("cacheBuster");

void measurementURLQueryLogLine(TLKLogger::Tag tag, const void *receiver, int line, const QString &message) {
    TLKLogger::log(tag, MeasurementURLQueryClassName, receiver, line, message);
}

// An empty text, 0 and false are values and do not count as missing, so no default replaces them.
bool isMissing(const QVariant &value) {
    return !value.isValid() || value.typeId() == QMetaType::Nullptr;
}

// The characters that RFC 3986 lets stand unescaped in a URL. Everything else is escaped, so a
// space becomes %20 and not a plus sign.
bool isUnreserved(char32_t c) {
    return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') || c == U'-' ||
           c == U'.' || c == U'_' || c == U'~';
}

// Writes the high half of the byte first, with capital digits: 0x2F gives %2F. The masks keep both
// indexes within the sixteen digits.
void appendEscaped(QByteArray &out, unsigned byte) {
    static const char hex[] = "0123456789ABCDEF";
    out += '%';
    out += hex[(byte >> 4) & 0xF];
    out += hex[byte & 0xF];
}

} // namespace

TLKMeasurementURLQuery::TLKMeasurementURLQuery(std::shared_ptr<TLKActivity> activity,
                                               TLKMeasurementActivityDescriptions descriptions)
    : activity_(std::move(activity)), descriptions_(std::move(descriptions)) {}

// The build uses the activity without checking it, so an object should come from here, where a
// null activity or absent descriptions give null instead.
std::shared_ptr<TLKMeasurementURLQuery>
TLKMeasurementURLQuery::create(std::shared_ptr<TLKActivity> activity,
                               std::optional<TLKMeasurementActivityDescriptions> descriptions) {
    if (!activity || !descriptions) {
        TLK_LOG(measurementURLQueryLogLine(TLKLogger::Tag::Debug, nullptr, __LINE__, QStringLiteral("Invalid arguments")));
        return nullptr;
    }
    return std::make_shared<TLKMeasurementURLQuery>(std::move(activity), std::move(*descriptions));
}

Result<QString> TLKMeasurementURLQuery::queryForActivity(
    const std::shared_ptr<TLKActivity> &activity,
    const std::optional<TLKMeasurementActivityDescriptions> &descriptions) {
    std::optional<Error> first;
    // Keeps the error and leaves the stop flag set: the first problem ends the build.
    const QString query = queryForActivity(activity, descriptions, [&first](const Error &error, bool *) {
        if (!first)
            first = error;
    });
    // Null means failure. The fallback code only matters if no error was recorded, which the build
    // below does not let happen, as it calls the handler before it returns null.
    if (query.isNull())
        return first.value_or(Error(ErrorDomain, NoActivityType));
    return query;
}

QString TLKMeasurementURLQuery::queryForActivity(
    const std::shared_ptr<TLKActivity> &activity,
    const std::optional<TLKMeasurementActivityDescriptions> &descriptions, const ErrorHandler &handler) {
    TLKLogger::IndentScope indent;
    const auto query = create(activity, descriptions);
    if (!query) {
        bool stop = true;
        // create() does not say what was wrong, so the cause is worked out here: no activity, or
        // else no descriptions. The stop flag is a throwaway, since there is no build to continue.
        if (handler)
            handler(Error(ErrorDomain, activity ? NoDescription : NoActivityType), &stop);
        return QString();
    }
    return query->queryWithErrorHandler(handler);
}

// The counterpart of the static form for an object that already exists. Its handler leaves the
// stop flag set, so the first error is also the last.
Result<QString> TLKMeasurementURLQuery::queryWithError() const {
    std::optional<Error> first;
    const QString query = queryWithErrorHandler([&first](const Error &error, bool *) {
        if (!first)
            first = error;
    });
    if (query.isNull())
        return first.value_or(Error(ErrorDomain, NoActivityType));
    return query;
}

// A handler that clears the stop flag lets the build go on only to find further problems; the text
// is still dropped at the end.
QString TLKMeasurementURLQuery::queryWithErrorHandler(const ErrorHandler &handler) const {
    TLKLogger::IndentScope indent;
    QByteArray query;
    std::optional<Error> lastError;
    // Starts as true, so the first error ends the build unless the handler clears it. The flag is
    // shared by all reports of one build: once cleared, it stays cleared for later errors until
    // the handler sets it again.
    bool stop = true;
    // Keeps the error as the build's last one and hands it to the handler; true when the build
    // must end now.
    const auto report = [&](ErrorCode code) {
        lastError = Error(ErrorDomain, code);
        if (handler)
            handler(*lastError, &stop);
        return stop;
    };
    // The common exit for success and failure, so that a half-built query cannot get out once an
    // error was reported.
    const auto finish = [&]() {
        if (lastError) {
            TLK_LOG(measurementURLQueryLogLine(TLKLogger::Tag::Error, this, __LINE__, VKFormat("%@", lastError->toString())));
            return QString();
        }
        // An empty build needs QByteArray(""), because a null array would become a null string and
        // look like a failure. Reading the bytes as Latin-1 is exact as long as parameter names
        // are ASCII, as the encoded values are.
        return QString::fromLatin1(query.isNull() ? QByteArray("") : query);
    };

    const QVariant activityType = activity_->valueForProperty(ActivityTypeKey);
    if (isMissing(activityType) && report(NoActivityType))
        return finish();

    // If the handler let the build go on without an activity type, there is no description either,
    // and that is reported as a second error.
    const auto description = isMissing(activityType) ? nullptr : descriptions_.value(activityType.toString());
    QMap<QString, std::shared_ptr<TLKMeasurementParameter>> missing;
    if (description) {
        // Collects the required parameters by name. The loop below strikes out each one it writes,
        // so whatever remains at the end was not sent.
        for (const auto &required : description->requiredParameters()) {
            if (required && required->parameter())
                missing.insert(required->parameter()->name(), required->parameter());
        }
    } else if (report(NoDescription)) {
        return finish();
    }

    QVariant hitType;
    const auto typeDescription =
        description ? description->propertyDescriptions().value(ActivityTypeKey) : nullptr;
    // The hit type is what the transform of the activity type property returns. Without that
    // property description or its transform it stays invalid and is reported as missing.
    if (typeDescription && typeDescription->valueTransform())
        hitType = typeDescription->valueTransform()(activityType, *typeDescription);
    if (isMissing(hitType)) {
        TLK_LOG(measurementURLQueryLogLine(TLKLogger::Tag::Error, this, __LINE__,
                VKFormat("No hit type {prop: %@}", TLKValueForms::describe(activityType))));
        if (report(NoHitType))
            return finish();
    }

    // The cache buster's pair always comes last.
    QStringList names = activity_->propertyNames();
    // The count guards against a cache buster that has a value but is not among the listed names;
    // it is not added then.
    if (!isMissing(activity_->valueForProperty(CacheBusterKey)) && names.removeAll(CacheBusterKey) > 0)
        names << CacheBusterKey;

    for (const QString &name : names) {
        const auto propertyDescription =
            description ? description->propertyDescriptions().value(name) : nullptr;
        // A property without a description is skipped with a warning and is no error. If there is
        // no description for the whole activity, all properties end here and the query stays
        // empty.
        if (!propertyDescription) {
            TLK_LOG(measurementURLQueryLogLine(TLKLogger::Tag::Warning, this, __LINE__,
                    VKFormat("Property description not found {%@}", name)));
            continue;
        }
        const auto parameter = propertyDescription->parameter();
        if (!parameter) {
            TLK_LOG(measurementURLQueryLogLine(TLKLogger::Tag::Warning, this, __LINE__,
                    VKFormat("Parameter description not found {%@}", name)));
            continue;
        }
        const QVariantList hitTypes = parameter->supportedHitTypes();
        // With the built-in table, "ec" is limited to "event", so on a "pageview" hit it is left
        // out and the rest of the query is still built. A required parameter skipped here remains
        // in the missing list.
        if (!hitTypes.isEmpty() && !hitTypes.contains(hitType)) {
            TLK_LOG(measurementURLQueryLogLine(TLKLogger::Tag::Warning, this, __LINE__,
                    VKFormat("Unsupported parameter {prop: %@, param: %@, hit: %@, supported hits: %@}", name,
                             parameter->name(), TLKValueForms::describe(hitType),
                             TLKValueForms::describe(hitTypes))));
            continue;
        }
        QVariant value = activity_->valueForProperty(name);
        // The transform runs before the default is considered, so it can be handed a missing
        // value, and the default applies if its result is missing.
        if (propertyDescription->valueTransform()) {
            const QVariant before = value;
            value = propertyDescription->valueTransform()(before, *propertyDescription);
            TLK_LOG(measurementURLQueryLogLine(TLKLogger::Tag::Debug, this, __LINE__,
                    VKFormat("Transform property value {prop: %@, value: %@ -> %@}", name,
                             TLKValueForms::describe(before), TLKValueForms::describe(value))));
        }
        // A null text still yields a pair, written as the name, an equals sign and nothing after
        // it.
        const QString text = stringValueForPropertyValue(value, *parameter);
        if (!query.isEmpty())
            query += '&';
        query += parameter->name().toUtf8();
        query += '=';
        // Escaping can lengthen a value a lot: a two-byte letter takes six characters, so a limit
        // of 100 admits 16 of them (96) but not 17 (102).
        const QByteArray encoded = percentEncoded(text);
        if (!encoded.isEmpty()) {
            // The limit applies to the encoded text (ASCII: bytes and characters agree).
            if (parameter->maxLength() != 0 && std::uint64_t(encoded.size()) > parameter->maxLength()) {
                TLK_LOG(measurementURLQueryLogLine(TLKLogger::Tag::Error, this, __LINE__,
                        VKFormat("Exceeded value length {value: '%@' max: %zd, actual: %zd}",
                                 TLKValueForms::describe(value),
                                 static_cast<long long>(parameter->maxLength()),
                                 static_cast<long long>(encoded.size()))));
                // When the handler wants to go on, the loop continues with this value left out,
                // and the parameter no longer counts as missing.
                if (report(ValueTooLong))
                    return finish();
            } else {
                query += encoded;
            }
        }
        // A pair with an empty value counts as present.
        missing.remove(parameter->name());
    }

    // Looked at only when nothing else went wrong, so an earlier error is not followed by one that
    // it may have caused itself. The answer of report() can be ignored, as the build ends here in
    // any case.
    if (!lastError && !missing.isEmpty()) {
        TLK_LOG(measurementURLQueryLogLine(TLKLogger::Tag::Error, this, __LINE__,
                VKFormat("Missing parameters: %@", TLKValueForms::describe(QVariant(
                                                       QVariantList(missing.keyBegin(), missing.keyEnd()))))));
        report(MissingParameters);
    }
    return finish();
}

// Turns a property value into the plain text of its pair: default first, then the check against
// the allowed values, then the conversion for the parameter's type. Encoding is left to the
// caller.
QString TLKMeasurementURLQuery::stringValueForPropertyValue(const QVariant &propertyValue,
                                                            const TLKMeasurementParameter &parameter) const {
    QVariant value = propertyValue;
    // With the built-in table, a missing value for "de" becomes "UTF-8" here.
    if (isMissing(value)) {
        TLK_LOG(measurementURLQueryLogLine(TLKLogger::Tag::Debug, this, __LINE__,
                VKFormat("Use default value {param: %@}", parameter.name())));
        value = parameter.defaultValue();
    }
    // Neither a value nor a default: the null text gives an empty pair, which is not an error.
    if (isMissing(value))
        return QString();
    const QString type = parameter.type();
    const auto unexpectedType = [&](int line) {
        TLK_LOG(measurementURLQueryLogLine(TLKLogger::Tag::Warning, this, line,
                VKFormat("Unexpected parameter type {param: %@, type: %@}", parameter.name(), type)));
    };
    const QVariantList supported = parameter.supportedValues();
    // Only a value whose kind fits the type is compared. A number given to the text parameter "sc"
    // is not checked against "start" and "end" but goes straight to the conversion.
    if (!supported.isEmpty()) {
        // The check only logs: the value is sent all the same.
        QVariant candidate;
        if (type == TLKMeasurementParameter::TextType) {
            if (TLKValueForms::isText(value))
                candidate = value;
        } else if (type == TLKMeasurementParameter::BoolType ||
                   type == TLKMeasurementParameter::CurrencyType ||
                   type == TLKMeasurementParameter::IntType) {
            if (TLKValueForms::isNumber(value))
                candidate = value;
        } else {
            unexpectedType(__LINE__);
        }
        if (candidate.isValid() && !supported.contains(candidate)) {
            TLK_LOG(measurementURLQueryLogLine(TLKLogger::Tag::Error, this, __LINE__,
                    VKFormat("Unsupported value. {param: %@, value: %@, supported: %@}", parameter.name(),
                             TLKValueForms::describe(value), TLKValueForms::describe(supported))));
        }
    }
    if (type == TLKMeasurementParameter::TextType)
        return stringValueForTextPropertyValue(value, parameter);
    if (type == TLKMeasurementParameter::BoolType)
        return stringValueForBooleanPropertyValue(value, parameter);
    if (type == TLKMeasurementParameter::IntType)
        return stringValueForIntegerPropertyValue(value, parameter);
    // Reached for a type that has no conversion above, also for an empty one; the pair then goes
    // out with an empty value.
    unexpectedType(__LINE__);
    return QString();
}

namespace {

// Returns the null text so that the converters can log and leave in one statement. The line is the
// converter's own, which shows in the log which of them refused the value.
QString unsupportedClass(const void *receiver, int line, const QVariant &value,
                         const TLKMeasurementParameter &parameter) {
    TLK_LOG(measurementURLQueryLogLine(TLKLogger::Tag::Warning, receiver, line,
            VKFormat("Unsupported value class {class: %@, param: %@}", TLKValueForms::className(value),
                     parameter.name())));
    return QString();
}

} // namespace

QString
TLKMeasurementURLQuery::stringValueForTextPropertyValue(const QVariant &value,
                                                        const TLKMeasurementParameter &parameter) const {
    if (TLKValueForms::isText(value))
        return value.toString();
    // Lets a text parameter take a numeric default, such as the 1 of "v" in the built-in table.
    if (TLKValueForms::isNumber(value))
        return TLKValueForms::numberText(value);
    return unsupportedClass(this, __LINE__, value, parameter);
}

QString
TLKMeasurementURLQuery::stringValueForBooleanPropertyValue(const QVariant &value,
                                                           const TLKMeasurementParameter &parameter) const {
    // Whatever form the value has, the query carries only 1 or 0.
    if (TLKValueForms::isText(value) || TLKValueForms::isNumber(value))
        return TLKValueForms::boolValue(value) ? QStringLiteral("1") : QStringLiteral("0");
    return unsupportedClass(this, __LINE__, value, parameter);
}

QString
TLKMeasurementURLQuery::stringValueForIntegerPropertyValue(const QVariant &value,
                                                           const TLKMeasurementParameter &parameter) const {
    // Text is converted to an integer and written out again rather than passed on, so the query
    // carries plain decimal digits with at most a minus sign.
    if (TLKValueForms::isText(value) || TLKValueForms::isNumber(value))
        return QString::number(TLKValueForms::integerValue(value));
    return unsupportedClass(this, __LINE__, value, parameter);
}

// Goes from UTF-16 to code points, from those to UTF-8 bytes, and escapes every byte that is not
// an unreserved ASCII character. The result is pure ASCII.
QByteArray TLKMeasurementURLQuery::percentEncoded(const QString &text) {
    QByteArray out;
    // Three characters per unit cover escaped ASCII. It is an estimate and not a bound, since a
    // unit such as the euro sign needs nine; the array grows when necessary.
    out.reserve(text.size() * 3);
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = text.at(i).unicode();
        // Two units form one character beyond 0xFFFF: D83D and DE00 give 1F600. The index test
        // keeps a high surrogate at the very end from reading past the text; it is then treated as
        // a lone one.
        if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            c = QChar::surrogateToUcs4(char16_t(c), text.at(i + 1).unicode());
            // Skips the low half, which would otherwise be taken for a lone surrogate on the next
            // round.
            ++i;
        } else if (QChar::isSurrogate(c)) {
            // A lone surrogate has no UTF-8 form; it is sent as the replacement character.
            c = 0xFFFD;
        }
        if (c < 0x80) {
            if (isUnreserved(c))
                out += char(c);
            else
                appendEscaped(out, unsigned(c));
        } else if (c < 0x800) {
            // Two bytes with five and six bits: E9 becomes %C3%A9.
            appendEscaped(out, 0xC0 | (c >> 6));
            appendEscaped(out, 0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Three bytes with four, six and six bits: the euro sign 20AC becomes %E2%82%AC, and
            // the replacement character %EF%BF%BD.
            appendEscaped(out, 0xE0 | (c >> 12));
            appendEscaped(out, 0x80 | ((c >> 6) & 0x3F));
            appendEscaped(out, 0x80 | (c & 0x3F));
        } else {
            // Four bytes with three, six, six and six bits: 1F600 becomes %F0%9F%98%80. A
            // surrogate pair reaches at most 10FFFF, so no longer form is needed.
            appendEscaped(out, 0xF0 | (c >> 18));
            appendEscaped(out, 0x80 | ((c >> 12) & 0x3F));
            appendEscaped(out, 0x80 | ((c >> 6) & 0x3F));
            appendEscaped(out, 0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace pravon
