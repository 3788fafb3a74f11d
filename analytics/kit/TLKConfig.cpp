/*
 * Keeps analytics settings as a map from names to QVariant values, looking a name up in the own
 * map first and then in the parents reached through the provider. Typed getters read through
 * valueForProperty(), so they see inherited values, while typed setters write through setValue(),
 * which logs and calls the change hooks. Creation from a map, file or store ends in
 * configWithProperties(), which takes the default activity out of the map and stores it as a coded
 * object. Having no map and having an empty one are different states. Both walks up the parents
 * remember visited layers, so a cycle ends them.
 */
#include "analytics/kit/TLKConfig.h"

#include "analytics/kit/TLKActivity.h"
#include "analytics/kit/TLKLogger.h"
#include "analytics/kit/TLKValueForms.h"
#include "devicekit/runloop/VKFormat.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <typeinfo>

namespace pravon {

namespace {

const QString ConfigClassName = QStringLiteral("TLKConfig");
const QString DefaultActivityKey = QStringLiteral("defaultActivity");
const QString SettingsKey = QStringLiteral("TLKSettings");

void configLogLine(TLKLogger::Tag tag, const void *receiver, int line, const QString &message) {
    TLKLogger::log(tag, ConfigClassName, receiver, line, message);
}

// A value as the flattened copy stores it: hits are copied, plain values are values already.
QVariant copiedValue(const QVariant &value) {
    if (auto activity = codingObjectCast<TLKActivity>(value))
        return codingVariant(activity->copy());
    return value;
}

// Hits are compared with isEqual(), so two separate objects can count as equal. A hit against
// anything else is unequal, and the plain QVariant comparison is not tried.
bool valuesEqual(const QVariant &a, const QVariant &b) {
    const auto activityA = codingObjectCast<TLKActivity>(a);
    const auto activityB = codingObjectCast<TLKActivity>(b);
    if (activityA || activityB)
        return activityA && activityB && activityA->isEqual(*activityB);
    return a == b;
}

bool mapsEqual(const QVariantMap &a, const QVariantMap &b) {
    if (a.size() != b.size())
        return false;
    // Both maps iterate in ascending key order, so one pass in step is enough. Without the size
    // check above, three entries against two would read past the end of b.
    for (auto it = a.cbegin(), other = b.cbegin(); it != a.cend(); ++it, ++other) {
        if (it.key() != other.key() || !valuesEqual(it.value(), other.value()))
            return false;
    }
    return true;
}

} // namespace

TLKConfig::TLKConfig(std::optional<QVariantMap> mutableProperties)
    : properties_(std::move(mutableProperties)) {
    TLKLogger::IndentScope indent;
    configLogLine(TLKLogger::Tag::Debug, this, __LINE__,
            VKFormat("Init {%@}",
                     properties_ ? TLKValueForms::describe(*properties_) : QStringLiteral("(null)")));
}

TLKConfig::~TLKConfig() {
    configLogLine(TLKLogger::Tag::Debug, this, __LINE__, QStringLiteral("Dealloc"));
}

QVariant TLKConfig::nonOverriddenValueForProperty(const QString &name) const {
    return properties_ ? properties_->value(name) : QVariant();
}

// An own entry wins by being present, so even one holding an invalid value hides the parents'
// value. With layers A → B → A, a name that neither holds is sought in A, then in B, and meeting A
// again returns an invalid QVariant.
QVariant TLKConfig::valueForProperty(const QString &name) const {
    if (properties_ && properties_->contains(name))
        return properties_->value(name);
    // Walk up the layers; a chain that comes back to a layer already seen ends the lookup
    // instead of recursing without end.
    QSet<const TLKConfig *> seen{this};
    const TLKConfig *current = this;
    std::shared_ptr<TLKConfig> holder;
    while (true) {
        const auto provider = current->parentConfigProvider();
        std::shared_ptr<TLKConfig> parent = provider ? provider->parentConfig() : nullptr;
        if (!parent || seen.contains(parent.get()))
            return QVariant();
        if (parent->properties_ && parent->properties_->contains(name))
            return parent->properties_->value(name);
        seen.insert(parent.get());
        // Keeps the layer being read alive while `current` points at it. The old holder is
        // released only now, after its parent has been fetched.
        holder = std::move(parent);
        current = holder.get();
    }
}

// The hooks run even when nothing changes, such as when an absent name is removed. The first runs
// before the map is touched, the second after. A removal creates no map, so a configuration
// without one stays that way.
void TLKConfig::setValue(const QVariant &value, const QString &name) {
    TLKLogger::IndentScope indent;
    willChangeValueForProperty(name);
    if (value.isValid()) {
        if (!properties_)
            properties_.emplace();
        configLogLine(TLKLogger::Tag::Info, this, __LINE__,
                VKFormat("Set property {%@ : %@}", name, TLKValueForms::describe(value)));
        properties_->insert(name, value);
    } else {
        configLogLine(TLKLogger::Tag::Info, this, __LINE__, VKFormat("Remove property {%@}", name));
        if (properties_)
            properties_->remove(name);
    }
    didChangeValueForProperty(name);
}

void TLKConfig::removeAllProperties() {
    TLKLogger::IndentScope indent;
    // The names are copied first because each setValue() below removes an entry from the map.
    // Going through setValue() gives each name its hooks and log line. A map that was there stays,
    // empty.
    const QStringList names = properties_ ? properties_->keys() : QStringList();
    configLogLine(TLKLogger::Tag::Info, this, __LINE__,
            VKFormat("Remove all properties {%zd}.", static_cast<long long>(names.size())));
    for (const QString &name : names)
        setValue(QVariant(), name);
}

bool TLKConfig::isEqual(const TLKConfig &other) const {
    if (this == &other)
        return true;
    if (typeid(*this) != typeid(other))
        return false;
    if (!properties_ || !other.properties_)
        return !properties_ && !other.properties_;
    return mapsEqual(*properties_, *other.properties_);
}

std::size_t TLKConfig::hash() const {
    if (!properties_)
        return 0;
    // Over the names only, so that equal maps (whose equal values may differ in form, such as
    // two equal hits) always hash alike.
    std::size_t h = std::size_t(properties_->size());
    // XOR makes the result independent of order. No map and an empty map both hash to 0 although
    // isEqual() tells them apart, which a hash is allowed to do.
    for (auto it = properties_->cbegin(); it != properties_->cend(); ++it)
        h ^= qHash(it.key());
    return h;
}

// Builds a plain TLKConfig even when called on a subclass object, so such a copy does not compare
// equal to its source.
std::shared_ptr<TLKConfig> TLKConfig::copy() const {
    return std::make_shared<TLKConfig>(properties_);
}

std::shared_ptr<TLKConfig> TLKConfig::defaultConfig() {
    TLKLogger::IndentScope indent;
    configLogLine(TLKLogger::Tag::Debug, nullptr, __LINE__, QStringLiteral("Create default config"));
    auto config = configWithProperties(std::nullopt);
    config->setOptOut(false);
    config->setDryRun(false);
    config->setDispatchInterval(120);
    config->setURLConnectionTimeout(60);
    config->setRateLimit(0.5);
    config->setQueueLimit(60);
    config->setAnalyticsType(GoogleAnalyticsType);
    return config;
}

// "GoogleAnalytics" with the pattern "%@Config" gives "googleAnalyticsConfig". The empty check
// comes first because at(0) needs a character.
QString TLKConfig::serviceMethodName(const QString &analyticsType, const QString &pattern) {
    if (analyticsType.isEmpty())
        return QString();
    QString name = analyticsType;
    name[0] = name.at(0).toLower();
    return VKFormat(pattern, name);
}

// "GoogleAnalytics" and "googleAnalytics" both have 15 characters, the lowercased G matches g, and
// the rest is compared with case. `service` itself is not lowercased, so it must start with a
// small letter. Equal, non-zero lengths are checked first so that service.at(0) exists.
bool TLKConfig::namesService(const QString &analyticsType, QStringView service) {
    return !analyticsType.isEmpty() && analyticsType.size() == service.size() &&
           analyticsType.at(0).toLower() == service.at(0) && QStringView(analyticsType).mid(1) == service.mid(1);
}

// Builds general defaults, then lays the service-specific entries over them, replacing those of
// the same name. An empty or unknown type gets the general defaults and a warning in the log.
std::shared_ptr<TLKConfig> TLKConfig::configWithAnalyticsType(const QString &analyticsType) {
    TLKLogger::IndentScope indent;
    configLogLine(TLKLogger::Tag::Debug, nullptr, __LINE__,
            VKFormat("Create config {analytics type: %@}", analyticsType));
    auto config = configWithProperties(QVariantMap{
        {QStringLiteral("optOut"), false},
        {QStringLiteral("dispatchInterval"), 120.0},
        {QStringLiteral("URLConnectionTimeout"), 60.0},
        {QStringLiteral("rateLimit"), 0.5},
        {QStringLiteral("queueLimit"), QVariant::fromValue<qulonglong>(60)},
    });
    config->setAnalyticsType(analyticsType);
    // The service-specific configuration methods, by the name the naming rule gives.
    const QString method = serviceMethodName(analyticsType, ServiceConfigMethodPattern);
    std::shared_ptr<TLKConfig> specific;
    if (method == QStringLiteral("googleAnalyticsConfig"))
        specific = googleAnalyticsConfig();
    if (!specific) {
        configLogLine(TLKLogger::Tag::Warning, nullptr, __LINE__,
                VKFormat("No specific configuration found for analytics type %@", analyticsType));
        return config;
    }
    // Merged directly: no hooks, no log lines.
    if (const auto entries = specific->properties()) {
        if (!config->properties_)
            config->properties_.emplace();
        for (auto it = entries->cbegin(); it != entries->cend(); ++it)
            config->properties_->insert(it.key(), it.value());
    }
    return config;
}

std::shared_ptr<TLKConfig> TLKConfig::configWithProperties(const std::optional<QVariantMap> &properties) {
    TLKLogger::IndentScope indent;
    std::shared_ptr<TLKActivity> activity;
    const QVariant given = properties ? properties->value(DefaultActivityKey) : QVariant();
    // Nested JSON objects arrive as QVariantMap, so a hit written in a settings file is built
    // here. An entry that is neither a map nor a coded hit is dropped, since it is also removed
    // from the own map below.
    if (given.typeId() == QMetaType::QVariantMap)
        activity = TLKActivity::create(given.toMap());
    else if (auto coded = codingObjectCast<TLKActivity>(given))
        activity = coded;
    std::optional<QVariantMap> own;
    if (properties) {
        own = *properties;
        own->remove(DefaultActivityKey);
    }
    auto config = std::make_shared<TLKConfig>(std::move(own));
    // A null activity becomes a removal, which leaves a configuration created from no map still
    // without one.
    config->setDefaultActivity(activity);
    return config;
}

// A file that cannot be opened, is not a JSON object or lacks the entry gives an empty map, not
// the absent map that std::nullopt would give.
std::shared_ptr<TLKConfig> TLKConfig::configWithFileAtPath(const QString &path) {
    QFile file(path);
    QVariantMap settings;
    if (file.open(QIODevice::ReadOnly)) {
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        if (document.isObject())
            settings = document.object().toVariantMap().value(SettingsKey).toMap();
    }
    return configWithProperties(settings);
}

std::shared_ptr<TLKConfig>
TLKConfig::configWithDefaults(const std::function<QVariant(const QString &)> &objectForKey) {
    return configWithProperties(objectForKey ? objectForKey(SettingsKey).toMap() : QVariantMap());
}

// The nearest layer wins: if the parent has rateLimit 0.5 and the grandparent 1.0, a configuration
// without its own gets 0.5. Own entries come over through copy() as they are, and only inherited
// hits are duplicated by copiedValue().
std::shared_ptr<TLKConfig> TLKConfig::configByAddingPropertiesFromConfig(const TLKConfig &config) {
    TLKLogger::IndentScope indent;
    auto flat = config.copy();
    QSet<const TLKConfig *> seen{&config};
    auto provider = config.parentConfigProvider();
    std::shared_ptr<TLKConfig> ancestor = provider ? provider->parentConfig() : nullptr;
    // A chain that comes back to a layer already seen ends here.
    while (ancestor && !seen.contains(ancestor.get())) {
        seen.insert(ancestor.get());
        if (const auto entries = ancestor->properties()) {
            for (auto it = entries->cbegin(); it != entries->cend(); ++it) {
                // flat has no provider, so this lookup sees just its own map. It tests validity
                // and not presence, so an invalid own entry is filled from an ancestor.
                if (!flat->valueForProperty(it.key()).isValid())
                    flat->setObjectForKeyedSubscript(copiedValue(it.value()), it.key());
            }
        }
        provider = ancestor->parentConfigProvider();
        ancestor = provider ? provider->parentConfig() : nullptr;
    }
    return flat;
}

std::shared_ptr<TLKActivity> TLKConfig::defaultActivity() const {
    return codingObjectCast<TLKActivity>(valueForProperty(DefaultActivityKey));
}

// Null removes the own entry, so a parent's default activity shows through again.
void TLKConfig::setDefaultActivity(const std::shared_ptr<TLKActivity> &activity) {
    setValue(activity ? codingVariant(activity) : QVariant(), DefaultActivityKey);
}

// The clamp comes before the cast because -1 as an unsigned 64-bit integer would become
// 18446744073709551615.
std::uint64_t TLKConfig::queueLimit() const {
    const std::int64_t limit = TLKValueForms::integerValue(valueForProperty(QStringLiteral("queueLimit")));
    return limit < 1 ? 0 : std::uint64_t(limit);
}

void TLKConfig::setQueueLimit(std::uint64_t value) {
    setValue(QVariant::fromValue<qulonglong>(value), QStringLiteral("queueLimit"));
}

// Only a value stored as a QUrl counts. One given as text, as a JSON file delivers it, reads as an
// empty URL.
QUrl TLKConfig::pendingRequestsURL() const {
    const QVariant value = valueForProperty(QStringLiteral("pendingRequestsURL"));
    return value.typeId() == QMetaType::QUrl ? value.toUrl() : QUrl();
}

void TLKConfig::setPendingRequestsURL(const QUrl &url) {
    setValue(url.isEmpty() ? QVariant() : QVariant(url), QStringLiteral("pendingRequestsURL"));
}

std::int64_t TLKConfig::protocolVersion() const {
    return TLKValueForms::integerValue(valueForProperty(QStringLiteral("protocolVersion")));
}

std::optional<TLKMeasurementActivityDescriptions> TLKConfig::measurementQueryDescriptions() const {
    const QVariant value = valueForProperty(QStringLiteral("measurementQueryDescriptions"));
    // The type must match exactly, so a table in another form, such as a plain map, reads as none
    // and is not converted.
    if (value.metaType() != QMetaType::fromType<TLKMeasurementActivityDescriptions>())
        return std::nullopt;
    return value.value<TLKMeasurementActivityDescriptions>();
}

void TLKConfig::setMeasurementQueryDescriptions(
    const std::optional<TLKMeasurementActivityDescriptions> &descriptions) {
    setValue(descriptions ? QVariant::fromValue(*descriptions) : QVariant(),
             QStringLiteral("measurementQueryDescriptions"));
}

std::uint64_t TLKConfig::maxEncodedMeasurementURLLength() const {
    const QVariant value = valueForProperty(QStringLiteral("maxEncodedMeasurementURLLength"));
    const std::int64_t length = TLKValueForms::integerValue(value);
    return length < 0 ? 0 : std::uint64_t(length);
}

void TLKConfig::setMaxEncodedMeasurementURLLength(std::uint64_t length) {
    setValue(QVariant::fromValue<qulonglong>(length), QStringLiteral("maxEncodedMeasurementURLLength"));
}

QString TLKConfig::text(const QString &key) const {
    const QVariant value = valueForProperty(key);
    return TLKValueForms::isText(value) ? value.toString() : QString();
}

// A null string removes the own entry and uncovers the parents' value, while an empty but non-null
// string is stored and hides it.
void TLKConfig::setText(const QString &key, const QString &value) {
    setValue(value.isNull() ? QVariant() : QVariant(value), key);
}

bool TLKConfig::flag(const QString &key) const {
    return TLKValueForms::boolValue(valueForProperty(key));
}

double TLKConfig::number(const QString &key) const {
    return TLKValueForms::doubleValue(valueForProperty(key));
}

} // namespace pravon
