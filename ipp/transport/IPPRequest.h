// The IPP request the program sends: to the local print server (list queues, list and fetch PPDs,
// add, change or delete a queue) and to printers (their attributes). It knows its operation by id
// and name, installs the attributes every request must carry before its groups are first read,
// offers typed factories and setters for the IPP and CUPS operations, and sends itself through a
// connection handler, whose outcome it passes to its completion handler or its delegate.
//
// Threads: built, sent and answered on one thread; the outcome comes on the delegate queue when
// one is set, else on the given run loop, else on the run loop of the sending thread. Owns its
// groups and, from sending until cancel, its connection handler; the handler keeps the request
// alive while an exchange runs.
#pragma once

#include "ipp/IPPMessage.h"
#include "ipp/IPPMessageStream.h"
#include "ipp/IPPOperation.h"
#include "ipp/transport/IIPPConnectionHandler.h"
#include "ipp/transport/IPPRequestDelegate.h"
#include "platform/foundation/Duration.h"

#include <QDateTime>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class IPPRequest;
using IPPRequestPtr = std::shared_ptr<IPPRequest>;

class IPPRequest : public IPPMessage,
                   public IIPPConnectionHandlerDelegate,
                   public std::enable_shared_from_this<IPPRequest> {
public:
    using CompletionHandler =
        std::function<void(IPPRequest &, const std::shared_ptr<IPPResponse> &, const std::optional<Error> &)>;

    static constexpr Seconds kDefaultTimeoutInterval{60.0};

    // A request of the operation, request id 1, no groups; charset and language are installed,
    // no requesting-user-name.
    static IPPRequestPtr requestWithId(int operationId);
    // Null unless the URL conforms to the "uri" syntax; adds "printer-uri" ("job-uri") and asks
    // for "requesting-user-name".
    static IPPRequestPtr requestWithIdPrinterURI(int operationId, const QUrl &printerURI);
    static IPPRequestPtr requestWithIdJobURI(int operationId, const QUrl &jobURI);

    explicit IPPRequest(int operationId);
    ~IPPRequest() override;

    // Whether the URL is acceptable as a "uri" value: valid and under 1024 characters.
    static bool isConformingURI(const QUrl &url);

    // Operation names.
    static QString operationName(int operationId);
    QString operationCodename() const { return operationName(operationId()); }
    int operationId() const { return tag(); }

    // Groups as the coder and lookups see them (mandatory attributes installed first).
    const std::vector<IPPAttributeGroupPtr> &groups();
    std::vector<const IPPAttributeGroup *> sortedGroupsForIPPCoding() const override;
    QByteArray dataRepresentation();
    std::vector<const IPPAttribute *> attributesForKey(QStringView key);
    const IPPAttribute *attributeForKey(QStringView key);
    QVariant attributeValueForKey(QStringView key);
    std::optional<QVariantList> attributeValuesArrayForKey(QStringView key);

    // The cached groups, each made and appended on first use.
    IPPAttributeGroupPtr cachedOperationGroup();
    IPPAttributeGroupPtr cachedSubscriptionGroup();
    IPPAttributeGroupPtr cachedJobGroup();

    bool shouldSetupCharsetAndLanguage() const { return shouldSetupCharsetAndLanguage_; }
    void setShouldSetupCharsetAndLanguage(bool on) { shouldSetupCharsetAndLanguage_ = on; }
    bool shouldSetupUserName() const { return shouldSetupUserName_; }
    void setShouldSetupUserName(bool on) { shouldSetupUserName_ = on; }
    bool isMandatoryAttributesInstalled() const { return mandatoryAttributesInstalled_; }
    void setupMandatoryAttributes();

    // Adding attributes (nothing is replaced; every add appends).
    void addOperationAttribute(const IPPAttribute &attribute);
    void addSubscriptionAttribute(const IPPAttribute &attribute);
    void addJobAttribute(const IPPAttribute &attribute);
    void addOperationValue(const IPPValuePtr &value, const QString &name);
    void addSubscriptionValue(const IPPValuePtr &value, const QString &name);
    void addJobTemplateValue(const IPPValuePtr &value, const QString &name);
    void addNamedValues(const std::vector<std::pair<QString, IPPValuePtr>> &namedValues,
                        const QString &groupName);
    // Throws std::invalid_argument("Invalid parameter") for an empty list.
    void setRequestedAttributes(const QStringList &names);

    // Typed setters. Those taking an optional add nothing for nullopt; the URL setters throw
    // std::invalid_argument("Invalid parameter") for an invalid URL.
    void setPrinterURI(const QUrl &url);
    void setJobURI(const QUrl &url);
    void setDeviceURI(const std::optional<QUrl> &url);
    void setPrinterIsAcceptingJobs(bool accepting);
    void setPrinterIsShared(bool shared);
    void setPrinterInfo(const std::optional<QString> &info);
    void setPrinterLocation(const std::optional<QString> &location);
    void setPrinterState(const std::optional<int> &state);
    void setPrinterStateMessage(const std::optional<QString> &message);
    void setAllowedUserNames(const std::optional<QStringList> &names);
    void setDeniedUserNames(const std::optional<QStringList> &names);
    void setSubscriptionId(const std::optional<int> &subscriptionId);
    void setNotifyEvents(const std::optional<QStringList> &events);
    void setNotifyUserData(const std::optional<QByteArray> &data);
    void setIPPGetDeliverySchema();
    void setPushDeliverySchemaWithRecipient(const QUrl &recipient);
    void setNotifyLeaseDuration(double seconds);
    void setNotifyLeaseExpirationDate(const QDateTime &date);
    void setNotifyAttributes(const std::optional<QStringList> &names);

    // Getters: the first attribute of the name in the whole request.
    QUrl printerURI();
    QUrl jobURI();
    QVariant jobId();
    QUrl deviceURI();
    bool printerIsAcceptingJobs();
    QString printerInfo();
    QString printerLocation();
    QVariant printerState();
    QString printerStateMessage();
    QVariant allowedUserNames();
    QVariant deniedUserNames();
    QVariant subscriptionId();
    QVariant notifyUserData();
    QVariantList notifyAttributes();
    QVariantList notifyEvents();
    double notifyLeaseDuration();
    QDateTime notifyLeaseExpirationDate();

    // Typed factories; those with a URI give null for a URL that does not conform.
    static IPPRequestPtr printerAttributesRequest(const QUrl &printerURI);
    static IPPRequestPtr printerJobsRequest(const QUrl &printerURI);
    static IPPRequestPtr printerCreateSubscriptionRequest(const QUrl &printerURI, const QStringList &events);
    static IPPRequestPtr printerAvailableSubscriptionsRequest(const QUrl &printerURI);
    static IPPRequestPtr printerPauseRequest(const QUrl &printerURI);
    static IPPRequestPtr printerResumeRequest(const QUrl &printerURI);
    static IPPRequestPtr printerPurgeJobsRequest(const QUrl &printerURI);
    static IPPRequestPtr printerAddModifyQueueRequest(const QUrl &printerURI);
    static IPPRequestPtr printerRemoveQueueRequest(const QUrl &printerURI);
    static IPPRequestPtr printerSetDefaultRequest(const QUrl &printerURI);
    static IPPRequestPtr jobAttributesRequest(const QUrl &jobURI);
    static IPPRequestPtr jobAttributesRequest(const QUrl &printerURI, int jobId);
    static IPPRequestPtr jobCreateRequest(const QUrl &printerURI);
    static IPPRequestPtr jobPrintRequest(const QUrl &printerURI);
    static IPPRequestPtr validateJobRequest(const QUrl &printerURI);
    static IPPRequestPtr jobCancelRequest(const QUrl &jobURI);
    static IPPRequestPtr jobHoldRequest(const QUrl &jobURI);
    static IPPRequestPtr jobReleaseRequest(const QUrl &jobURI);
    static IPPRequestPtr jobRestartRequest(const QUrl &jobURI);
    static IPPRequestPtr jobMoveRequest(const QUrl &jobURI, const QUrl &destination);
    static IPPRequestPtr jobAvailableSubscriptionsRequest(const QUrl &jobURI);
    static IPPRequestPtr jobCreateSubscriptionRequest(IPPMessage &job, const QUrl &target,
                                                      const QStringList &events);
    static IPPRequestPtr subscriptionOperation(int operationId, int subscriptionId, const QUrl &target);
    static IPPRequestPtr subscriptionAttributesRequest(int subscriptionId, const QUrl &target);
    static IPPRequestPtr subscriptionReNewRequest(int subscriptionId, const QUrl &target);
    static IPPRequestPtr subscriptionCancelRequest(int subscriptionId, const QUrl &target);
    static IPPRequestPtr subscriptionGetNotificationsRequest(int subscriptionId, const QUrl &target);
    static IPPRequestPtr serverAvailablePrintersRequest();
    static IPPRequestPtr serverAvailableDevicesRequest();
    static IPPRequestPtr serverAvailableSubcsriptionsRequest();
    static IPPRequestPtr serverCreateSubscriptionRequest(const QStringList &events);
    static IPPRequestPtr serverAvailableJobsRequest();
    static IPPRequestPtr serverDefaultPrintQueueRequest();
    static IPPRequestPtr serverAvailablePrintersFilteringByType(quint32 mask);
    static IPPRequestPtr serverAvailableLocalPrintersRequest();
    static IPPRequestPtr serverAvailableRemotePrintersRequest();
    static IPPRequestPtr serverAvailableColorPrintersRequest();
    static IPPRequestPtr serverAvailableGrayscalePrintersRequest();
    static IPPRequestPtr serverAvailableNotSharedPrintersRequest();
    static IPPRequestPtr serverAvailablePrintersRequringAuthenticationRequest();

    // What the sender needs.
    IPPRequestDelegate *delegate() const { return delegate_; }
    // Not retained; the holder clears it before it goes away.
    void setDelegate(IPPRequestDelegate *delegate) { delegate_ = delegate; }
    const CompletionHandler &completionHandler() const { return completionHandler_; }
    void setCompletionHandler(CompletionHandler handler) { completionHandler_ = std::move(handler); }
    std::shared_ptr<RunLoop> runLoop() const { return runLoop_; }
    void setRunLoop(const std::shared_ptr<RunLoop> &runLoop) { runLoop_ = runLoop; }
    QString runLoopMode() const { return runLoopMode_; }
    void setRunLoopMode(const QString &mode) { runLoopMode_ = mode; }
    std::shared_ptr<OperationQueue> delegateQueue() const { return delegateQueue_; }
    void setDelegateQueue(const std::shared_ptr<OperationQueue> &queue) { delegateQueue_ = queue; }
    Seconds timeoutInterval() const { return timeoutInterval_; }
    void setTimeoutInterval(Seconds timeout) { timeoutInterval_ = timeout; }
    QString currentLanguage();
    void setCurrentLanguage(const QString &language) { currentLanguage_ = language; }
    QString currentUserName();
    void setCurrentUserName(const QString &name) { currentUserName_ = name; }

    // The request body when the delegate supplies document data: the encoded request followed by
    // that data; null otherwise (the encoded request goes alone).
    std::unique_ptr<IPPMessageStream> messageStream();

    // Sending (the request is its handler's delegate).
    void sendTo(const QUrl &target);
    void sendTo(const QUrl &target, CompletionHandler completionHandler);
    void cancel();
    bool isInProgress() const { return requestHandler_ != nullptr; }
    const std::shared_ptr<IIPPConnectionHandler> &requestHandler() const { return requestHandler_; }

    // IIPPConnectionHandlerDelegate
    void connectionHandlerDidReceiveResponse(const std::shared_ptr<IPPResponse> &response,
                                             const std::optional<Error> &error) override;
    std::shared_ptr<QIODevice>
    connectionHandlerDataStreamForResponse(const std::shared_ptr<IPPResponse> &response) override;
    void connectionHandlerDidReceiveDataStream(const std::shared_ptr<QIODevice> &stream,
                                               const std::shared_ptr<IPPResponse> &response) override;
    void connectionHandlerDidReceiveAuthenticationChallenge(
        const std::shared_ptr<IPPAuthenticationChallenge> &challenge) override;

    // "%@ = %@" with the operation name and the groups.
    QString description();
    // A copy with the same header and groups (the cached groups re-found); no delegate, handler
    // or flags.
    IPPRequestPtr copyRequest() const;

private:
    IPPAttributeGroupPtr cachedGroup(IPPAttributeGroupPtr &cache, int tag);
    static IPPRequestPtr withURI(int operationId, const QUrl &uri, const char *attribute);

    IPPAttributeGroupPtr cachedOperationGroup_;
    IPPAttributeGroupPtr cachedSubscriptionGroup_;
    IPPAttributeGroupPtr cachedJobGroup_;
    bool shouldSetupCharsetAndLanguage_ = true;
    bool shouldSetupUserName_ = false;
    bool mandatoryAttributesInstalled_ = false;

    IPPRequestDelegate *delegate_ = nullptr;
    CompletionHandler completionHandler_;
    std::shared_ptr<RunLoop> runLoop_;
    QString runLoopMode_;
    std::shared_ptr<OperationQueue> delegateQueue_;
    Seconds timeoutInterval_ = kDefaultTimeoutInterval;
    QString currentLanguage_;
    QString currentUserName_;
    std::shared_ptr<IIPPConnectionHandler> requestHandler_;
};

} // namespace pravon
