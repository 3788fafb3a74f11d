/*
 * Keeps the built-in table of query parameters and turns rows, given as maps, into parameter
 * objects. supportedParameters() sends the table through parametersWithArray() and
 * parameterWithDictionary() to the constructor that reads a row, so built-in rows and rows from a
 * caller pass through the same reader. The table therefore has to use the key names and value
 * kinds that readFromDictionary() accepts. Nothing is cached between calls: the objects of one
 * result are separate from those of the next, and changing one with a setter leaves the others
 * alone.
 */
#include "analytics/kit/TLKMeasurementParameter.h"

#include "analytics/kit/TLKLogger.h"
#include "analytics/kit/TLKValueForms.h"
#include "devicekit/runloop/VKFormat.h"
#include "platform/foundation/Bundle.h"

#include <QStringList>

namespace pravon {

namespace {

const QString MeasurementParameterClassName = QStringLiteral("TLKMeasurementParameter");

void measurementParameterLogLine(TLKLogger::Tag tag, const void *receiver, int line, const QString &message) {
    TLKLogger::log(tag, MeasurementParameterClassName, receiver, line, message);
}

// One line of the table in supportedParameterRows(). An invalid default, an empty list, a length
// of 0 and a false flag all stand for "not given" and leave no key in the finished row.
struct Row {
    const char *name;
    const char *type;
    QVariant defaultValue;
    QStringList values;
    int maxLength;
    QStringList hitTypes;
    bool required;
};

// Wraps the texts one by one so that the row holds a QVariantList, the same form in which the
// parameter stores its values and hit types.
QVariantList strings(const QStringList &list) {
    QVariantList out;
    for (const QString &s : list)
        out << s;
    return out;
}

} // namespace

TLKMeasurementParameter::TLKMeasurementParameter() {
    measurementParameterLogLine(TLKLogger::Tag::Debug, this, __LINE__, QStringLiteral("Init"));
}

// Delegating first gives the fields their initial values and logs the creation before the row is
// read. Keys that the row lacks keep those initial values, such as a length of 0.
TLKMeasurementParameter::TLKMeasurementParameter(const QVariantMap &row) : TLKMeasurementParameter() {
    readFromDictionary(row);
}

// Logged with the same receiver pointer as the creation line, so the two can be paired in the log.
TLKMeasurementParameter::~TLKMeasurementParameter() {
    measurementParameterLogLine(TLKLogger::Tag::Debug, this, __LINE__, QStringLiteral("Dealloc"));
}

QVariantList TLKMeasurementParameter::supportedParameterRows() {
    const QString event = QStringLiteral("event");
    const QString social = QStringLiteral("social");
    const QString timing = QStringLiteral("timing");
    const QString exception = QStringLiteral("exception");
    const QVariant none;
    // The entries are filled by position: name, type, default, values, greatest length, hit types,
    // required. A field added to or moved within Row must be added or moved in the entries as
    // well. The row "ec", for example, becomes a map with name "ec", type "text", maxLength 150
    // and hitTypes holding "event", and no other key.
    const Row rows[] = {
        {"v", "text", QVariant(1), {}, 0, {}, true},
        {"tid", "text", none, {}, 0, {}, false},
        {"aip", "bool", none, {}, 0, {}, false},
        {"qt", "int", none, {}, 0, {}, false},
        {"z", "text", none, {}, 0, {}, false},
        {"cid", "text", none, {}, 0, {}, true},
        {"uid", "text", none, {}, 0, {}, false},
        {"sc", "text", none, {QStringLiteral("start"), QStringLiteral("end")}, 0, {}, false},
        {"uip", "text", none, {}, 0, {}, false},
        {"ua", "text", none, {}, 0, {}, false},
        {"dr", "text", none, {}, 2048, {}, false},
        {"cn", "text", none, {}, 100, {}, false},
        {"cs", "text", none, {}, 100, {}, false},
        {"cm", "text", none, {}, 50, {}, false},
        {"ck", "text", none, {}, 500, {}, false},
        {"cc", "text", none, {}, 500, {}, false},
        {"ci", "text", none, {}, 100, {}, false},
        {"gclid", "text", none, {}, 0, {}, false},
        {"dclid", "text", none, {}, 0, {}, false},
        {"sr", "text", none, {}, 20, {}, false},
        {"vp", "text", none, {}, 20, {}, false},
        {"de", "text", QVariant(QStringLiteral("UTF-8")), {}, 20, {}, false},
        {"sd", "text", none, {}, 20, {}, false},
        {"ul", "text", none, {}, 20, {}, false},
        {"je", "bool", none, {}, 0, {}, false},
        {"fl", "text", none, {}, 20, {}, false},
        {"t",
         "text",
         none,
         {QStringLiteral("pageview"), QStringLiteral("appview"), event, QStringLiteral("transaction"),
          QStringLiteral("item"), social, exception, timing},
         0,
         {},
         false},
        {"ni", "bool", none, {}, 0, {}, false},
        {"dl", "text", none, {}, 2048, {}, false},
        {"dh", "text", none, {}, 100, {}, false},
        {"dp", "text", none, {}, 2048, {}, false},
        {"dt", "text", none, {}, 1500, {}, false},
        {"cd", "text", none, {}, 2048, {}, false},
        {"linkid", "text", none, {}, 0, {}, false},
        {"an", "text", none, {}, 100, {}, false},
        {"aid", "text", none, {}, 150, {}, false},
        {"av", "text", none, {}, 100, {}, false},
        {"aiid", "text", none, {}, 150, {}, false},
        {"ec", "text", none, {}, 150, {event}, false},
        {"ea", "text", none, {}, 500, {event}, false},
        {"el", "text", none, {}, 500, {event}, false},
        {"ev", "int", none, {}, 0, {event}, false},
        {"sn", "text", none, {}, 50, {social}, false},
        {"sa", "text", none, {}, 50, {social}, false},
        {"st", "text", none, {}, 2048, {social}, false},
        {"utc", "text", none, {}, 150, {timing}, false},
        {"utv", "text", none, {}, 500, {timing}, false},
        {"utt", "int", none, {}, 0, {timing}, false},
        {"utl", "text", none, {}, 500, {timing}, false},
        {"plt", "int", none, {}, 0, {timing}, false},
        {"dns", "int", none, {}, 0, {timing}, false},
        {"pdt", "int", none, {}, 0, {timing}, false},
        {"rrt", "int", none, {}, 0, {timing}, false},
        {"tcp", "int", none, {}, 0, {timing}, false},
        {"srt", "int", none, {}, 0, {timing}, false},
        {"exd", "text", none, {}, 150, {exception}, false},
        {"exf", "bool", QVariant(true), {}, 0, {exception}, false},
    };
    QVariantList out;
    for (const Row &row : rows) {
        // The Latin-1 conversion is exact here because the names and types in the table are plain
        // ASCII.
        QVariantMap map{{QStringLiteral("name"), QString::fromLatin1(row.name)},
                        {QStringLiteral("type"), QString::fromLatin1(row.type)}};
        // Tests whether a default was given, not whether it is true, so a default of 0 or false
        // would still reach the row.
        if (row.defaultValue.isValid())
            map.insert(QStringLiteral("default"), row.defaultValue);
        if (!row.values.isEmpty())
            map.insert(QStringLiteral("values"), strings(row.values));
        // A length of 0 is left out because the field starts at 0, which already means no limit.
        if (row.maxLength > 0)
            map.insert(QStringLiteral("maxLength"), row.maxLength);
        if (!row.hitTypes.isEmpty())
            map.insert(QStringLiteral("hitTypes"), strings(row.hitTypes));
        if (row.required)
            map.insert(QStringLiteral("required"), true);
        out << map;
    }
    return out;
}

TLKMeasurementParameters TLKMeasurementParameter::supportedParameters() {
    TLKLogger::IndentScope indent;
    return parametersWithArray(supportedParameterRows());
}

TLKMeasurementParameters TLKMeasurementParameter::parametersWithArray(const QVariantList &rows) {
    TLKLogger::IndentScope indent;
    TLKMeasurementParameters parameters;
    for (const QVariant &row : rows) {
        // A row that is not a map turns into an empty map, which still gives a parameter, only
        // with an empty name. Rows without a usable name therefore share the empty key, and the
        // last of them stays.
        auto parameter = parameterWithDictionary(row.toMap());
        // The map sorts by name, so walking the result gives alphabetical order and not the order
        // of the rows.
        parameters.insert(parameter->name(), parameter);
    }
    return parameters;
}

std::shared_ptr<TLKMeasurementParameter>
TLKMeasurementParameter::parameterWithDictionary(const QVariantMap &row) {
    return std::make_shared<TLKMeasurementParameter>(row);
}

QSet<QString> TLKMeasurementParameter::supportedParameterTypes() {
    return {TextType, CurrencyType, BoolType, IntType};
}

// The line number comes from the caller, so the log points at the check that refused the value.
// The format must take exactly three objects, in the order key, value, class.
void TLKMeasurementParameter::warn(int line, const char *format, const QString &key,
                                   const QVariant &value) const {
    measurementParameterLogLine(TLKLogger::Tag::Warning, this, line,
            VKFormat(format, key, TLKValueForms::describe(value), TLKValueForms::className(value)));
}

// Works as an overlay: a key that is absent leaves its field untouched, so a second call on a
// filled parameter changes only what the new row names.
void TLKMeasurementParameter::readFromDictionary(const QVariantMap &row) {
    TLKLogger::IndentScope indent;
    using TLKValueForms::isNumber;
    using TLKValueForms::isText;
    const char *unsupported = "Unsupported param {key: %@, value: %@, class: %@}";
    // Overwrites the shared variable on each call, also when the key is absent, so no value of an
    // earlier key can leak into a later check. A key that holds an invalid value counts as absent.
    const auto present = [&row](const char *key, QVariant *value) {
        *value = row.value(QString::fromLatin1(key));
        return value->isValid();
    };
    QVariant value;
    if (present("name", &value)) {
        if (isText(value))
            name_ = value.toString();
        else
            warn(__LINE__, "Unexpected param {key: %@, value: %@, class: %@}", QStringLiteral("name"), value);
    }
    if (present("type", &value)) {
        // The comparison is exact, including case: "int" is taken, while "Int" is refused with a
        // warning and the former type stays.
        if (isText(value) && supportedParameterTypes().contains(value.toString()))
            type_ = value.toString();
        else
            warn(__LINE__, unsupported, QStringLiteral("type"), value);
    }
    if (present("values", &value)) {
        // Both list kinds are stored as a QVariantList, so later lookups need to handle one form
        // only.
        if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList)
            supportedValues_ = value.toList();
        else
            warn(__LINE__, unsupported, QStringLiteral("values"), value);
    }
    if (present("default", &value)) {
        // A default outside the listed values is dropped without a warning, and the former default
        // stays. With the values "start" and "end", a default of "stop" is not stored.
        if (isText(value) || isNumber(value)) {
            // Read after "values", so the default is checked against the same row's values.
            if (supportedValues_.isEmpty() || supportedValues_.contains(value))
                defaultValue_ = value;
        } else {
            warn(__LINE__, unsupported, QStringLiteral("default"), value);
        }
    }
    if (present("maxLength", &value)) {
        if (isNumber(value) || isText(value)) {
            // Read as a signed number first so that a negative length becomes 0, meaning no limit.
            // Cast directly, -5 would turn into 18446744073709551611.
            const std::int64_t length = TLKValueForms::integerValue(value);
            maxLength_ = length < 0 ? 0 : std::uint64_t(length);
        } else {
            warn(__LINE__, unsupported, QStringLiteral("maxLength"), value);
        }
    }
    if (present("hitTypes", &value)) {
        if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList)
            supportedHitTypes_ = value.toList();
        else
            warn(__LINE__, unsupported, QStringLiteral("hitTypes"), value);
    }
    if (present("optional", &value)) {
        if (isNumber(value) || isText(value))
            optional_ = TLKValueForms::boolValue(value);
        else
            warn(__LINE__, unsupported, QStringLiteral("optional"), value);
    }
    // Read last, so it decides when a row has both.
    if (present("required", &value)) {
        // Stored inverted, as the class keeps only the optional flag. A row with both "optional"
        // and "required" set to true ends as not optional.
        if (isNumber(value) || isText(value))
            optional_ = !TLKValueForms::boolValue(value);
        else
            warn(__LINE__, unsupported, QStringLiteral("required"), value);
    }
}

// The key is put together on each call and so follows setName(): for the parameter "cid" it is
// "cid.name".
QString TLKMeasurementParameter::localizedName() const {
    return Bundle::mainBundle().localizedString(name_ + QStringLiteral(".name"), QString(), StringsTable);
}

QString TLKMeasurementParameter::localizedDescription() const {
    return Bundle::mainBundle().localizedString(name_ + QStringLiteral(".desc"), QString(), StringsTable);
}

} // namespace pravon
