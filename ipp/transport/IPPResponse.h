// The IPP message that answers a request, as the connection handler decodes it from an HTTP
// response body (or as built locally). Names its status, turns a non-successful status into an
// error value of "IPPErrorDomain", and offers typed readers of the printer, queue, job and
// subscription attributes of the IPP and CUPS operations. Not locked: one thread at a time.
#pragma once

#include "ipp/IPPMessage.h"
#include "ipp/IPPStatusCode.h"

#include <QDateTime>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <memory>
#include <optional>

class QIODevice;

namespace pravon {

class IPPRequest;
class IPPResponse;
using IPPResponsePtr = std::shared_ptr<IPPResponse>;

class IPPResponse : public IPPMessage {
public:
    // User-information keys of the status error.
    static inline const QString UnsupportedAttributeNamesKey =
        QStringLiteral("IPPErrorUnsupportedAttributeNames");
    static inline const QString UnknownAttributeValuesKey = QStringLiteral("IPPErrorUnknownAttributeValues");
    static inline const QString NoValueAttributesKey = QStringLiteral("IPPErrorNoValueAttributes");
    static inline const QString NotSettableAttributesKey = QStringLiteral("IPPErrorNotSettableAttributes");
    static inline const QString AdminDefineAttributesKey = QStringLiteral("IPPErrorAdminDefineAttributes");

    IPPResponse() = default;
    // A response built locally: the status, request id 1, an operation group with
    // "attributes-charset" "utf-8" and the locale's "attributes-natural-language".
    explicit IPPResponse(int statusCode);
    static IPPResponsePtr responseWithStatusCode(int statusCode,
                                                 const std::optional<QString> &message = std::nullopt);
    static IPPResponsePtr responseForRequest(IPPRequest &request);
    // Decodes a response from the device (the bytes after it stay unread); an error of
    // "IPPErrorDomain" when no response can be read.
    static Result<IPPResponsePtr> fromStream(QIODevice *stream);
    static Result<IPPResponsePtr> fromData(QByteArrayView bytes);

    int statusCode() const { return tag(); }
    static QString statusDescriptionForStatusCode(int statusCode);
    QString statusDescription() const { return statusDescriptionForStatusCode(statusCode()); }
    bool successfulOk() const;
    bool clientError() const;
    bool serverError() const;
    // An error of "IPPErrorDomain" with the status as code (see the keys above).
    Error status() const;
    // The error for a status code alone: its name as description.
    static Error errorForStatusCode(int statusCode);
    bool allowsRequestResubmission() const;

    QVariant statusMessage() const { return attributeValueForKey(u"status-message"); }
    QVariant attributesCharset() const { return attributeValueForKey(u"attributes-charset"); }
    QVariant attributesLanguage() const { return attributeValueForKey(u"attributes-natural-language"); }

    // Printer and queue.
    std::optional<QVariantMap> printerAttributes() const;
    QVariant printerState() const { return attributeValueForKey(u"printer-state"); }
    QVariant printerStateMessage() const { return attributeValueForKey(u"printer-state-message"); }
    QVariantList printerStateReasons() const { return list(u"printer-state-reasons"); }
    bool isAcceptingJobs() const { return attributeValueForKey(u"printer-is-accepting-jobs").toBool(); }
    QVariant printerURI() const { return attributeValueForKey(u"printer-uri"); }
    QVariantList availablePrintQueues() const { return attributeValuesForKey(u"printer-name"); }
    QVariantList availableDevices() const { return attributeValuesForKey(u"device-info"); }
    QVariantList availableJobURIs() const { return attributeValuesForKey(u"job-uri"); }

    // Jobs.
    QVariant jobURI() const { return attributeValueForKey(u"job-uri"); }
    QVariant jobPrinterURI() const { return attributeValueForKey(u"job-printer-uri"); }
    QVariant jobMoreInfoURI() const { return attributeValueForKey(u"job-more-info"); }
    QVariant jobId() const { return attributeValueForKey(u"job-id"); }
    QVariant jobUUID() const { return attributeValueForKey(u"job-uuid"); }
    QVariant jobName() const { return attributeValueForKey(u"job-name"); }
    QVariant jobState() const { return attributeValueForKey(u"job-state"); }
    QVariant jobPriority() const { return attributeValueForKey(u"job-priority"); }
    QVariantList jobStateReasons() const { return list(u"job-state-reasons"); }
    QVariant jobStateReason() const;
    QVariant jobPrinterStateMessage() const { return attributeValueForKey(u"job-printer-state-message"); }
    QVariant jobCompletedMediaSheetsCount() const {
        return attributeValueForKey(u"job-media-sheets-completed");
    }
    QVariant jobMediaProgress() const { return attributeValueForKey(u"job-media-progress"); }
    QVariant jobOriginatingUserName() const { return attributeValueForKey(u"job-originating-user-name"); }
    QVariant jobOriginatingHostName() const { return attributeValueForKey(u"job-originating-host-name"); }
    std::optional<QDateTime> jobTimeCreation() const { return date(u"time-at-creation"); }
    std::optional<QDateTime> jobTimeProcessing() const { return date(u"time-at-processing"); }
    std::optional<QDateTime> jobTimeCompleted() const { return date(u"time-at-completed"); }

