/*
 * Builds, decodes and reads IPP responses. The builders give a message an operation group with
 * charset and language, while the decoders fill an empty response from bytes and hand back either
 * that response or the decoding error. One table from status code to name drives the descriptions,
 * the success and error tests and the error value, so a code missing from it is described as
 * "Unknown" and belongs to no class. The attribute readers work on the groups already held, and
 * the queue lists go group by group so that each name is judged by its own type bits.
 */
#include "ipp/transport/IPPResponse.h"

#include "ipp/transport/IPPRequest.h"

#include <QBuffer>
#include <QLocale>
#include <QMap>
#include <QTimeZone>
#include <mutex>

namespace pravon {

namespace {

// The table is filled on the first call and only read afterwards; std::call_once makes concurrent
// first callers wait until it is complete. Adding a status here also decides its class, because
// the class tests look at the start of the name.
const QMap<int, QString> &ippStatusToNameSpec() {
    static std::once_flag once;
    static QMap<int, QString> table;
    std::call_once(once, [] {
        const std::pair<int, const char *> entries[] = {
            {IPPStatusCode::SuccessfulOk, "successful-ok"},
            {IPPStatusCode::SuccessfulOkIgnoredOrSubstitutedAttributes,
             "successful-ok-ignored-or-substituted-attributes"},
            {IPPStatusCode::SuccessfulOkConflictingAttributes, "successful-ok-conflicting-attributes"},
            {IPPStatusCode::SuccessfulOkIgnoredSubscriptions, "successful-ok-ignored-subscriptions"},
            {IPPStatusCode::SuccessfulOkIgnoredNotifications, "successful-ok-ignored-notifications"},
            {IPPStatusCode::SuccessfulOkTooManyEvents, "successful-ok-too-many-events"},
            {IPPStatusCode::SuccessfulOkButCancelSubscription, "successful-ok-but-cancel-subscription"},
            {IPPStatusCode::SuccessfulOkEventsComplete, "successful-ok-events-complete"},
            {IPPStatusCode::ClientErrorBadRequest, "client-error-bad-request"},
            {IPPStatusCode::ClientErrorForbidden, "client-error-forbidden"},
            {IPPStatusCode::ClientErrorNotAuthenticated, "client-error-not-authenticated"},
            {IPPStatusCode::ClientErrorNotAuthorized, "client-error-not-authorized"},
            {IPPStatusCode::ClientErrorNotPossible, "client-error-not-possible"},
            {IPPStatusCode::ClientErrorTimeout, "client-error-timeout"},
            {IPPStatusCode::ClientErrorNotFound, "client-error-not-found"},
            {IPPStatusCode::ClientErrorGone, "client-error-gone"},
            {IPPStatusCode::ClientErrorRequestEntityTooLarge, "client-error-request-entity-too-large"},
            {IPPStatusCode::ClientErrorRequestValueTooLong, "client-error-request-value-too-long"},
            {IPPStatusCode::ClientErrorDocumentFormatNotSupported,
             "client-error-document-format-not-supported"},
            {IPPStatusCode::ClientErrorAttributesOrValuesNotSupported,
             "client-error-attributes-or-values-not-supported"},
            {IPPStatusCode::ClientErrorUriSchemeNotSupported, "client-error-uri-scheme-not-supported"},
            {IPPStatusCode::ClientErrorCharsetNotSupported, "client-error-charset-not-supported"},
            {IPPStatusCode::ClientErrorConflictingAttributes, "client-error-conflicting-attributes"},
            {IPPStatusCode::ClientErrorCompressionNotSupported, "client-error-compression-not-supported"},
            {IPPStatusCode::ClientErrorCompressionError, "client-error-compression-error"},
            {IPPStatusCode::ClientErrorDocumentFormatError, "client-error-document-format-error"},
            {IPPStatusCode::ClientErrorDocumentAccessError, "client-error-document-access-error"},
            {IPPStatusCode::ClientErrorAttributesNotSettable, "client-error-attributes-not-settable"},
            {IPPStatusCode::ClientErrorIgnoredAllSubscriptions, "client-error-ignored-all-subscriptions"},
            {IPPStatusCode::ClientErrorTooManySubscriptions, "client-error-too-many-subscriptions"},
            {IPPStatusCode::ClientErrorIgnoredAllNotifications, "client-error-ignored-all-notifications"},
            {IPPStatusCode::ClientErrorPrintSupportFileNotFound, "client-error-print-support-file-not-found"},
            {IPPStatusCode::ServerErrorInternalError, "server-error-internal-error"},
            {IPPStatusCode::ServerErrorOperationNotSupported, "server-error-operation-not-supported"},
            {IPPStatusCode::ServerErrorServiceUnavailable, "server-error-service-unavailable"},
            {IPPStatusCode::ServerErrorVersionNotSupported, "server-error-version-not-supported"},
            {IPPStatusCode::ServerErrorDeviceError, "server-error-device-error"},
            {IPPStatusCode::ServerErrorTemporaryError, "server-error-temporary-error"},
            {IPPStatusCode::ServerErrorNotAcceptingJobs, "server-error-not-accepting-jobs"},
            {IPPStatusCode::ServerErrorBusy, "server-error-busy"},
            {IPPStatusCode::ServerErrorJobCanceled, "server-error-job-canceled"},
            {IPPStatusCode::ServerErrorMultipleDocumentJobsNotSupported,
             "server-error-multiple-document-jobs-not-supported"},
            {IPPStatusCode::ServerErrorPrinterIsDeactivated, "server-error-printer-is-deactivated"},
        };
        for (const auto &[code, name] : entries)
            table.insert(code, QString::fromLatin1(name));
    });
    return table;
}

// Classes a status by its name and not by a numeric range. A code without an entry gives false for
// every prefix, so such a response is neither successful nor a client or server error.
bool statusNameBeginsWith(int code, QLatin1String prefix) {
    const auto &table = ippStatusToNameSpec();
    const auto it = table.find(code);
    return it != table.end() && it->startsWith(prefix);
}

IPPAttributeGroupPtr newOperationGroup(bool lowercaseLanguage) {
    IPPAttributeGroupPtr op = IPPAttributeGroup::operationGroup();
    // Charset goes in first and language second, the order IPP requires at the start of an
    // operation group.
    op->addAttribute(
        IPPAttribute(IPPValue::charset(QStringLiteral("utf-8")), std::string("attributes-charset")));
    QString locale = QLocale::system().name();
    if (lowercaseLanguage)
        locale = locale.toLower();
    // The language is left out when the system reports no locale name, so a locally built response
    // may carry the charset alone.
    if (!locale.isEmpty())
        op->addAttribute(
            IPPAttribute(IPPValue::naturalLanguage(locale), std::string("attributes-natural-language")));
    return op;
}

} // namespace

// Adds the operation group that responseWithStatusCode() and the bad-request branch of
// responseForRequest() extend afterwards. The default constructor adds none, which is why decoding
// and the echoing branch start from that one.
IPPResponse::IPPResponse(int statusCode) : IPPMessage(statusCode, 1) {
    addGroup(newOperationGroup(false));
}

IPPResponsePtr IPPResponse::responseWithStatusCode(int statusCode, const std::optional<QString> &message) {
    auto r = std::make_shared<IPPResponse>(statusCode);
    // Without a message no "status-message" is added at all; an empty string, in contrast, adds
    // one with empty text.
    if (message)
        r->operationGroup()->addAttribute(
            IPPAttribute(IPPValue::textWithoutLanguage(*message), std::string("status-message")));
    return r;
}

// Prepares the reply to a request. If the request names both charset and language, the reply is
// successful-ok, repeats the request's id and copies both attributes; if either is missing, it is
// client-error-bad-request with the local defaults.
IPPResponsePtr IPPResponse::responseForRequest(IPPRequest &request) {
    const IPPAttribute *charset = request.attributeForKey(u"attributes-charset");
    const IPPAttribute *language = request.attributeForKey(u"attributes-natural-language");
    IPPResponsePtr r;
    if (charset && language) {
        // Starts from the default constructor because the one taking a status would already have
        // added an operation group with the local charset and language, leaving two such groups.
        r = std::make_shared<IPPResponse>();
        r->setTag(IPPStatusCode::SuccessfulOk);
        r->setRequestId(request.requestId());
        IPPAttributeGroupPtr op = IPPAttributeGroup::operationGroup();
        op->addAttribute(*charset);
        op->addAttribute(*language);
        r->addGroup(op);
    } else {
        r = std::make_shared<IPPResponse>(IPPStatusCode::ClientErrorBadRequest);
    }
    // Both branches have added an operation group by now, so every reply carries a
    // "status-message", with empty text to begin with.
    r->operationGroup()->addAttribute(
        IPPAttribute(IPPValue::textWithoutLanguage(QString()), std::string("status-message")));
    return r;
}

Result<IPPResponsePtr> IPPResponse::fromStream(QIODevice *stream) {
    auto r = std::make_shared<IPPResponse>();
    // Decodes into a fresh object that is dropped on failure, so the caller gets the error and
    // never a half-filled response.
    const Status s = r->decodeFromStream(stream);
    if (!s)
        return s.error();
    return r;
}

Result<IPPResponsePtr> IPPResponse::fromData(QByteArrayView bytes) {
    auto r = std::make_shared<IPPResponse>();
    const Status s = r->decodeFromData(bytes);
    if (!s)
        return s.error();
    return r;
}

QString IPPResponse::statusDescriptionForStatusCode(int statusCode) {
    return ippStatusToNameSpec().value(statusCode, QStringLiteral("Unknown"));
}

bool IPPResponse::successfulOk() const {
    return statusNameBeginsWith(statusCode(), QLatin1String("successful-ok"));
}
bool IPPResponse::clientError() const {
    return statusNameBeginsWith(statusCode(), QLatin1String("client-error"));
}
bool IPPResponse::serverError() const {
    return statusNameBeginsWith(statusCode(), QLatin1String("server-error"));
}

// Compares exact codes, so other server errors, such as server-error-not-accepting-jobs, do not
// allow sending again.
bool IPPResponse::allowsRequestResubmission() const {
    const int s = statusCode();
    return s == IPPStatusCode::ServerErrorServiceUnavailable ||
           s == IPPStatusCode::ServerErrorTemporaryError || s == IPPStatusCode::ServerErrorBusy;
}

Error IPPResponse::errorForStatusCode(int statusCode) {
    return Error::make(ErrorDomain, statusCode, statusDescriptionForStatusCode(statusCode));
}

// Starts from the plain error for the code and adds the names of the attributes the device listed
// as unsupported, sorted by the tag of their value. With "sides" tagged Unsupported and "media"
// tagged Unknown, UnsupportedAttributeNamesKey holds "sides" and UnknownAttributeValuesKey holds
// "media". An error is built for a successful status too, so test successfulOk() first.
Error IPPResponse::status() const {
    Error e = errorForStatusCode(statusCode());
    const std::pair<int, const QString *> kinds[] = {
        {IPPTag::Unsupported, &UnsupportedAttributeNamesKey},
        {IPPTag::Unknown, &UnknownAttributeValuesKey},
        {IPPTag::NoValue, &NoValueAttributesKey},
        {IPPTag::NotSettable, &NotSettableAttributesKey},
        {IPPTag::AdminDefine, &AdminDefineAttributesKey},
    };
    for (const auto &[tag, key] : kinds) {
        QStringList names;
        // An attribute in this group whose value has none of the five tags is listed under no key.
        for (const auto &g : groups_)
            if (g->name() == QLatin1String("unsupported-attributes-tag"))
                for (const IPPAttribute &a : g->attributes())
                    if (a.value() && a.value()->tag() == tag)
                        names << a.name();
        // A key is present only if it has at least one name, so readers must expect it to be
        // missing.
        if (!names.isEmpty())
            e.userInfo.insert(*key, names);
    }
    return e;
}

std::optional<QVariantMap> IPPResponse::printerAttributes() const {
    const auto printers = printerGroups();
    if (printers.empty())
        return std::nullopt;
    return printers.front()->namedValues();
}

QVariant IPPResponse::jobStateReason() const {
    const QVariantList reasons = jobStateReasons();
    return reasons.isEmpty() ? QVariant() : reasons.first();
}

// Reads seconds since 1970 as UTC: 86400 becomes 1970-01-02 00:00. An absent attribute is not
// nullopt but second 0, 1970-01-01 00:00, so callers must tell that apart themselves.
std::optional<QDateTime> IPPResponse::date(QStringView key) const {
    const QVariant v = attributeValueForKey(key);
    if (v.isNull() && v.isValid())
        return std::nullopt; // an out-of-band value
    return QDateTime::fromSecsSinceEpoch(v.isValid() ? v.toLongLong() : 0, Qt::UTC);
}

bool IPPResponse::typeBit(quint32 bit) const {
    return (attributeValueForKey(u"printer-type").toUInt() & bit) != 0;
}

// Searches by value alone: the attribute's name plays no part, so the first group with any equal
// value wins, and all its attributes are returned as a copy. Callers narrow the search by the kind
// of group they pass in.
std::optional<std::vector<IPPAttribute>>
IPPResponse::attributesForGroup(const std::vector<IPPAttributeGroupPtr> &groups, const QVariant &value) {
    for (const auto &g : groups)
        for (const IPPAttribute &a : g->attributes()) {
            const QVariant v = a.value() ? a.value()->objectValue() : QVariant();
            // An attribute with several values arrives as a list and matches if one element equals
            // the value.
            const bool found =
                v.typeId() == QMetaType::QVariantList ? v.toList().contains(value) : v == value;
            if (found)
                return g->attributes();
        }
    return std::nullopt;
}

std::optional<std::vector<IPPAttribute>> IPPResponse::printQueueAttributes(const QVariant &object) const {
    return attributesForGroup(printerGroups(), object);
}
std::optional<std::vector<IPPAttribute>>
IPPResponse::deviceAttributesForQueueName(const QString &name) const {
    return attributesForGroup(printerGroups(), name);
}
std::optional<std::vector<IPPAttribute>> IPPResponse::subscriptionAttributesForId(const QVariant &id) const {
    return attributesForGroup(subscriptionGroups(), id);
}
std::optional<std::vector<IPPAttribute>>
IPPResponse::jobSubscriptionAttributesForId(const QVariant &id) const {
    return attributesForGroup(subscriptionGroups(), id);
}
std::optional<std::vector<IPPAttribute>> IPPResponse::jobAttributesForJobURI(const QVariant &uri) const {
    return attributesForGroup(jobGroups(), uri);
}

// Finds the printer group holding the name, then reads the URI from that same group, so it belongs
// to the right queue. The result is an invalid QVariant if no group matches or the group has no
// such attribute.
QVariant IPPResponse::printQueueURIForQueueName(const QString &name) const {
    const auto attributes = deviceAttributesForQueueName(name);
    if (!attributes)
        return {};
    for (const IPPAttribute &a : *attributes)
        if (a.nameBytes() == "printer-uri-supported")
            return a.value() ? a.value()->objectValue() : QVariant();
    return {};
}

// Keeps the order of the response and skips groups without a usable name. A missing "printer-type"
// counts as 0, so that queue passes the local test and none of the others.
QStringList IPPResponse::queuesMatching(const std::function<bool(quint32)> &test) const {
    QStringList names;
    for (const auto &g : printerGroups()) {
        const QVariant name = g->attributeValueForKey(u"printer-name");
        if (!name.isValid() || name.isNull())
            continue;
        if (test(g->attributeValueForKey(u"printer-type").toUInt()))
            names << name.toString();
    }
    return names;
}

QStringList IPPResponse::localPrintQueues() const {
    // Local means that neither bit is set, and remotePrintQueues() is the exact opposite, so a
    // named queue is in one of the two lists. Type 0x8 masks to 0 and is local; 0x1000A masks to
    // 0x10002 and is remote. isPrintQueueRemote() tests 0x2 alone.
    return queuesMatching([](quint32 t) { return (t & (0x2 | 0x10000)) == 0; });
}
QStringList IPPResponse::remotePrintQueues() const {
    return queuesMatching([](quint32 t) { return (t & (0x2 | 0x10000)) != 0; });
}
QStringList IPPResponse::colorPrintQueues() const {
    // Not exclusive with grayscale: a queue of type 0xC has both bits and appears in both lists.
    return queuesMatching([](quint32 t) { return (t & 0x8) != 0; });
}
QStringList IPPResponse::grayscalePrintQueues() const {
    return queuesMatching([](quint32 t) { return (t & 0x4) != 0; });
}
QStringList IPPResponse::requiringAuthenticationPrintQueues() const {
    return queuesMatching([](quint32 t) { return (t & 0x400000) != 0; });
}
std::optional<QString> IPPResponse::defaultPrintQueue() const {
    // If several queues carry the bit, the first in the response is taken.
    const QStringList names = queuesMatching([](quint32 t) { return (t & 0x20000) != 0; });
    return names.isEmpty() ? std::nullopt : std::optional<QString>(names.first());
}

QString IPPResponse::description() const {
    QStringList parts;
    for (const auto &g : groups_)
        parts << g->description();
    // Both texts go into one arg() call, which replaces the markers in a single pass, so a "%1"
    // inside a group's text stays as it is.
    return QStringLiteral("%1 = (%2)").arg(statusDescription(), parts.join(QStringLiteral(", ")));
}

} // namespace pravon
