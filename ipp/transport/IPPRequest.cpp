/*
 * Builds IPP requests and prepares them for sending. Setters append attributes to an operation,
 * job or subscription group, each made on first use and remembered in a cache pointer that shares
 * the group with groups_. The first read of the request, be it a lookup, a description or the
 * encoding, installs charset, language and, where asked for, the user name, and this happens only
 * once. The target URI therefore has to be added before anything is read. For a request with
 * document data, the encoded message is joined with the delegate's data stream.
 */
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

// The table is filled once under call_once, so concurrent first callers wait for the complete map;
// afterwards it is only read, which is why a const reference can be shared between threads.
const QMap<int, QString> &operationIdToNameSpec() {
    static std::once_flag once;
    static QMap<int, QString> table;
    std::call_once(once, [] {
        const std::pair<int, const char *> entries[] = {
            {IPPOperation::PrintJob, "Print-Job"},
            {IPPOperation::PrintURI, "Print-URI"},
            {IPPOperation::ValidateJob, "Validate-Job"},
            {IPPOperation::CreateJob, "Create-Job"},
            {IPPOperation::SendDocument, "Send-Document"},
            {IPPOperation::SendURI, "Send-URI"},
            {IPPOperation::CancelJob, "Cancel-Job"},
            {IPPOperation::GetJobAttributes, "Get-Job-Attributes"},
            {IPPOperation::GetJobs, "Get-Jobs"},
            {IPPOperation::GetPrinterAttributes, "Get-Printer-Attributes"},
            {IPPOperation::HoldJob, "Hold-Job"},
            {IPPOperation::ReleaseJob, "Release-Job"},
            {IPPOperation::RestartJob, "Restart-Job"},
            {IPPOperation::PausePrinter, "Pause-Printer"},
            {IPPOperation::ResumePrinter, "Resume-Printer"},
            {IPPOperation::PurgeJobs, "Purge-Jobs"},
            {IPPOperation::SetPrinterAttributes, "Set-Printer-Attributes"},
            {IPPOperation::SetJobAttributes, "Set-Job-Attributes"},
            {IPPOperation::GetPrinterSupportedValues, "Get-Printer-Supported-Values"},
            {IPPOperation::CreatePrinterSubscriptions, "Create-Printer-Subscription"},
            {IPPOperation::CreateJobSubscriptions, "Create-Job-Subscription"},
            {IPPOperation::GetSubscriptionAttributes, "Get-Subscription-Attributes"},
            {IPPOperation::GetSubscriptions, "Get-Subscriptions"},
            {IPPOperation::RenewSubscription, "Renew-Subscription"},
            {IPPOperation::CancelSubscription, "Cancel-Subscription"},
            {IPPOperation::GetNotifications, "Get-Notifications"},
            {IPPOperation::EnablePrinter, "Enable-Printer"},
            {IPPOperation::DisablePrinter, "Disable-Printer"},
            {IPPOperation::PausePrinterAfterCurrentJob, "Pause-Printer-After-Current-Job"},
            {IPPOperation::HoldNewJobs, "Hold-New-Jobs"},
            {IPPOperation::ReleaseHeldNewJobs, "Release-Held-New-Jobs"},
            {IPPOperation::DeactivatePrinter, "Deactivate-Printer"},
            {IPPOperation::ActivatePrinter, "Activate-Printer"},
            {IPPOperation::RestartPrinter, "Restart-Printer"},
            {IPPOperation::ShutdownPrinter, "Shutdown-Printer"},
            {IPPOperation::StartupPrinter, "Startup-Printer"},
            {IPPOperation::ReprocessJob, "Reprocess-Job"},
            {IPPOperation::CancelCurrentJob, "Cancel-Current-Job"},
            {IPPOperation::SuspendCurrentJob, "Suspend-Current-Job"},
            {IPPOperation::ResumeJob, "Resume-Job"},
            {IPPOperation::PromoteJob, "Promote-Job"},
            {IPPOperation::ScheduleJobAfter, "Schedule-Job-After"},
            {IPPOperation::CancelDocument, "Cancel-Document"},
            {IPPOperation::GetDocumentAttributes, "Get-Document-Attributes"},
            {IPPOperation::GetDocuments, "Get-Documents"},
            {IPPOperation::DeleteDocument, "Delete-Document"},
            {IPPOperation::SetDocumentAttributes, "Set-Document-Attributes"},
            {IPPOperation::CancelJobs, "Cancel-Jobs"},
            {IPPOperation::CancelMyJobs, "Cancel-My-Jobs"},
            {IPPOperation::CloseJob, "Close-Job"},
            {IPPOperation::IdentifyPrinter, "Identify-Printer"},
            {IPPOperation::ValidateDocument, "Validate-Document"},
            {IPPOperation::AddDocumentImages, "Add-Document-Images"},
            {IPPOperation::GetNextDocumentData, "Get-Next-Document-Data"},
            {IPPOperation::CupsGetDefault, "CUPS-Get-Default"},
            {IPPOperation::CupsGetPrinters, "CUPS-Get-Printers"},
            {IPPOperation::CupsAddModifyPrinter, "CUPS-Add-Modify-Printer"},
            {IPPOperation::CupsDeletePrinter, "CUPS-Delete-Printer"},
            {IPPOperation::CupsGetClasses, "CUPS-Get-Classes"},
            {IPPOperation::CupsAddModifyClass, "CUPS-Add-Modify-Class"},
            {IPPOperation::CupsDeleteClass, "CUPS-Delete-Class"},
            {IPPOperation::CupsAcceptJobs, "CUPS-Accept-Jobs"},
            {IPPOperation::CupsRejectJobs, "CUPS-Reject-Jobs"},
            {IPPOperation::CupsSetDefault, "CUPS-Set-Default"},
            {IPPOperation::CupsGetDevices, "CUPS-Get-Devices"},
            {IPPOperation::CupsGetPPDs, "CUPS-Get-PPDs"},
            {IPPOperation::CupsMoveJob, "CUPS-Move-Job"},
            {IPPOperation::CupsAuthenticateJob, "CUPS-Authenticate-Job"},
            {IPPOperation::CupsGetPPD, "CUPS-Get-PPD"},
        };
        for (const auto &[id, name] : entries)
            table.insert(id, QString::fromLatin1(name));
    });
    return table;
}