    // Subscriptions and notifications.
    QVariant subscriptionId() const { return attributeValueForKey(u"notify-subscription-id"); }
    QVariant jobSubscriptionId() const { return subscriptionId(); }
    QVariant notifySubscriptionId() const { return subscriptionId(); }
    QVariantList availableSubscriptions() const { return attributeValuesForKey(u"notify-subscription-id"); }
    QVariantList jobAvailableSubscriptions() const { return availableSubscriptions(); }
    QVariantList notifyEvents() const { return list(u"notify-events"); }
    QVariantList notifyAttributes() const { return list(u"notify-attributes"); }
    QVariant notifyJobId() const { return attributeValueForKey(u"notify-job-id"); }
    QVariant notifyPrinterURI() const { return attributeValueForKey(u"notify-printer-uri"); }
    QVariant notifyRecipientURI() const { return attributeValueForKey(u"notify-recipient-uri"); }
    QVariant notifySubscriberName() const { return attributeValueForKey(u"notify-subscriber-user-name"); }
    QVariant notifyLeaseDuration() const { return attributeValueForKey(u"notify-lease-duration"); }
    QVariant notifyLeaseExpirationDate() const {
        return attributeValueForKey(u"notify-lease-expiration-time");
    }
    quint32 notifyTimeInterval() const { return attributeValueForKey(u"notify-time-interval").toUInt(); }
    double notifyGetInternal() const { return attributeValueForKey(u"notify-get-interval").toDouble(); }

    // The attributes of the first printer (subscription, job) group holding the object among its
    // object values; nullopt when none does.
    std::optional<std::vector<IPPAttribute>> printQueueAttributes(const QVariant &object) const;
    std::optional<std::vector<IPPAttribute>> deviceAttributesForQueueName(const QString &name) const;
    std::optional<std::vector<IPPAttribute>> subscriptionAttributesForId(const QVariant &id) const;
    std::optional<std::vector<IPPAttribute>> jobSubscriptionAttributesForId(const QVariant &id) const;
    std::optional<std::vector<IPPAttribute>> jobAttributesForJobURI(const QVariant &uri) const;
    QVariant printQueueURIForQueueName(const QString &name) const;

    // Tests of the first "printer-type" (0 when absent).
    bool isPrintQueueRemote() const { return typeBit(0x2); }
    bool isPrintQueueLocal() const { return !isPrintQueueRemote(); }
    bool isPrintQueueGrayscale() const { return typeBit(0x4); }
    bool isPrintQueueColor() const { return typeBit(0x8); }
    bool canPrintQueueDuplex() const { return typeBit(0x10); }
    bool canPrintQueueStaple() const { return typeBit(0x20); }
    bool canPrintQueueCollate() const { return typeBit(0x80); }
    bool canPrintQueuePunch() const { return typeBit(0x40); }
    bool canPrintQueueCover() const { return typeBit(0x100); }
    bool canPrintQueueBind() const { return typeBit(0x200); }
    bool canPrintQueueSort() const { return typeBit(0x400); }
    bool isPrintQueueDefault() const { return typeBit(0x20000); }
    bool isPrintQueueNotShared() const { return typeBit(0x200000); }
    bool isPrintQueueRequiringAuthentication() const { return typeBit(0x400000); }

    // Queue names of a CUPS-Get-Printers response, each group classed by its own "printer-type".
    QStringList localPrintQueues() const;
    QStringList remotePrintQueues() const;
    QStringList colorPrintQueues() const;
    QStringList grayscalePrintQueues() const;
    QStringList requiringAuthenticationPrintQueues() const;
    std::optional<QString> defaultPrintQueue() const;

    // "%@ = %@" with the status name and the groups.
    QString description() const;

private:
    QVariantList list(QStringView key) const {
        return attributeValuesArrayForKey(key).value_or(QVariantList{});
    }
    std::optional<QDateTime> date(QStringView key) const;
    bool typeBit(quint32 bit) const;
    QStringList queuesMatching(const std::function<bool(quint32)> &test) const;
    static std::optional<std::vector<IPPAttribute>>
    attributesForGroup(const std::vector<IPPAttributeGroupPtr> &groups, const QVariant &value);
};

} // namespace pravon
