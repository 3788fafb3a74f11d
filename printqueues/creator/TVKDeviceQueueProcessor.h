// The one entry point through which the rest of the program gets a print queue made for a device
// on the local print server. Given the device, the queue type, optional scanner information and
// the names of existing queues that the new queue replaces, it asks for administrator credentials
// up front when the sessions will need them (once, for a user who is no administrator), has a
// device queue creator gather what the queue needs, creates the target queue, then removes the
// queues it replaces and, after a good driverless (AirPrint) queue of a device that faxes, creates
// a fax queue. It reports progress, demands for credentials and one final outcome to its
// delegate.
//
// The device is never left without a working queue: the new queue is made before any old one is
// removed, and a failed creation removes nothing. Where the new queue takes the name of a queue
// it replaces (a typed address names its queue by the address), that queue's name, device URI
// and PPD are read first (the work fails, changing nothing, when they cannot be read) and the
// queue is made again with them when the creation fails. A queue the new one replaced by name is
// not removed afterwards. When a removal fails after the new queue was made, the report says
// which old queues are left (queuesLeft(), listed afresh from the print server).
//
// A removal refused with HTTP 403, or a creation refused with IPP status 1025 (forbidden), is
// started again, at most MaxForbiddenRestarts times each; then the work ends with the error.
//
// Errors ("com.qz.tarvik.DeviceQueueProcessor"; the underlying error where given): 1 no usable
// PPD, 2 the PPD's auto-setup tool failed, 3 the creator failed otherwise, 4 the queue that the
// new one replaces by name could not be read (nothing was changed), 6 no device, 7 the creator
// failed with an error of another domain, 8 the new queue was made but old queues are left
// (queuesLeft()). After codes 1, 2, 3, 4, 6 and 7 every queue it was to remove is still there
// (queuesLeft()).
//
// Credentials given to it (and those the server accepted) stay in its memory while it lives; its
// owner releases it when the work ends.
//
// Threads: the main thread; the old queues are read from the print system on a worker, and the
// answer comes back on the main thread (dropped when the processor was stopped). Owned by a
// std::shared_ptr; releasing it stops it. Owns the creator, the removal session and the session
// that puts a replaced queue back (one at a time); the delegate is not retained.
#pragma once

#include "discovery/printer/TVKPrinterTypes.h"
#include "platform/print/IPrintSystemBackend.h"
#include "printqueues/creator/TVKDeviceQueueCreatorDelegate.h"
#include "printqueues/creator/TVKDeviceQueueProcessorDelegate.h"
#include "printqueues/failure/TVKPrintQueueFailure.h"
#include "printqueues/sessions/TVKDeviceQueueCreationSessionDelegate.h"
#include "printqueues/sessions/TVKPrintQueueRemovalSessionDelegate.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class ITVKPrinter;
class TVKDeviceQueueCreator;
class TVKICDeviceInfo;
class TVKDeviceQueueCreationSession;
class TVKPrintQueueRemovalSession;