[[noreturn]] void invalidParameter() {
    throw std::invalid_argument("Invalid parameter");
}

// Used by the setters, which throw std::invalid_argument for an unusable URI, whereas the
// factories built on withURI check first and return null.
IPPValuePtr uriValue(const QUrl &url) {
    if (!IPPRequest::isConformingURI(url))
        invalidParameter();
    return IPPValue::URI(url);
}

IPPValuePtr namesValue(const QStringList &names) {
    std::vector<IPPValuePtr> values;
    for (const QString &n : names)
        values.push_back(IPPValue::nameWithoutLanguage(n));
    // A list without names is refused rather than encoded as an attribute with no value. One name
    // still becomes an array of one.
    if (values.empty())
        invalidParameter();
    return IPPValue::array(std::move(values));
}

} // namespace

IPPRequest::IPPRequest(int operationId) : IPPMessage(operationId, 1) {}

// The order matters: the delegate and completion handler are dropped first, and the connection
// handler is detached before it is cancelled, so nothing that the cancelling sets off can report
// to a request that is being destroyed.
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

// The length is measured on the percent-encoded form, where a space in the path counts as the
// three characters %20. It must stay below kMaxURILength; a URI of exactly that length is refused.
bool IPPRequest::isConformingURI(const QUrl &url) {
    return url.isValid() && !url.isEmpty() &&
           url.toString(QUrl::FullyEncoded).size() < IPPLimits::kMaxURILength;
}

// Returns null for a URI that does not conform, so callers have to check the result. The URI is
// added before the user name is asked for, because the later setup places the name behind it.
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

// An id that is not in the table gives "Unknown-Operation", never an empty string.
QString IPPRequest::operationName(int operationId) {
    return operationIdToNameSpec().value(operationId, QStringLiteral("Unknown-Operation"));
}

// Mandatory attributes -----------------------------------------------------------------------

