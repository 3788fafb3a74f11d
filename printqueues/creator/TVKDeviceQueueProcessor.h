// The one entry point through which the rest of the program gets a print queue made for a device
// on the local print server. Given the device, the queue type, optional scanner information and
// the names of existing queues to remove first, it asks for administrator credentials up front
// when the sessions will need them (once, for a user who is no administrator), has a device queue
// creator gather what the queue needs, removes the named queues, creates the target queue and,
// after a good driverless (AirPrint) queue of a device that faxes, a fax queue. It reports
// progress, demands for credentials and one final outcome to its delegate.
//
// A removal refused with HTTP 403, or a creation refused with IPP status 1025 (forbidden), is
// started again, at most MaxForbiddenRestarts times each; then the work ends with the error.
//
// Errors ("com.qz.tarvik.DeviceQueueProcessor"; the underlying error where given): 1 no usable
// PPD, 2 the PPD's auto-setup tool failed, 3 the creator failed otherwise, 4 removing the named
// queues failed, 6 no device, 7 the creator failed with an error of another domain.
//
// Credentials given to it (and those the server accepted) stay in its memory while it lives; its
// owner releases it when the work ends.
//
// Threads: the main thread. Owned by a std::shared_ptr; releasing it stops it. Owns the creator
// and the removal session in flight (one at a time); the delegate is not retained.
#pragma once

#include "discovery/printer/TVKPrinterTypes.h"
#include "printqueues/creator/TVKDeviceQueueCreatorDelegate.h"
#include "printqueues/creator/TVKDeviceQueueProcessorDelegate.h"
#include "printqueues/failure/TVKPrintQueueFailure.h"
#include "printqueues/sessions/TVKPrintQueueRemovalSessionDelegate.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class ITVKPrinter;
class TVKDeviceQueueCreator;
class TVKICDeviceInfo;
class TVKPrintQueueRemovalSession;

class TVKDeviceQueueProcessor : public std::enable_shared_from_this<TVKDeviceQueueProcessor>,
                                public TVKPrintQueueRemovalSessionDelegate,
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
    bool isInitialUserDataObtained() const { return initialUserDataObtained_; }
    const std::shared_ptr<TVKDeviceQueueCreator> &deviceQueueCreator() const { return deviceQueueCreator_; }
    const std::shared_ptr<TVKPrintQueueRemovalSession> &queueRemovalSession() const {
        return queueRemovalSession_;
    }

    void setCreatorFactory(CreatorFactory factory) { creatorFactory_ = std::move(factory); }
    void setRemovalSessionFactory(RemovalSessionFactory factory) {
        removalSessionFactory_ = std::move(factory);
    }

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
    // TVKDeviceQueueCreatorDelegate
    void deviceQueueCreatorDidObtainRequeredInformationWithError(TVKDeviceQueueCreator &creator,
                                                                 const std::optional<Error> &error) override;
    void deviceQueueCreatorDidFinishWithError(TVKDeviceQueueCreator &creator,
                                              const std::optional<Error> &error) override;
    void deviceQueueCreatorDidReceiveAuthenticationChallenge(TVKDeviceQueueCreator &creator) override;
    void deviceQueueCreatorDidChangeProgressState(TVKDeviceQueueCreator &creator) override;

private:
    void prepareDeviceQueueCreator();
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
};

} // namespace pravon
