/*
 * Keeps host and device attributes in two maps and answers plug-in reads, writes and asynchronous
 * requests from them. A map entry without a value means "not available", and a missing entry means
 * "not known yet"; only the latter makes a request wait. startLoading sorts the requested names
 * into failed and pending, and either runs the completion at once or queues a handler in
 * attributeRequests_. The set calls store the value first and then pass it to offer, which feeds
 * the queued handlers and reports those that await nothing more. The host map is built on first
 * use, so whatever feeds it must be in place by then.
 */
#include "websetup/taskhost/TVKSetupTaskHost.h"

#include "analytics/usage/ITVKUsageTracker.h"
#include "base/logging/TVKLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/LogSecrets.h"
#include "platform/foundation/UserDefaults.h"

#include <QRegularExpression>

namespace pravon {

namespace {

bool isClientSetting(const QString &value) {
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{32}$"));
    return form.match(value).hasMatch();
}

// Turns a stored attribute into text for description(). A type with no text form, such as a
// QVariantMap, is shown by its type name alone.
QString describe(const std::optional<QVariant> &value) {
    if (!value)
        return QStringLiteral("<not available>");
    if (value->canConvert<QString>())
        return value->toString();
    if (value->canConvert<QStringList>())
        return value->toStringList().join(QStringLiteral(", "));
    return QString::fromLatin1(value->typeName());
}

// Lists the failed names in key order with their codes alone, for instance "{a: 9; b: 10}"; no
// failures give "{}".
QString describeResults(const IKytoTaskHost::AttributeResults &results) {
    QStringList parts;
    for (auto it = results.cbegin(); it != results.cend(); ++it)
        parts << it.key() + QStringLiteral(": ") + QString::number(it.value().code);
    return QStringLiteral("{") + parts.join(QStringLiteral("; ")) + QStringLiteral("}");
}

} // namespace

// The body reads setup_, not the parameter, which has already been moved from.
TVKSetupTaskHost::TVKSetupTaskHost(Setup setup) : setup_(std::move(setup)) {
    // The plug-ins may echo the secret in any text of theirs, or the Basic credentials made of the
    // client's identifier and secret; the program's log shows neither.
    LogSecrets::registerSecret(setup_.serviceClient.secret, setup_.serviceClient.identifier);
}

TVKSetupTaskHost::~TVKSetupTaskHost() = default;

TVKSetupTaskHost::ServiceClient TVKSetupTaskHost::serviceClientFromSettings(const UserDefaults &settings) {
    ServiceClient client;
    // Pairs each settings key with the field it fills, so both values pass the same check. A
    // rejected value leaves its field empty, and the warning names the key only.
    for (auto [key, field] : {std::pair{ClientIdentifierKey, &client.identifier}, std::pair{ClientSecretKey, &client.secret}}) {
        const QString value = settings.objectForKey(key).toString();
        if (isClientSetting(value))
            *field = value;
        else
            TVKLog(LogLevel::Warning, "[TVKSetupTaskHost] - The setting %@ is missing or malformed", key);
    }
    return client;
}

// For name "postalCode" and URI "U" the key is "#device-attr:postalCode; URI=U". The two-argument
// arg() fills both places in one pass, so a percent sequence inside the name or the URI is not
// taken for a placeholder.
QString TVKSetupTaskHost::deviceAttributeKey(const QString &name, const QString &uri) {
    if (name.isEmpty() || uri.isEmpty())
        return {};
    return QStringLiteral("#device-attr:%1; URI=%2").arg(name, uri);
}

// Names outside these two lists fail a request with code 10 even when the table holds a value for
// them, because startLoading checks the list before the table.
QStringList TVKSetupTaskHost::supportedAsyncHostAttributes() { return {QStringLiteral("KytoHostPostalCode")}; }

QStringList TVKSetupTaskHost::supportedAsyncDeviceAttributes() {
    return {QStringLiteral("devicePurpose"), QStringLiteral("postalCode"), QStringLiteral("numberOfEmployeesMin"),
            QStringLiteral("numberOfEmployeesMax")};
}

// The bundle's answer is kept in setup_, so the bundle is asked again only while the stored text
// is empty; version() works the same way.
QString TVKSetupTaskHost::name() {
    if (setup_.name.isEmpty())
        setup_.name = Bundle::mainBundle().bundleIdentifier();
    return setup_.name;
}

QString TVKSetupTaskHost::version() {
    if (setup_.version.isEmpty())
        setup_.version = Bundle::mainBundle().shortVersion();
    return setup_.version;
}

// Builds the table once and returns the same map afterwards. Consents, style attributes and the
// protocols flag are copied at that moment, so setShouldGetPrintingProtocolsSupportInfo must be
// called before the first access to show up here. The usageTracker and styleAttributes hooks run
// while attributes_ is still unset, so they must not read host attributes, which would start the
// build again.
QMap<QString, TVKSetupTaskHost::Attribute> &TVKSetupTaskHost::attributes() {
    if (attributes_)
        return *attributes_;
    ITVKUsageTracker *tracker = setup_.usageTracker ? setup_.usageTracker() : nullptr;
    QMap<QString, Attribute> table;
    table.insert(ClientIdentifierKey, QVariant(setup_.serviceClient.identifier));
    table.insert(QStringLiteral("NimboClientVersion"), QVariant(version()));
    table.insert(ClientSecretKey, QVariant(setup_.serviceClient.secret));
    // Without a tracker both consents read as false.
    table.insert(QStringLiteral("KytoAgreements"),
                 QVariantMap{{QStringLiteral("appDataCollection"), tracker && tracker->isAppDataCollectionEnabled()},
                             {QStringLiteral("deviceDataCollection"),
                              tracker && tracker->isDeviceDataCollectionEnabled()}});
    table.insert(QStringLiteral("KytoNoninteractiveTasks"),
                 QStringList{QStringLiteral("AddPrinter"), QStringLiteral("ProductImprovementStudy")});
    table.insert(QStringLiteral("KytoShouldGetPrintingProtocolsSupport"), shouldGetPrintingProtocolsSupportInfo_);
    table.insert(QStringLiteral("StyleAttributes"), setup_.styleAttributes ? setup_.styleAttributes() : QVariantMap());
    attributes_ = std::move(table);
    return *attributes_;
}

QVariant TVKSetupTaskHost::attributeForName(const QString &name) {
    if (name.isEmpty())
        return {};
    // value() yields an empty Attribute for a missing name, so a missing entry and a stored "not
    // available" both end as an invalid QVariant. isAttributeNotAvailable tells them apart.
    return attributes().value(name).value_or(QVariant());
}

QVariant TVKSetupTaskHost::deviceAttributeForName(const QString &name, const QString &uri) const {
    const QString key = deviceAttributeKey(name, uri);
    if (key.isEmpty())
        return {};
    return deviceAttributes_.value(key).value_or(QVariant());
}

bool TVKSetupTaskHost::isAttributeNotAvailable(const QString &name) {
    const auto it = attributes().constFind(name);
    return it != attributes().constEnd() && !it->has_value();
}

// An empty name or URI gives an empty key, which setDeviceAttribute never stores, so the answer is
// then false.
bool TVKSetupTaskHost::isDeviceAttributeNotAvailable(const QString &name, const QString &uri) const {
    const auto it = deviceAttributes_.constFind(deviceAttributeKey(name, uri));
    return it != deviceAttributes_.constEnd() && !it->has_value();
}

QString TVKSetupTaskHost::startLoadingAttributes(const QStringList &names, AttributeCompletion completion) {
    return startLoading(names, QString(), false, std::move(completion));
}

QString TVKSetupTaskHost::startLoadingDeviceAttributes(const QStringList &names, const QString &uri,
                                                       AttributeCompletion completion) {
    if (uri.isEmpty())
        return {};
    return startLoading(names, uri, true, std::move(completion));
}

// Shared by host and device requests; device selects the supported list, the table and the key
// form. Example: with nothing stored, a device request for "postalCode" and "foo" puts "foo" in
// results with code 10 and "postalCode" in pending, and returns an identifier. A later
// setDeviceAttribute for "postalCode" on that URI completes it, and the completion receives only
// the code 10 for "foo".
QString TVKSetupTaskHost::startLoading(const QStringList &names, const QString &uri, bool device,
                                       AttributeCompletion completion) {
    if (names.isEmpty() || !completion)
        return {};
    TVKLog(LogLevel::Debug,
           device ? "[TVKSetupTaskHost] - Load device attributes requested: %@"
                  : "[TVKSetupTaskHost] - Load attributes requested: %@",
           redacted(names.join(QStringLiteral(", "))));
    AttributeResults results;
    QStringList pending;
    const QStringList supported = device ? supportedAsyncDeviceAttributes() : supportedAsyncHostAttributes();
    for (const QString &n : names) {
        if (!supported.contains(n)) {
            results.insert(n, Error(TVKTaskHostAttributeRequestHandler::ErrorDomain,
                                    TVKTaskHostAttributeRequestHandler::NotSupportedCode));
            continue;
        }
        // Both branches are lvalues of the same type, so this binds to the live table without
        // copying it.
        const QMap<QString, Attribute> &table = device ? deviceAttributes_ : attributes();
        const auto it = table.constFind(device ? deviceAttributeKey(n, uri) : n);
        // A name with a stored value goes into neither list; its absence from the results tells
        // the caller to use the getter.
        if (it == table.constEnd())
            pending << n;
        else if (!it->has_value())
            results.insert(n, Error(TVKTaskHostAttributeRequestHandler::ErrorDomain,
                                    TVKTaskHostAttributeRequestHandler::NotAvailableCode));
    }
    if (!pending.isEmpty()) {
        // A queued request awaits at least one name, so it can complete only through a later set
        // call.
        auto request = std::make_unique<TVKTaskHostAttributeRequestHandler>(device ? uri : QString(), pending, results,
                                                                            std::move(completion));
        const QString identifier = request->identifier();
        attributeRequests_.push_back(std::move(request));
        TVKLog(LogLevel::Debug, "[TVKSetupTaskHost] - Schedule request with identifier: %@", identifier);
        return identifier;
    }
    TVKLog(LogLevel::Debug, "[TVKSetupTaskHost] - All attributes ready: %@", redacted(describeResults(results)));
    // Runs inside the caller's own call, before it has the return value; the empty identifier then
    // says there is nothing to cancel.
    completion(results);
    return {};
}

// Host and device requests share one list, so this serves both cancel calls. Erasing the request
// destroys its completion without running it.
void TVKSetupTaskHost::cancelLoadingAttributes(const QString &identifier) {
    TVKLog(LogLevel::Debug, "[TVKSetupTaskHost] - Cancel load request: %@ ", redacted(identifier));
    // An empty identifier is what startLoading returns when nothing was queued, so callers may
    // pass it on unchecked.
    if (identifier.isEmpty())
        return;
    for (auto it = attributeRequests_.begin(); it != attributeRequests_.end(); ++it) {
        if ((*it)->identifier() == identifier) {
            attributeRequests_.erase(it);
            return;
        }
    }
}

void TVKSetupTaskHost::setAttribute(const QVariant &value, const QString &name) {
    if (name.isEmpty())
        return;
    const Attribute stored = value.isValid() ? Attribute(value) : std::nullopt;
    // Stored before offer runs, so that a completion handler already finds the new value through
    // the getter.
    attributes().insert(name, stored);
    offer(stored, name, std::nullopt);
}

void TVKSetupTaskHost::setDeviceAttribute(const QVariant &value, const QString &name, const QString &uri) {
    const QString key = deviceAttributeKey(name, uri);
    if (key.isEmpty())
        return;
    const Attribute stored = value.isValid() ? Attribute(value) : std::nullopt;
    deviceAttributes_.insert(key, stored);
    offer(stored, name, uri);
}

void TVKSetupTaskHost::offer(const Attribute &value, const QString &name, const std::optional<QString> &uri) {
    // Newest first; a completed request leaves the list before its handler runs, so that the
    // handler may start or cancel requests of its own.
    std::vector<std::unique_ptr<TVKTaskHostAttributeRequestHandler>> completed;
    // Counting down keeps the index valid across erasures: with requests 0, 1 and 2, erasing 1
    // shifts only 2, which has already been visited.
    for (std::size_t i = attributeRequests_.size(); i-- > 0;) {
        auto &request = attributeRequests_[i];
        if (uri)
            request->handleDeviceAttribute(value, name, *uri);
        else
            request->handleHostAttribute(value, name);
        if (request->isRequestCompleted()) {
            completed.push_back(std::move(request));
            attributeRequests_.erase(attributeRequests_.begin() + std::ptrdiff_t(i));
        }
    }
    // The local vector owns these requests, so each one outlives its own handler whatever that
    // handler does to attributeRequests_.
    for (const auto &request : completed) {
        TVKLog(LogLevel::Debug, "[TVKSetupTaskHost] - Report request completion: %@", request->identifier());
        request->reportResult();
    }
}

// Removal returns the name to "not known yet", so a later request for a supported name waits
// again; pending requests are not told. Before the table is built there is nothing to remove.
void TVKSetupTaskHost::removeAttribute(const QString &name) {
    if (attributes_)
        attributes_->remove(name);
}

void TVKSetupTaskHost::removeDeviceAttribute(const QString &name, const QString &uri) {
    deviceAttributes_.remove(deviceAttributeKey(name, uri));
}

// The tracker is fetched anew for each event. The network settings are recorded even without a
// tracker, and dispatch comes last, after both the event and that hook.
void TVKSetupTaskHost::trackPrinterSetupAction(const QString &action, const QString &parameters) {
    ITVKUsageTracker *tracker = setup_.usageTracker ? setup_.usageTracker() : nullptr;
    if (tracker)
        tracker->sendEvent(UsageCategory, redacted(action), redacted(parameters));
    if (action == SetupErrorAction && setup_.trackNetworkSettings)
        setup_.trackNetworkSettings(action);
    if (tracker)
        tracker->dispatch();
}

QString TVKSetupTaskHost::redacted(const QString &text) const {
    const QString &secret = setup_.serviceClient.secret;
    // The empty check matters: every text contains an empty string, and replace() would then put
    // the marker between all characters.
    if (secret.isEmpty() || !text.contains(secret, Qt::CaseInsensitive))
        return text;
    QString out = text;
    out.replace(secret, RedactedSecret, Qt::CaseInsensitive);
    return out;
}

// Not const, because name(), version() and attributes() may fill their values on first use. The
// secret's own entry is masked by its key, whatever value it holds; the final redacted() covers
// the secret inside other values, names and URIs.
QString TVKSetupTaskHost::description() {
    QStringList lines;
    lines << QStringLiteral("<TVKSetupTaskHost: %1 %2>").arg(name(), version());
    for (auto it = attributes().cbegin(); it != attributes().cend(); ++it)
        lines << QStringLiteral("  %1 = %2").arg(it.key(),
                                                 it.key() == ClientSecretKey ? RedactedSecret : describe(it.value()));
    for (auto it = deviceAttributes_.cbegin(); it != deviceAttributes_.cend(); ++it)
        lines << QStringLiteral("  %1 = %2").arg(it.key(), describe(it.value()));
    for (const auto &request : attributeRequests_)
        lines << QStringLiteral("  request %1 awaits %2; failed %3")
                     .arg(request->identifier(), request->attributeNames().join(QStringLiteral(", ")),
                          describeResults(request->results()));
    return redacted(lines.join(QLatin1Char('\n')));
}

} // namespace pravon