void IPPRequest::setupMandatoryAttributes() {
    // Later calls do nothing, so what the operation group holds at the first read decides whether
    // a user name is added. Attributes set afterwards do not bring it in.
    if (mandatoryAttributesInstalled_)
        return;
    mandatoryAttributesInstalled_ = true; // before the adds below, which read the groups
    if (shouldSetupCharsetAndLanguage_) {
        // IPP wants charset and language as the first two operation attributes, in this order.
        // Setters have usually filled the group by now, hence the insertion at positions 0 and 1
        // instead of appending.
        IPPAttributeGroupPtr op = cachedOperationGroup();
        op->insertAttribute(
            IPPAttribute(IPPValue::charset(QStringLiteral("utf-8")), std::string("attributes-charset")), 0);
        op->insertAttribute(IPPAttribute(IPPValue::naturalLanguage(currentLanguage()),
                                         std::string("attributes-natural-language")),
                            1);
    }
    // Example: a group holding printer-uri and requested-attributes has grown to four entries with
    // charset and language in front, so the name goes in at index 3, between the URI and
    // requested-attributes. With the URI alone there are three entries and the name lands at the
    // end. The test only counts entries; it does not check that the third one is a URI.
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

// Returns the live list, not a copy, so the reference shows groups added later and must not
// outlive the request.
const std::vector<IPPAttributeGroupPtr> &IPPRequest::groups() {
    setupMandatoryAttributes();
    return groups_;
}

std::vector<const IPPAttributeGroup *> IPPRequest::sortedGroupsForIPPCoding() const {
    // Installing the mandatory attributes is part of reading the groups; the request is never
    // made const, so the cast is sound.
    const_cast<IPPRequest *>(this)->setupMandatoryAttributes();
    // The sorted list holds bare pointers into groups_, which stays the owner and keeps its own
    // order. Use the result before the groups change.
    std::vector<const IPPAttributeGroup *> sorted;
    for (const auto &g : groups_)
        sorted.push_back(g.get());
    // Groups go out by ascending tag, whatever order the setters ran in. The sort has to be stable
    // so that several groups with the same tag keep the order in which they were added.
    std::stable_sort(
        sorted.begin(), sorted.end(),
        [](const IPPAttributeGroup *a, const IPPAttributeGroup *b) { return a->tag() < b->tag(); });
    return sorted;
}

// Installs the mandatory attributes before the base class encodes. The lookups below do the same,
// so even asking for a single attribute counts as the first read.
QByteArray IPPRequest::dataRepresentation() {
    setupMandatoryAttributes();
    return IPPMessage::dataRepresentation();
}

// Not const, so lookups through a const IPPMessage, such as those in IPPMessageKVC, do not come
// through here.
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
    // Kept after the first call, so one request states one language even if the system setting
    // changes meanwhile.
    if (currentLanguage_.isEmpty()) {
        const QStringList preferred = QLocale::system().uiLanguages();
        if (!preferred.isEmpty()) {
            currentLanguage_ = preferred.first().toLower();
        } else {
            // Without a UI language the locale name is turned into a language tag: "de_CH" splits
            // into "de" and "CH" and becomes "de-ch", and a name with no territory is used alone.
            const QStringList parts = QLocale::system().name().split(QLatin1Char('_'));
            currentLanguage_ =
                (parts.size() > 1 && !parts[1].isEmpty() ? QStringLiteral("%1-%2").arg(parts[0], parts[1])
                                                         : parts.value(0))
                    .toLower();
        }
        // The "C" locale, lower-cased to "c" above, names no real language, so it is replaced by
        // English, as is an empty result.
        if (currentLanguage_.isEmpty() || currentLanguage_ == QLatin1String("c"))
            currentLanguage_ = QStringLiteral("en");
    }
    return currentLanguage_;
}

// Takes the effective user, not the real one. When the lookup fails the name stays empty, and
// since only a non-empty name is remembered, the next call tries again.
QString IPPRequest::currentUserName() {
    if (currentUserName_.isEmpty()) {
        char buffer[4096];
        passwd pw{};
        passwd *found = nullptr;
        // getpwuid_r also returns 0 when no entry matches, so found has to be tested too. The name
        // points into the local buffer and must be copied before this function returns.
        if (getpwuid_r(geteuid(), &pw, buffer, sizeof buffer, &found) == 0 && found)
            currentUserName_ = QString::fromLocal8Bit(found->pw_name);
    }
    return currentUserName_;
}

// Groups ---------------------------------------------------------------------------------------

