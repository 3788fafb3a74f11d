#include "ipp/transport/IPPRequest.h"

#include "ipp/IPPLimits.h"
#include "ipp/IPPServerURIs.h"

#include <QLocale>
#include <QMap>
#include <QTimeZone>
#include <mutex>
#include <pwd.h>
#include <stdexcept>
#include <unistd.h>

namespace pravon {

namespace {

const QMap<int, QString> &operationIdToNameSpec() {
    static std::once_flag once;
    static QMap<int, QString> table;
    std::call_once(once, [] {
        const std::pair<int, const char *> entries[] = {
            {0x0002, "Print-Job"},
            {0x0003, "Print-URI"},
            {0x0004, "Validate-Job"},
            {0x0005, "Create-Job"},
            {0x0006, "Send-Document"},
            {0x0007, "Send-URI"},
            {0x0008, "Cancel-Job"},
            {0x0009, "Get-Job-Attributes"},
            {0x000A, "Get-Jobs"},
            {0x000B, "Get-Printer-Attributes"},
            {0x000C, "Hold-Job"},
            {0x000D, "Release-Job"},
            {0x000E, "Restart-Job"},
            {0x0010, "Pause-Printer"},
            {0x0011, "Resume-Printer"},
            {0x0012, "Purge-Jobs"},
            {0x0013, "Set-Printer-Attributes"},
            {0x0014, "Set-Job-Attributes"},
            {0x0015, "Get-Printer-Supported-Values"},
            {0x0016, "Create-Printer-Subscription"},
            {0x0017, "Create-Job-Subscription"},
            {0x0018, "Get-Subscription-Attributes"},
            {0x0019, "Get-Subscriptions"},
            {0x001A, "Renew-Subscription"},
            {0x001B, "Cancel-Subscription"},
            {0x001C, "Get-Notifications"},
            {0x0022, "Enable-Printer"},
            {0x0023, "Disable-Printer"},
            {0x0024, "Pause-Printer-After-Current-Job"},
            {0x0025, "Hold-New-Jobs"},
            {0x0026, "Release-Held-New-Jobs"},
            {0x0027, "Deactivate-Printer"},
            {0x0028, "Activate-Printer"},
            {0x0029, "Restart-Printer"},
            {0x002A, "Shutdown-Printer"},
            {0x002B, "Startup-Printer"},
            {0x002C, "Reprocess-Job"},
            {0x002D, "Cancel-Current-Job"},
            {0x002E, "Suspend-Current-Job"},
            {0x002F, "Resume-Job"},
            {0x0030, "Promote-Job"},
            {0x0031, "Schedule-Job-After"},
            {0x0033, "Cancel-Document"},
            {0x0034, "Get-Document-Attributes"},
            {0x0035, "Get-Documents"},
            {0x0036, "Delete-Document"},
            {0x0037, "Set-Document-Attributes"},
            {0x0038, "Cancel-Jobs"},
            {0x0039, "Cancel-My-Jobs"},
            {0x003B, "Close-Job"},
            {0x003C, "Identify-Printer"},
            {0x003D, "Validate-Document"},
            {0x003E, "Add-Document-Images"},
            {0x004A, "Get-Next-Document-Data"},
            {0x4001, "CUPS-Get-Default"},
            {0x4002, "CUPS-Get-Printers"},
            {0x4003, "CUPS-Add-Modify-Printer"},
            {0x4004, "CUPS-Delete-Printer"},
            {0x4005, "CUPS-Get-Classes"},
            {0x4006, "CUPS-Add-Modify-Class"},
            {0x4007, "CUPS-Delete-Class"},
            {0x4008, "CUPS-Accept-Jobs"},
            {0x4009, "CUPS-Reject-Jobs"},
            {0x400A, "CUPS-Set-Default"},
            {0x400B, "CUPS-Get-Devices"},
            {0x400C, "CUPS-Get-PPDs"},
            {0x400D, "CUPS-Move-Job"},
            {0x400E, "CUPS-Authenticate-Job"},
            {0x400F, "CUPS-Get-PPD"},
        };
        for (const auto &[id, name] : entries)
            table.insert(id, QString::fromLatin1(name));
    });
    return table;
}

[[noreturn]] void invalidParameter() {
    throw std::invalid_argument("Invalid parameter");
}

IPPValuePtr uriValue(const QUrl &url) {
    if (!IPPRequest::isConformingURI(url))
        invalidParameter();
    return IPPValue::URI(url);
}

IPPValuePtr namesValue(const QStringList &names) {
    std::vector<IPPValuePtr> values;
    for (const QString &n : names)
        values.push_back(IPPValue::nameWithoutLanguage(n));
    if (values.empty())
        invalidParameter();
    return IPPValue::array(std::move(values));
}

} // namespace

IPPRequest::IPPRequest(int operationId) : IPPMessage(operationId, 1) {}

IPPRequest::~IPPRequest() {
    delegate_ = nullptr;
    completionHandler_ = nullptr;
    if (requestHandler_) {
        requestHandler_->setDelegate({});
        requestHandler_->cancel();
    }
}

IPPRequestPtr IPPRequest::requestWithId(int operationId) {
    return std::make_shared<IPPRequest>(operationId);
}

bool IPPRequest::isConformingURI(const QUrl &url) {
    return url.isValid() && !url.isEmpty() &&
           url.toString(QUrl::FullyEncoded).size() < IPPLimits::kMaxURILength;
}

IPPRequestPtr IPPRequest::withURI(int operationId, const QUrl &uri, const char *attribute) {
    if (!isConformingURI(uri))
        return nullptr;
    IPPRequestPtr r = requestWithId(operationId);
    r->addOperationValue(IPPValue::URI(uri), QString::fromLatin1(attribute));
    r->shouldSetupUserName_ = true;
    return r;
}

IPPRequestPtr IPPRequest::requestWithIdPrinterURI(int operationId, const QUrl &printerURI) {
    return withURI(operationId, printerURI, "printer-uri");
}

IPPRequestPtr IPPRequest::requestWithIdJobURI(int operationId, const QUrl &jobURI) {
    return withURI(operationId, jobURI, "job-uri");
}

QString IPPRequest::operationName(int operationId) {
    return operationIdToNameSpec().value(operationId, QStringLiteral("Unknown-Operation"));
}

// Mandatory attributes -----------------------------------------------------------------------

void IPPRequest::setupMandatoryAttributes() {
    if (mandatoryAttributesInstalled_)
        return;
    mandatoryAttributesInstalled_ = true; // before the adds below, which read the groups
    if (shouldSetupCharsetAndLanguage_) {
        IPPAttributeGroupPtr op = cachedOperationGroup();
        op->insertAttribute(
            IPPAttribute(IPPValue::charset(QStringLiteral("utf-8")), std::string("attributes-charset")), 0);
        op->insertAttribute(IPPAttribute(IPPValue::naturalLanguage(currentLanguage()),
                                         std::string("attributes-natural-language")),
                            1);
    }
    if (shouldSetupUserName_) {
        IPPAttributeGroupPtr op = cachedOperationGroup();
        // Only after charset, language and the target URI: a group of fewer than three
        // attributes gets no user name.
        if (op->attributes().size() >= 3)
            op->insertAttribute(IPPAttribute(IPPValue::nameWithoutLanguage(currentUserName()),
                                             std::string("requesting-user-name")),
                                3);
    }
}

const std::vector<IPPAttributeGroupPtr> &IPPRequest::groups() {
    setupMandatoryAttributes();
    return groups_;
}

std::vector<const IPPAttributeGroup *> IPPRequest::sortedGroupsForIPPCoding() const {
    // Installing the mandatory attributes is part of reading the groups; the request is never
    // made const, so the cast is sound.
    const_cast<IPPRequest *>(this)->setupMandatoryAttributes();
    std::vector<const IPPAttributeGroup *> sorted;
    for (const auto &g : groups_)
        sorted.push_back(g.get());
    std::stable_sort(
        sorted.begin(), sorted.end(),
        [](const IPPAttributeGroup *a, const IPPAttributeGroup *b) { return a->tag() < b->tag(); });
    return sorted;
}

QByteArray IPPRequest::dataRepresentation() {
    setupMandatoryAttributes();
    return IPPMessage::dataRepresentation();
}

std::vector<const IPPAttribute *> IPPRequest::attributesForKey(QStringView key) {
    setupMandatoryAttributes();
    return IPPMessage::attributesForKey(key);
}

const IPPAttribute *IPPRequest::attributeForKey(QStringView key) {
    setupMandatoryAttributes();
    return IPPMessage::attributeForKey(key);
}

QVariant IPPRequest::attributeValueForKey(QStringView key) {
    setupMandatoryAttributes();
    return IPPMessage::attributeValueForKey(key);
}

std::optional<QVariantList> IPPRequest::attributeValuesArrayForKey(QStringView key) {
    setupMandatoryAttributes();
    return IPPMessage::attributeValuesArrayForKey(key);
}

QString IPPRequest::currentLanguage() {
    if (currentLanguage_.isEmpty()) {
        const QStringList preferred = QLocale::system().uiLanguages();
        if (!preferred.isEmpty()) {
            currentLanguage_ = preferred.first().toLower();
        } else {
            const QStringList parts = QLocale::system().name().split(QLatin1Char('_'));
            currentLanguage_ =
                (parts.size() > 1 && !parts[1].isEmpty() ? QStringLiteral("%1-%2").arg(parts[0], parts[1])
                                                         : parts.value(0))
                    .toLower();
        }
        if (currentLanguage_.isEmpty() || currentLanguage_ == QLatin1String("c"))
            currentLanguage_ = QStringLiteral("en");
    }
    return currentLanguage_;
}

QString IPPRequest::currentUserName() {
    if (currentUserName_.isEmpty()) {
        char buffer[4096];
        passwd pw{};
        passwd *found = nullptr;
        if (getpwuid_r(geteuid(), &pw, buffer, sizeof buffer, &found) == 0 && found)
            currentUserName_ = QString::fromLocal8Bit(found->pw_name);
    }
    return currentUserName_;
}

// Groups ---------------------------------------------------------------------------------------

IPPAttributeGroupPtr IPPRequest::cachedGroup(IPPAttributeGroupPtr &cache, int tag) {
    if (!cache) {
        cache = IPPAttributeGroup::groupForTag(tag);
        addGroup(cache);
    }
    return cache;
}

IPPAttributeGroupPtr IPPRequest::cachedOperationGroup() {
    return cachedGroup(cachedOperationGroup_, IPPTag::OperationGroup);
}
IPPAttributeGroupPtr IPPRequest::cachedSubscriptionGroup() {
    return cachedGroup(cachedSubscriptionGroup_, IPPTag::SubscriptionGroup);
}
IPPAttributeGroupPtr IPPRequest::cachedJobGroup() {
    return cachedGroup(cachedJobGroup_, IPPTag::JobGroup);
}

void IPPRequest::addOperationAttribute(const IPPAttribute &attribute) {
    cachedOperationGroup()->addAttribute(attribute);
}
void IPPRequest::addSubscriptionAttribute(const IPPAttribute &attribute) {
    cachedSubscriptionGroup()->addAttribute(attribute);
}
void IPPRequest::addJobAttribute(const IPPAttribute &attribute) {
    cachedJobGroup()->addAttribute(attribute);
}
void IPPRequest::addOperationValue(const IPPValuePtr &value, const QString &name) {
    addOperationAttribute(IPPAttribute(value, name));
}
void IPPRequest::addSubscriptionValue(const IPPValuePtr &value, const QString &name) {
    addSubscriptionAttribute(IPPAttribute(value, name));
}
void IPPRequest::addJobTemplateValue(const IPPValuePtr &value, const QString &name) {
    addJobAttribute(IPPAttribute(value, name));
}

void IPPRequest::addNamedValues(const std::vector<std::pair<QString, IPPValuePtr>> &namedValues,
                                const QString &groupName) {
    IPPAttributeGroupPtr target;
    for (const auto &g : groups_)
        if (g->name() == groupName)
            target = g;
    if (!target) {
        if (groupName == QLatin1String("operation-attributes-tag"))
            target = cachedOperationGroup();
        else if (groupName == QLatin1String("subscription-attributes-tag"))
            target = cachedSubscriptionGroup();
        else if (groupName == QLatin1String("job-attributes-tag"))
            target = cachedJobGroup();
        else
            return;
    }
    for (const auto &[name, value] : namedValues)
        if (value)
            target->addAttribute(IPPAttribute(value, name));
}

void IPPRequest::setRequestedAttributes(const QStringList &names) {
    if (names.isEmpty())
        invalidParameter();
    addOperationValue(IPPValue::arrayOfKeywords(names), QStringLiteral("requested-attributes"));
}

// Typed setters ------------------------------------------------------------------------------

void IPPRequest::setPrinterURI(const QUrl &url) {
    addOperationValue(uriValue(url), QStringLiteral("printer-uri"));
}
void IPPRequest::setJobURI(const QUrl &url) {
    addOperationValue(uriValue(url), QStringLiteral("job-uri"));
}
void IPPRequest::setDeviceURI(const std::optional<QUrl> &url) {
    if (url)
        addOperationValue(uriValue(*url), QStringLiteral("device-uri"));
}
void IPPRequest::setPrinterIsAcceptingJobs(bool accepting) {
    addOperationValue(IPPValue::boolean(accepting), QStringLiteral("printer-is-accepting-jobs"));
}
void IPPRequest::setPrinterIsShared(bool shared) {
    addOperationValue(IPPValue::boolean(shared), QStringLiteral("printer-is-shared"));
}
void IPPRequest::setPrinterInfo(const std::optional<QString> &info) {
    if (info)
        addOperationValue(IPPValue::textWithoutLanguage(*info), QStringLiteral("printer-info"));
}
void IPPRequest::setPrinterLocation(const std::optional<QString> &location) {
    if (location)
        addOperationValue(IPPValue::textWithoutLanguage(*location), QStringLiteral("printer-location"));
}
void IPPRequest::setPrinterState(const std::optional<int> &state) {
    if (state)
        addOperationValue(IPPValue::enumeration(*state), QStringLiteral("printer-state"));
}
void IPPRequest::setPrinterStateMessage(const std::optional<QString> &message) {
    if (message)
        addOperationValue(IPPValue::textWithoutLanguage(*message), QStringLiteral("printer-state-message"));
}
void IPPRequest::setAllowedUserNames(const std::optional<QStringList> &names) {
    if (names)
        addOperationValue(namesValue(*names), QStringLiteral("requesting-user-name-allowed"));
}
void IPPRequest::setDeniedUserNames(const std::optional<QStringList> &names) {
    if (names)
        addOperationValue(namesValue(*names), QStringLiteral("requesting-user-name-denied"));
}
void IPPRequest::setSubscriptionId(const std::optional<int> &subscriptionId) {
    if (subscriptionId)
        addOperationValue(IPPValue::integer(*subscriptionId), QStringLiteral("notify-subscription-id"));
}
void IPPRequest::setNotifyEvents(const std::optional<QStringList> &events) {
    if (events && !events->isEmpty())
        addSubscriptionValue(IPPValue::arrayOfKeywords(*events), QStringLiteral("notify-events"));
}
void IPPRequest::setNotifyUserData(const std::optional<QByteArray> &data) {
    if (data)
        addSubscriptionValue(IPPValue::octetStringBytes(data->toStdString()),
                             QStringLiteral("notify-user-data"));
}
void IPPRequest::setIPPGetDeliverySchema() {
    addSubscriptionValue(IPPValue::keyword(QStringLiteral("ippget")), QStringLiteral("notify-pull-method"));
}
void IPPRequest::setPushDeliverySchemaWithRecipient(const QUrl &recipient) {
    addSubscriptionValue(uriValue(recipient), QStringLiteral("notify-recipient-uri"));
}
void IPPRequest::setNotifyLeaseDuration(double seconds) {
    addSubscriptionValue(IPPValue::integer(static_cast<qint32>(seconds)),
                         QStringLiteral("notify-lease-duration"));
}
void IPPRequest::setNotifyLeaseExpirationDate(const QDateTime &date) {
    addSubscriptionValue(IPPValue::integer(static_cast<qint32>(date.toSecsSinceEpoch())),
                         QStringLiteral("notify-lease-expiration-time"));
}
void IPPRequest::setNotifyAttributes(const std::optional<QStringList> &names) {
    if (names)
        addSubscriptionValue(IPPValue::arrayOfKeywords(*names), QStringLiteral("notify-attributes"));
}

// Getters ----------------------------------------------------------------------------------------

QUrl IPPRequest::printerURI() {
    return attributeValueForKey(u"printer-uri").toUrl();
}
QUrl IPPRequest::jobURI() {
    return attributeValueForKey(u"job-uri").toUrl();
}
QVariant IPPRequest::jobId() {
    return attributeValueForKey(u"job-id");
}
QUrl IPPRequest::deviceURI() {
    return attributeValueForKey(u"device-uri").toUrl();
}
bool IPPRequest::printerIsAcceptingJobs() {
    return attributeValueForKey(u"printer-is-accepting-jobs").toBool();
}
QString IPPRequest::printerInfo() {
    return attributeValueForKey(u"printer-info").toString();
}
QString IPPRequest::printerLocation() {
    return attributeValueForKey(u"printer-location").toString();
}
QVariant IPPRequest::printerState() {
    return attributeValueForKey(u"printer-state");
}
QString IPPRequest::printerStateMessage() {
    return attributeValueForKey(u"printer-state-message").toString();
}
QVariant IPPRequest::allowedUserNames() {
    return attributeValueForKey(u"requesting-user-name-allowed");
}
QVariant IPPRequest::deniedUserNames() {
    return attributeValueForKey(u"requesting-user-name-denied");
}
QVariant IPPRequest::subscriptionId() {
    return attributeValueForKey(u"notify-subscription-id");
}
QVariant IPPRequest::notifyUserData() {
    return attributeValueForKey(u"notify-user-data");
}
QVariantList IPPRequest::notifyAttributes() {
    return attributeValuesArrayForKey(u"notify-attributes").value_or(QVariantList{});
}
QVariantList IPPRequest::notifyEvents() {
    const QVariant v = attributeValueForKey(u"notify-events");
    if (v.typeId() == QMetaType::QVariantList)
        return v.toList();
    if (v.isValid() && !v.isNull())
        return {v};
    return {};
}
double IPPRequest::notifyLeaseDuration() {
    return attributeValueForKey(u"notify-lease-duration").toDouble();
}
QDateTime IPPRequest::notifyLeaseExpirationDate() {
    return QDateTime::fromSecsSinceEpoch(attributeValueForKey(u"notify-lease-expiration-time").toLongLong(),
                                         Qt::UTC);
}

QString IPPRequest::description() {
    QStringList parts;
    for (const auto &g : groups())
        parts << g->description();
    return QStringLiteral("%1 = (%2)").arg(operationCodename(), parts.join(QStringLiteral(", ")));
}

IPPRequestPtr IPPRequest::copyRequest() const {
    auto r = std::make_shared<IPPRequest>(tag_);
    r->requestId_ = requestId_;
    for (const auto &g : groups_) {
        IPPAttributeGroupPtr c = g->copy();
        if (g == cachedOperationGroup_)
            r->cachedOperationGroup_ = c;
        if (g == cachedSubscriptionGroup_)
            r->cachedSubscriptionGroup_ = c;
        if (g == cachedJobGroup_)
            r->cachedJobGroup_ = c;
        r->groups_.push_back(std::move(c));
    }
    r->mandatoryAttributesInstalled_ = true; // the copied groups already hold what they hold
    return r;
}

std::unique_ptr<IPPMessageStream> IPPRequest::messageStream() {
    auto *streaming = dynamic_cast<IPPRequestDataStreamDelegate *>(delegate_);
    if (!streaming)
        return nullptr;
    std::shared_ptr<QIODevice> data = streaming->dataStreamForRequest(*this);
    if (!data)
        return nullptr;
    return IPPMessageStream::make(dataRepresentation(), std::move(data));
}

} // namespace pravon