class TVKDeviceQueueProcessor : public std::enable_shared_from_this<TVKDeviceQueueProcessor>,
                                public TVKPrintQueueRemovalSessionDelegate,
                                public TVKDeviceQueueCreationSessionDelegate,
                                public TVKDeviceQueueCreatorDelegate {
public:
    static inline const QString ErrorDomain = QStringLiteral("com.qz.tarvik.DeviceQueueProcessor");
    enum ErrorCode {
        NoUsablePPD = 1,
        AutoSetupToolFailed = 2,
        QueueCreationFailed = 3,
        QueueRemovalFailed = 4,
        NoDevice = 6,
        UnknownCreatorError = 7,
        OldQueuesLeft = 8,
    };
    // Progress bits; 0 is idle, finished or failed.
    enum ProgressState : std::int64_t {
        RemovingQueues = 2,
        CreatingTargetQueue = 4,
        CreatingFaxQueue = 8,
        PreparingQueueData = 16,
        ObtainingPPD = 32,
        ResolvingScanner = 64,
        RequestingPrintServer = 128,
    };
    // How often a forbidden removal or creation is started again before the work fails.
    static constexpr int MaxForbiddenRestarts = 3;

    // Makers of the workers (tests give creators with their own seams, or scripted sessions).
    using CreatorFactory = std::function<std::shared_ptr<TVKDeviceQueueCreator>(
        const std::shared_ptr<ITVKPrinter> &device, const std::shared_ptr<TVKICDeviceInfo> &scannerInfo,
        TVKQueueType queueType)>;
    using RemovalSessionFactory =
        std::function<std::shared_ptr<TVKPrintQueueRemovalSession>(const QStringList &printQueues)>;
    // Makes the session that puts a replaced queue back (tests script it).
    using RestoreSessionFactory = std::function<std::shared_ptr<TVKDeviceQueueCreationSession>(
        const QString &queueName, const QUrl &IPPPrinterURI, const QString &deviceURI,
        const QByteArray &PPDData)>;

    TVKDeviceQueueProcessor(std::shared_ptr<ITVKPrinter> device, TVKQueueType queueType,
                            std::shared_ptr<TVKICDeviceInfo> scannerInfo,
                            QStringList queuesForRemovingBeforeTargetQueueCreation);
    ~TVKDeviceQueueProcessor() override;
    TVKDeviceQueueProcessor(const TVKDeviceQueueProcessor &) = delete;
    TVKDeviceQueueProcessor &operator=(const TVKDeviceQueueProcessor &) = delete;

    void start();
    // Ends any phase without a report.
    void stop();
    // The answer to a demand for credentials.
    void continueWithUsername(const QString &username, const QString &password);

    TVKDeviceQueueProcessorDelegate *delegate() const { return delegate_; }
    void setDelegate(TVKDeviceQueueProcessorDelegate *delegate) { delegate_ = delegate; }
    std::int64_t progressState() const { return progressState_; }
    TVKQueueType queueType() const { return queueType_; }
    const std::optional<bool> &scanIsSupported() const { return scanIsSupported_; }
    // Set before start(): YES sets scanning up with the queue even when the device does not
    // report scanning; none leaves it to the device.
    void setScanIsSupported(std::optional<bool> scanIsSupported) { scanIsSupported_ = scanIsSupported; }
    const std::shared_ptr<ITVKPrinter> &device() const { return device_; }
    const std::shared_ptr<TVKICDeviceInfo> &scannerInfo() const { return scannerInfo_; }
    const QStringList &queuesForRemoving() const { return queuesForRemoving_; }
    // After the final report: the queues it was to remove that are still there (all of them
    // after a failed creation; those a failed removal left, after code 8); empty after success.
    const QStringList &queuesLeft() const { return queuesLeft_; }
    // The print server's name of the queue it made; empty until the target queue exists.
    const QString &createdQueueName() const { return createdQueueName_; }
    // Whether the old queues were replaced: the target queue exists and nothing is left.
    bool switchHappened() const { return !createdQueueName_.isEmpty() && queuesLeft_.isEmpty(); }
    bool isInitialUserDataObtained() const { return initialUserDataObtained_; }
    const std::shared_ptr<TVKDeviceQueueCreator> &deviceQueueCreator() const { return deviceQueueCreator_; }
    const std::shared_ptr<TVKPrintQueueRemovalSession> &queueRemovalSession() const {
        return queueRemovalSession_;
    }

    void setCreatorFactory(CreatorFactory factory) { creatorFactory_ = std::move(factory); }
    void setRemovalSessionFactory(RemovalSessionFactory factory) {
        removalSessionFactory_ = std::move(factory);
    }
    void setRestoreSessionFactory(RestoreSessionFactory factory) {
        restoreSessionFactory_ = std::move(factory);
    }
    // The print system the old queues are read from (null: the shared one, TVKPrintSystem).
    void setPrintSystem(std::shared_ptr<IPrintSystemBackend> backend) { printSystem_ = std::move(backend); }

    // The processor's progress value for a creator's state.
    static std::int64_t progressStateForCreatorState(std::int64_t creatorState,
                                                     TVKQueueType creatorQueueType);
    // The processor's error for a creator's failure (codes 1, 2, 3 or 7, the creator's error
    // underneath).
    static Error errorForCreatorError(const Error &creatorError);
    // What a failure of this processor (its final report's error) was, as its owner tells it:
    // no usable PPD is no driver; a removal, a failed listing of the existing queues, a print
    // server that failed while the PPD was fetched or a failed creation session is the print
    // server's (unreachable, refused, forbidden or not authorized, by the cause); the PPD or the
    // scanner data not had from the device, or no device, is the device's. None for an error of another domain.
    static std::optional<TVKPrintQueueFailure> failureForError(const Error &processorError);

    // TVKPrintQueueRemovalSessionDelegate
    void sessionDidFinishWithError(TVKPrintQueueRemovalSession &session,
                                   const std::optional<Error> &error) override;
    void sessionDidReceiveAuthenticationChallenge(TVKPrintQueueRemovalSession &session) override;
    // TVKDeviceQueueCreationSessionDelegate (the session that puts a replaced queue back)
    void sessionDidFinishWithError(TVKDeviceQueueCreationSession &session,
                                   const std::optional<Error> &error) override;
    void sessionDidReceiveAuthenticationChallenge(TVKDeviceQueueCreationSession &session) override;
    // TVKDeviceQueueCreatorDelegate
    void deviceQueueCreatorDidObtainRequeredInformationWithError(TVKDeviceQueueCreator &creator,
                                                                 const std::optional<Error> &error) override;
    void deviceQueueCreatorDidFinishWithError(TVKDeviceQueueCreator &creator,
                                              const std::optional<Error> &error) override;
    void deviceQueueCreatorDidReceiveAuthenticationChallenge(TVKDeviceQueueCreator &creator) override;
    void deviceQueueCreatorDidChangeProgressState(TVKDeviceQueueCreator &creator) override;

private:
    // What is kept of a queue that the new one replaces by name, to make it again.
    struct ReplacedQueue {
        QString identifier;
        QString name;
        QString deviceURI;
        QByteArray PPDData;
    };
    void prepareDeviceQueueCreator();
    // The queue of queuesForRemoving that the new queue would take the name of, if any.
    std::optional<QString> queueReplacedByName();
    // Reads the replaced queue on a worker, then creates the target queue (or fails with code 4).
    void readReplacedQueue(const QString &identifier);
    // The target queue failed: puts a replaced queue back, then reports `error`.
    void creationFailed(const Error &error);
    // The removal failed: lists the print server's queues on a worker for those left, then reports.
    void removalFailed(const Error &error);
    // The work after the target queue exists: the fax queue, or the end.
    void afterReplacement();
    std::shared_ptr<IPrintSystemBackend> printSystem() const;
    void startDeviceQueueCreator(const std::shared_ptr<TVKDeviceQueueCreator> &creator);
    void removeQueues();
    void createTargetQueue();
    void finish(const std::optional<Error> &error, const std::optional<Error> &faxQueueError = std::nullopt);
    std::optional<std::pair<QString, QString>> storedCredentials();
    void setProgressState(std::int64_t state);
    std::shared_ptr<TVKDeviceQueueCreator> makeCreator(const std::shared_ptr<TVKICDeviceInfo> &scannerInfo,
                                                       TVKQueueType queueType) const;

    bool shouldUseInitialCredentials_ = true;
    bool initialUserDataObtained_ = false;
    TVKDeviceQueueProcessorDelegate *delegate_ = nullptr;
    std::int64_t progressState_ = 0;
    TVKQueueType queueType_;
    std::optional<bool> scanIsSupported_;
    std::shared_ptr<ITVKPrinter> device_;
    QStringList queuesForRemoving_;
    std::shared_ptr<TVKICDeviceInfo> scannerInfo_;
    std::shared_ptr<TVKDeviceQueueCreator> deviceQueueCreator_;
    std::shared_ptr<TVKPrintQueueRemovalSession> queueRemovalSession_;
    QString correctUserName_;
    QString correctPassword_;
    QString lastUserName_;
    QString lastPassword_;
    QString initialUserName_;
    QString initialPassword_;
    // Restarts after a forbidden answer: of the removal, and of the current creator's creation.
    int removalRestarts_ = 0;
    int creationRestarts_ = 0;
    CreatorFactory creatorFactory_;
    RemovalSessionFactory removalSessionFactory_;
    RestoreSessionFactory restoreSessionFactory_;
    std::shared_ptr<IPrintSystemBackend> printSystem_;
    QStringList queuesLeft_;
    QString createdQueueName_;
    std::optional<ReplacedQueue> replacedQueue_;
    std::shared_ptr<TVKDeviceQueueCreationSession> restoreSession_;
    // The creation's failure, reported once the replaced queue is back (or could not be).
    std::optional<Error> pendingError_;
    // A fax queue follows the replacement.
    bool faxQueuePending_ = false;
    // Counts starts and stops: a worker's answer for an older one is dropped.
    std::shared_ptr<quint64> generation_ = std::make_shared<quint64>(0);
};

} // namespace pravon