IPPAttributeGroupPtr IPPRequest::cachedGroup(IPPAttributeGroupPtr &cache, int tag) {
    // The group is created on first use, so a request without job attributes carries no empty job
    // group. Only the cache pointer is consulted: a group of the same tag that entered groups_
    // another way is not picked up here.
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
// Job template attributes travel in the job group, unlike the operation values above.
void IPPRequest::addJobTemplateValue(const IPPValuePtr &value, const QString &name) {
    addJobAttribute(IPPAttribute(value, name));
}

// Reads groups_ directly rather than through groups(), so filling a request this way does not
// trigger the mandatory attributes too early.
void IPPRequest::addNamedValues(const std::vector<std::pair<QString, IPPValuePtr>> &namedValues,
                                const QString &groupName) {
    IPPAttributeGroupPtr target;
    // The loop does not stop at a match: with two groups of the same name, the one added last
    // receives the values.
    for (const auto &g : groups_)
        if (g->name() == groupName)
            target = g;
    // Only these three groups can be created on demand. With another name and no such group
    // present, the call returns without adding anything and without an error.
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
    // Null values are skipped one by one; the other pairs are still added.
    for (const auto &[name, value] : namedValues)
        if (value)
            target->addAttribute(IPPAttribute(value, name));
}

// An empty list throws here, while setNotifyEvents quietly ignores one.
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
// In this and the other setters that take an optional, nullopt means the attribute is left out. A
// URL that is given must still conform, or uriValue throws.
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
// Nullopt and an empty list differ: the first adds nothing, the second makes namesValue throw. The
// same holds for the denied names.
void IPPRequest::setAllowedUserNames(const std::optional<QStringList> &names) {
    if (names)
        addOperationValue(namesValue(*names), QStringLiteral("requesting-user-name-allowed"));
}
void IPPRequest::setDeniedUserNames(const std::optional<QStringList> &names) {
    if (names)
        addOperationValue(namesValue(*names), QStringLiteral("requesting-user-name-denied"));
}
// The id goes into the operation group because it names an existing subscription; the notify
// setters that follow describe a subscription and fill the subscription group.
void IPPRequest::setSubscriptionId(const std::optional<int> &subscriptionId) {
    if (subscriptionId)
        addOperationValue(IPPValue::integer(*subscriptionId), QStringLiteral("notify-subscription-id"));
}
void IPPRequest::setNotifyEvents(const std::optional<QStringList> &events) {
    if (events && !events->isEmpty())
        addSubscriptionValue(IPPValue::arrayOfKeywords(*events), QStringLiteral("notify-events"));
}
// The data is passed on as raw bytes with its full length, so zero bytes inside it survive.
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
// The cast drops fractions, so 90.7 seconds is sent as 90. The duration must fit a qint32.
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
    // An empty variant converts to an empty URL, so callers test the result with isEmpty().
    return attributeValueForKey(u"printer-uri").toUrl();
}
QUrl IPPRequest::jobURI() {
    return attributeValueForKey(u"job-uri").toUrl();
}
// Left as a variant so that a caller can tell an invalid one from the number 0; the state and
// subscription id getters do likewise.
QVariant IPPRequest::jobId() {
    return attributeValueForKey(u"job-id");
}
QUrl IPPRequest::deviceURI() {
    return attributeValueForKey(u"device-uri").toUrl();
}
// An empty variant converts to false, so false alone does not prove that the attribute was set.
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
    // The value may be a list or a single event. A list is returned as it is, since wrapping it
    // would nest it; a single event such as "job-completed" becomes a list of one, and no value an
    // empty list.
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
// An empty variant converts to 0, which reads as the start of 1970 in UTC.
QDateTime IPPRequest::notifyLeaseExpirationDate() {
    return QDateTime::fromSecsSinceEpoch(attributeValueForKey(u"notify-lease-expiration-time").toLongLong(),
                                         Qt::UTC);
}

// Goes through groups(), so even printing a request for a log installs its mandatory attributes.
// Do not describe a request before its target URI is set.
QString IPPRequest::description() {
    QStringList parts;
    for (const auto &g : groups())
        parts << g->description();
    return QStringLiteral("%1 = (%2)").arg(operationCodename(), parts.join(QStringLiteral(", ")));
}

// Copies the id and the groups as they stand, without installing anything first. Delegate,
// completion handler and connection handler are not carried over, so the copy starts out
// unattached.
IPPRequestPtr IPPRequest::copyRequest() const {
    auto r = std::make_shared<IPPRequest>(tag_);
    r->requestId_ = requestId_;
    for (const auto &g : groups_) {
        IPPAttributeGroupPtr c = g->copy();
        // The cache pointers must lead to the copied groups. If they stayed empty, the next setter
        // on the copy would open a second group with the same tag; if they kept the old pointers,
        // it would change the source request.
        if (g == cachedOperationGroup_)
            r->cachedOperationGroup_ = c;
        if (g == cachedSubscriptionGroup_)
            r->cachedSubscriptionGroup_ = c;
        if (g == cachedJobGroup_)
            r->cachedJobGroup_ = c;
        // The move comes last because the cache assignments above still need c.
        r->groups_.push_back(std::move(c));
    }
    r->mandatoryAttributesInstalled_ = true; // the copied groups already hold what they hold
    return r;
}

// Null means that there is no document data to send: no delegate, a delegate that does not offer
// data streams (dynamic_cast gives null for both), or one that has no stream for this request.
std::unique_ptr<IPPMessageStream> IPPRequest::messageStream() {
    auto *streaming = dynamic_cast<IPPRequestDataStreamDelegate *>(delegate_);
    if (!streaming)
        return nullptr;
    std::shared_ptr<QIODevice> data = streaming->dataStreamForRequest(*this);
    if (!data)
        return nullptr;
    // Encoding happens after the delegate was asked, so changes it makes to the request while
    // supplying the data are still included. The message bytes are encoded anew on each call.
    return IPPMessageStream::make(dataRepresentation(), std::move(data));
}

} // namespace pravon
