/*
 * Implements a hit as an optional map of named values. The typed setters turn their argument into
 * a stored form and end in setValue(), which runs the change hooks, logs and edits the map; the
 * typed getters read the map back and convert. Having no map and having an empty one are different
 * states, and comparison and archiving both keep them apart. The factories build a hit through the
 * same setters, and those with required arguments answer nullptr before creating anything.
 * Decoding is the exception to this path: it hands a whole map to the constructor, so no hook runs
 * for its entries.
 */
#include "analytics/kit/TLKActivity.h"

#include "analytics/kit/TLKLogger.h"
#include "analytics/kit/TLKValueForms.h"
#include "devicekit/runloop/VKFormat.h"
#include "platform/foundation/CodingRegistry.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <QHash>

namespace pravon {

namespace {

const QString ActivityClassName = QStringLiteral("TLKActivity");
// Part of the archive format: with another key here, hits archived earlier would decode without
// their properties.
const QString PropertiesKey = QStringLiteral("properties");

// The receiver is the hit concerned, or nullptr from static methods that have no hit to name.
void activityLogLine(TLKLogger::Tag tag, const void *receiver, int line, const QString &message) {
    TLKLogger::log(tag, ActivityClassName, receiver, line, message);
}

} // namespace

TLKActivity::TLKActivity(std::optional<QVariantMap> properties) : properties_(std::move(properties)) {
    TLKLogger::IndentScope indent;
    TLK_LOG(activityLogLine(TLKLogger::Tag::Debug, this, __LINE__,
                            VKFormat("Init {%@}", properties_ ? TLKValueForms::describe(*properties_)
                                                              : QStringLiteral("(null)"))));
}

TLKActivity::~TLKActivity() {
    activityLogLine(TLKLogger::Tag::Debug, this, __LINE__, QStringLiteral("Dealloc"));
}

// A null type leaves the hit without a map, because setText() turns it into a removal.
std::shared_ptr<TLKActivity> TLKActivity::createWithType(const QString &activityType) {
    auto activity = create();
    activity->setActivityType(activityType);
    return activity;
}

// A missing map and a missing name look the same to the caller: both give an invalid QVariant.
QVariant TLKActivity::valueForProperty(const QString &name) const {
    return properties_ ? properties_->value(name) : QVariant();
}

// The single place where entries change after construction. Both hooks run on every call, even
// when the name to remove was never there, so an override must not take them as proof of a change.
void TLKActivity::setValue(const QVariant &value, const QString &name) {
    TLKLogger::IndentScope indent;
    willChangeValueForProperty(name);
    if (value.isValid()) {
        // The map is made by the first valid value only; a removal never creates one. Removing the
        // last entry leaves an empty map, not none.
        if (!properties_)
            properties_.emplace();
        TLK_LOG(activityLogLine(TLKLogger::Tag::Info, this, __LINE__,
                                VKFormat("Set property {%@ : %@}", name, TLKValueForms::describe(value))));
        properties_->insert(name, value);
    } else {
        TLK_LOG(
            activityLogLine(TLKLogger::Tag::Info, this, __LINE__, VKFormat("Remove property {%@}", name)));
        if (properties_)
            properties_->remove(name);
    }
    didChangeValueForProperty(name);
}

void TLKActivity::removeAllProperties() {
    TLKLogger::IndentScope indent;
    // The names are copied first because setValue() removes entries from the map during the loop,
    // which would invalidate an iterator over it.
    const QStringList names = propertyNames();
    TLK_LOG(activityLogLine(TLKLogger::Tag::Info, this, __LINE__,
                            VKFormat("Remove all properties {%zd}.", static_cast<long long>(names.size()))));
    // Going through setValue() gives each name its own hooks and log line, which clearing the map
    // at once would skip.
    for (const QString &name : names)
        setValue(QVariant(), name);
}

bool TLKActivity::isEqual(const TLKActivity &other) const {
    if (this == &other)
        return true;
    // Keeps a subclass that reports another class name from equalling a plain hit with the same
    // values.
    if (className() != other.className())
        return false;
    // Two hits without a map are equal, but a hit without one differs from a hit whose map is
    // empty.
    if (!properties_ || !other.properties_)
        return !properties_ && !other.properties_;
    return *properties_ == *other.properties_;
}

std::size_t TLKActivity::hash() const {
    if (!properties_)
        return 0;
    // Order-independent over entries; values hash by their description text, which equal
    // values share.
    std::size_t h = std::size_t(properties_->size());
    // XOR makes the visiting order irrelevant. The factor 31 keeps a key and a value with the same
    // text hash from cancelling to 0. An empty map also hashes to 0, like no map; the two are
    // unequal, but a hash may collide.
    for (auto it = properties_->cbegin(); it != properties_->cend(); ++it)
        h ^= qHash(it.key()) ^ (qHash(TLKValueForms::describe(it.value())) * 31u);
    return h;
}

QString TLKActivity::description() const {
    const QVariant type = valueForProperty(QStringLiteral("activityType"));
    return VKFormat("<%@: %p> = {type: %@}", className(), static_cast<const void *>(this),
                    type.isValid() ? TLKValueForms::describe(type) : QStringLiteral("(null)"));
}

// The result is a plain TLKActivity even when called on a subclass, and later changes to either
// hit's map do not reach the other.
std::shared_ptr<TLKActivity> TLKActivity::copy() const {
    return create(properties_);
}

void TLKActivity::encodeWithCoder(KeyedArchiver &coder) const {
    // The key is left out when there is no map, which is how decode() tells that state from an
    // empty map.
    if (properties_)
        coder.encodeObject(PropertiesKey, QVariant(*properties_));
}

std::shared_ptr<TLKActivity> TLKActivity::decode(KeyedUnarchiver &coder) {
    // Property values are plain values only; any coded object inside is refused.
    QVariant decoded = coder.decodeObject(PropertiesKey, {});
    // Checked before the value is looked at, so that a failed decode is not taken for a hit that
    // simply had no properties.
    if (coder.failed())
        return nullptr;
    std::optional<QVariantMap> properties;
    if (decoded.isValid()) {
        if (decoded.typeId() == QMetaType::QVariantMap) {
            properties = decoded.toMap();
        } else {
            // A value of the wrong kind does not fail the decode: the error is logged and the hit
            // comes back without a map.
            activityLogLine(TLKLogger::Tag::Error, nullptr, __LINE__,
                            VKFormat("Unsupported value type. {expected: NSDictionary, actual: %@}",
                                     TLKValueForms::className(decoded)));
        }
    }
    return create(std::move(properties));
}

void TLKActivity::registerCodingClass() {
    CodingRegistry::registerClass<TLKActivity>(ArchiveClassName);
}

Result<std::shared_ptr<TLKActivity>> TLKActivity::unarchived(const QByteArray &data) {
    return KeyedUnarchiver::unarchivedObjectOfClass<TLKActivity>(data, {ArchiveClassName});
}

Result<QByteArray> TLKActivity::archived() const {
    // The archiver takes shared objects; archive a copy holding the same map.
    return KeyedArchiver::archivedData(CodingObject(create(properties_)));
}

double TLKActivity::currentTimestamp() {
    return TLKValueForms::referenceTimestampNow();
}

// Values that are not text are converted, so a stored number 5 reads as "5"; a missing one gives a
// null text.
QString TLKActivity::text(const QString &key) const {
    const QVariant v = valueForProperty(key);
    return v.isValid() ? v.toString() : QString();
}

void TLKActivity::setText(const QString &key, const QString &value) {
    // Only a null text removes the entry; an empty but non-null text is stored.
    setValue(value.isNull() ? QVariant() : QVariant(value), key);
}

// Accepts text as well as a URL, so an entry written through setText() can still be read here.
// Other kinds give an empty URL.
QUrl TLKActivity::url(const QString &key) const {
    const QVariant v = valueForProperty(key);
    if (v.typeId() == QMetaType::QUrl)
        return v.toUrl();
    return v.typeId() == QMetaType::QString ? QUrl(v.toString()) : QUrl();
}

void TLKActivity::setUrl(const QString &key, const QUrl &value) {
    // Unlike setText(), an empty value removes the entry here, not just a null one.
    setValue(value.isEmpty() ? QVariant() : QVariant(value), key);
}

bool TLKActivity::flag(const QString &key) const {
    return TLKValueForms::boolValue(valueForProperty(key));
}

double TLKActivity::duration(const QString &key) const {
    return TLKValueForms::doubleValue(valueForProperty(key));
}

QSizeF TLKActivity::size(const QString &key) const {
    const QVariant v = valueForProperty(key);
    // A missing or non-text entry reads as 0 by 0, not as Qt's invalid size of -1 by -1.
    return TLKValueForms::isText(v) ? TLKValueForms::sizeFromString(v.toString()) : QSizeF(0, 0);
}

void TLKActivity::setSize(const QString &key, const QSizeF &size) {
    setValue(TLKValueForms::stringFromSize(size), key);
}

std::int32_t TLKActivity::screenColors() const {
    return TLKValueForms::intValue(valueForProperty(QStringLiteral("screenColors")));
}

void TLKActivity::setDocumentPath(const QString &path) {
    // Other paths are dropped silently and the earlier one stays: after "/home", setting "home" or
    // an empty text still leaves "/home".
    if (path.isNull() || path.startsWith(u'/'))
        setText(QStringLiteral("documentPath"), path);
}

std::int64_t TLKActivity::eventValue() const {
    return TLKValueForms::integerValue(valueForProperty(QStringLiteral("eventValue")));
}

void TLKActivity::setEventValue(std::int64_t value) {
    // Zero is a real value and is stored. The explicit qint64 fixes the stored type, since
    // std::int64_t may be a different integer type of the same width.
    if (value >= 0)
        setValue(QVariant::fromValue<qint64>(value), QStringLiteral("eventValue"));
}

std::int64_t TLKActivity::protocolVersion() const {
    return TLKValueForms::integerValue(valueForProperty(QStringLiteral("protocolVersion")));
}

std::uint64_t TLKActivity::queueTime() const {
    const std::int64_t milliseconds =
        TLKValueForms::integerValue(valueForProperty(QStringLiteral("queueTime")));
    // Without this check a stored -1 would wrap to 18446744073709551615 milliseconds.
    return milliseconds < 0 ? 0 : std::uint64_t(milliseconds);
}

std::shared_ptr<TLKActivity> TLKActivity::appViewActivity(const QString &screenName) {
    TLKLogger::IndentScope indent;
    auto activity = createWithType(AppView);
    activity->setScreenName(screenName);
    // The name is stored under both keys; a null name stores neither, leaving only the type.
    activity->setContentDescription(screenName);
    return activity;
}

std::shared_ptr<TLKActivity> TLKActivity::pageViewActivity(const QString &page, const QString &title) {
    TLKLogger::IndentScope indent;
    auto activity = createWithType(PageView);
    // The path rule applies here too: a page without a leading "/" gives a hit that has a title
    // but no path.
    activity->setDocumentPath(page);
    activity->setDocumentTitle(title);
    return activity;
}

std::shared_ptr<TLKActivity> TLKActivity::eventActivity(const QString &category, const QString &action,
                                                        const QString &label, std::int64_t value) {
    TLKLogger::IndentScope indent;
    if (category.isEmpty() || action.isEmpty()) {
        activityLogLine(TLKLogger::Tag::Error, nullptr, __LINE__, QStringLiteral("Invalid arguments"));
        return nullptr;
    }
    auto activity = createWithType(Event);
    activity->setEventCategory(category);
    activity->setEventAction(action);
    if (!label.isEmpty())
        activity->setEventLabel(label);
    // A value of 0 is kept, while the default of -1 leaves the hit without an event value.
    if (value >= 0)
        activity->setEventValue(value);
    return activity;
}

std::shared_ptr<TLKActivity> TLKActivity::socialActivity(const QString &network, const QString &action,
                                                         const QUrl &target) {
    TLKLogger::IndentScope indent;
    if (network.isEmpty() || action.isEmpty() || target.isEmpty()) {
        activityLogLine(TLKLogger::Tag::Error, nullptr, __LINE__, QStringLiteral("Invalid arguments"));
        return nullptr;
    }
    auto activity = createWithType(Social);
    activity->setSocialNetwork(network);
    activity->setSocialAction(action);
    activity->setSocialActionTarget(target);
    return activity;
}

std::shared_ptr<TLKActivity> TLKActivity::timingActivity(const QString &category, double durationSeconds,
                                                         const QString &name, const QString &label) {
    TLKLogger::IndentScope indent;
    // Written so that a NaN duration is refused too.
    if (category.isEmpty() || !(durationSeconds > 0)) {
        activityLogLine(TLKLogger::Tag::Error, nullptr, __LINE__, QStringLiteral("Invalid arguments"));
        return nullptr;
    }
    auto activity = createWithType(Timing);
    activity->setTimingCategory(category);
    activity->setTimingDuration(durationSeconds);
    if (!name.isEmpty())
        activity->setTimingVariable(name);
    if (!label.isEmpty())
        activity->setTimingLabel(label);
    return activity;
}

// Nothing is required: a null description still gives a hit with its type and the fatal flag.
std::shared_ptr<TLKActivity> TLKActivity::exceptionActivity(const QString &description, bool fatal) {
    TLKLogger::IndentScope indent;
    auto activity = createWithType(Exception);
    activity->setExceptionDescription(description);
    activity->setExceptionFatal(fatal);
    return activity;
}

std::shared_ptr<TLKActivity> TLKActivity::googleAnalyticsActivity(const QString &activityType) {
    if (activityType == AppView)
        return appViewActivity(QString());
    if (activityType == PageView)
        return pageViewActivity(QString(), QString());
    if (activityType == Exception)
        return exceptionActivity(QString(), true);
    // The empty category and action are refused by eventActivity(), so this type logs an error and
    // gives nullptr; callers must check for it.
    if (activityType == Event)
        return eventActivity(QString(), QString(), QString());
    // Social and Timing also end here, so they get a hit with only the type instead of their
    // factories' refusal.
    return createWithType(activityType);
}

} // namespace pravon
