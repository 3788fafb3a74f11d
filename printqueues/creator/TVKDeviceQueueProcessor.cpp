#include "printqueues/creator/TVKDeviceQueueProcessor.h"

#include "base/core/TVKSystemVersionHelper.h"
#include "base/logging/TVKLog.h"
#include "discovery/printer/ITVKPrinter.h"
#include "ipp/IPPMessage.h"
#include "ipp/IPPStatusCode.h"
#include "ipp/transport/IPPConnectionHandler.h"
#include "printqueues/creator/TVKDeviceQueueCreator.h"
#include "printqueues/sessions/TVKPrintQueueRemovalSession.h"

namespace pravon {

namespace {

bool underlyingErrorIs(const std::optional<Error> &error, const QString &domain, int code) {
    if (!error)
        return false;
    const std::optional<Error> underlying = error->underlyingError();
    return underlying && underlying->domain == domain && underlying->code == code;
}

} // namespace

TVKDeviceQueueProcessor::TVKDeviceQueueProcessor(std::shared_ptr<ITVKPrinter> device, TVKQueueType queueType,
                                                 std::shared_ptr<TVKICDeviceInfo> scannerInfo,
                                                 QStringList queuesForRemovingBeforeTargetQueueCreation)
    : queueType_(queueType), device_(std::move(device)),
      queuesForRemoving_(std::move(queuesForRemovingBeforeTargetQueueCreation)), scannerInfo_(std::move(scannerInfo)) {}

TVKDeviceQueueProcessor::~TVKDeviceQueueProcessor() {
    stop();
}

std::int64_t TVKDeviceQueueProcessor::progressStateForCreatorState(std::int64_t creatorState,
                                                                   TVKQueueType creatorQueueType) {
    return (creatorState << 3) + (creatorQueueType == TVKQueueTypeAirPrintFax ? CreatingFaxQueue : CreatingTargetQueue);
}

Error TVKDeviceQueueProcessor::errorForCreatorError(const Error &creatorError) {
    int code = UnknownCreatorError;
    if (creatorError.domain == TVKDeviceQueueCreator::ErrorDomain) {
        switch (creatorError.code) {
        case TVKDeviceQueueCreator::NoUsablePPD:
            code = NoUsablePPD;
            break;
        case TVKDeviceQueueCreator::AutoSetupToolFailed:
            code = AutoSetupToolFailed;
            break;
        default:
            code = QueueCreationFailed;
            break;
        }
    }
    Error error(ErrorDomain, code);
    error.setUnderlyingError(creatorError);
    return error;
}

std::optional<TVKPrintQueueFailure> TVKDeviceQueueProcessor::failureForError(const Error &processorError) {
    if (processorError.domain != ErrorDomain)
        return std::nullopt;
    switch (processorError.code) {
    case NoUsablePPD:
        return TVKPrintQueueFailure::noDriver(processorError);
    case NoDevice:
        return TVKPrintQueueFailure::ofDeviceError(processorError);
    case QueueRemovalFailed:
        return TVKPrintQueueFailure::ofPrintServerError(processorError);
    default:
        break;
    }
    // A creator's failure other than the print server's (its session, or the PPD's fetch) lies
    // with the device (its PPD, its scanner); anything else under a creation is the print
    // server's answer.
    const std::optional<Error> cause = processorError.underlyingError();
    if (cause && cause->domain == TVKDeviceQueueCreator::ErrorDomain &&
        cause->code != TVKDeviceQueueCreator::SessionFailed && cause->code != TVKDeviceQueueCreator::PrintServerFailed)
        return TVKPrintQueueFailure::ofDeviceError(processorError);
    return TVKPrintQueueFailure::ofPrintServerError(processorError);
}

std::shared_ptr<TVKDeviceQueueCreator>
TVKDeviceQueueProcessor::makeCreator(const std::shared_ptr<TVKICDeviceInfo> &scannerInfo, TVKQueueType queueType) const {
    if (creatorFactory_)
        return creatorFactory_(device_, scannerInfo, queueType);
    return std::make_shared<TVKDeviceQueueCreator>(device_, scannerInfo, queueType);
}

// Start and stop -------------------------------------------------------------------------------

void TVKDeviceQueueProcessor::start() {
    if (TVKDeviceQueueCreator::needClientAuthenticationHandling() && !initialUserDataObtained_ && delegate_) {
        // The answer comes through continueWithUsername(), which starts again.
        delegate_->deviceQueueProcessorDidReceiveAuthenticationChallenge(*this);
        return;
    }
    correctUserName_.clear();
    correctPassword_.clear();
    removalRestarts_ = 0;
    TVKLog(LogLevel::Info, "[TVKDeviceQueueProcessor] - Start obtaining required information for queue creation.");
    prepareDeviceQueueCreator();
}

void TVKDeviceQueueProcessor::prepareDeviceQueueCreator() {
    if (deviceQueueCreator_)
        return;
    startDeviceQueueCreator(makeCreator(scannerInfo_, queueType_));
}

void TVKDeviceQueueProcessor::startDeviceQueueCreator(const std::shared_ptr<TVKDeviceQueueCreator> &creator) {
    deviceQueueCreator_ = creator;
    creationRestarts_ = 0;
    if (!creator)
        return;
    creator->setScanIsSupported(scanIsSupported_);
    creator->setDelegate(this);
    creator->startObtainRequiredInformationForQueueCreation();
}

void TVKDeviceQueueProcessor::stop() {
    if (std::shared_ptr<TVKPrintQueueRemovalSession> session = std::move(queueRemovalSession_)) {
        queueRemovalSession_.reset();
        session->setDelegate(nullptr);
        session->cancel();
    }
    if (std::shared_ptr<TVKDeviceQueueCreator> creator = std::move(deviceQueueCreator_)) {
        deviceQueueCreator_.reset();
        creator->setDelegate(nullptr);
        creator->cancel();
    }
}

void TVKDeviceQueueProcessor::finish(const std::optional<Error> &error, const std::optional<Error> &faxQueueError) {
    const std::shared_ptr<TVKDeviceQueueProcessor> keep = shared_from_this();
    setProgressState(0);
    stop();
    if (delegate_)
        delegate_->deviceQueueProcessorDidFinishWithError(*this, error, faxQueueError);
}

// Credentials ----------------------------------------------------------------------------------

void TVKDeviceQueueProcessor::continueWithUsername(const QString &username, const QString &password) {
    lastUserName_ = username;
    lastPassword_ = password;
    if (const std::shared_ptr<TVKPrintQueueRemovalSession> session = queueRemovalSession_) {
        session->continueWithUsername(username, password);
    } else if (const std::shared_ptr<TVKDeviceQueueCreator> creator = deviceQueueCreator_) {
        creator->continueWithUsername(username, password);
    } else {
        initialUserName_ = username;
        initialPassword_ = password;
        initialUserDataObtained_ = true;
        start();
    }
}

std::optional<std::pair<QString, QString>> TVKDeviceQueueProcessor::storedCredentials() {
    if (shouldUseInitialCredentials_ && !initialUserName_.isEmpty() && !initialPassword_.isEmpty()) {
        // Offered once.
        std::pair<QString, QString> initial{initialUserName_, initialPassword_};
        initialUserName_.clear();
        initialPassword_.clear();
        shouldUseInitialCredentials_ = false;
        return initial;
    }
    if (!correctUserName_.isEmpty() && !correctPassword_.isEmpty())
        return std::pair<QString, QString>{correctUserName_, correctPassword_};
    return std::nullopt;
}

void TVKDeviceQueueProcessor::sessionDidReceiveAuthenticationChallenge(TVKPrintQueueRemovalSession &session) {
    if (&session != queueRemovalSession_.get())
        return;
    if (const auto credentials = storedCredentials()) {
        session.continueWithUsername(credentials->first, credentials->second);
        return;
    }
    if (delegate_) {
        delegate_->deviceQueueProcessorDidReceiveAuthenticationChallenge(*this);
        return;
    }
    stop();
}

void TVKDeviceQueueProcessor::deviceQueueCreatorDidReceiveAuthenticationChallenge(TVKDeviceQueueCreator &creator) {
    if (&creator != deviceQueueCreator_.get())
        return;
    if (const auto credentials = storedCredentials()) {
        creator.continueWithUsername(credentials->first, credentials->second);
        return;
    }
    if (delegate_) {
        delegate_->deviceQueueProcessorDidReceiveAuthenticationChallenge(*this);
        return;
    }
    // Nobody can answer: the session gives up and fails, rather than waiting for ever.
    creator.continueWithUsername(QString(), QString());
}

// Information and removal ----------------------------------------------------------------------

void TVKDeviceQueueProcessor::deviceQueueCreatorDidObtainRequeredInformationWithError(
    TVKDeviceQueueCreator &creator, const std::optional<Error> &error) {
    if (&creator != deviceQueueCreator_.get())
        return;
    if (error) {
        // A fax queue follows a print queue that exists: that stays a success.
        if (creator.queueType() == TVKQueueTypeAirPrintFax)
            finish(std::nullopt, errorForCreatorError(*error));
        else
            finish(errorForCreatorError(*error));
        return;
    }
    TVKLog(LogLevel::Info, "All required information for queue creation successfully obtained. Start queues processing");
    if (!queuesForRemoving_.isEmpty())
        removeQueues();
    else
        createTargetQueue();
}

void TVKDeviceQueueProcessor::removeQueues() {
    if (queueRemovalSession_ || queuesForRemoving_.isEmpty())
        return;
    setProgressState(RemovingQueues);
    queueRemovalSession_ = removalSessionFactory_ ? removalSessionFactory_(queuesForRemoving_)
                                                  : TVKPrintQueueRemovalSession::sessionWithPrintQueues(queuesForRemoving_);
    if (!queueRemovalSession_) {
        finish(Error(ErrorDomain, QueueRemovalFailed));
        return;
    }
    queueRemovalSession_->setDelegate(this);
    queueRemovalSession_->start();
}

void TVKDeviceQueueProcessor::sessionDidFinishWithError(TVKPrintQueueRemovalSession &session,
                                                        const std::optional<Error> &error) {
    if (&session != queueRemovalSession_.get())
        return;
    const std::shared_ptr<TVKDeviceQueueProcessor> keep = shared_from_this();
    // The session is the caller: kept for the rest of this call.
    const std::shared_ptr<TVKPrintQueueRemovalSession> finished = std::move(queueRemovalSession_);
    queueRemovalSession_.reset();
    finished->setDelegate(nullptr);
    if (!error) {
        queuesForRemoving_.clear();
        correctUserName_ = lastUserName_;
        correctPassword_ = lastPassword_;
        createTargetQueue();
        return;
    }
    if (underlyingErrorIs(error, IPPConnectionHandler::HTTPErrorDomain, 403) &&
        removalRestarts_ < MaxForbiddenRestarts) {
        ++removalRestarts_;
        TVKLog(LogLevel::Info, "[TVKDeviceQueueProcessor] - Queue removal forbidden, starting it again (%d of %d)", removalRestarts_,
               MaxForbiddenRestarts);
        removeQueues();
        return;
    }
    Error failure(ErrorDomain, QueueRemovalFailed);
    failure.setUnderlyingError(*error);
    finish(failure);
}

// Creation -------------------------------------------------------------------------------------

void TVKDeviceQueueProcessor::createTargetQueue() {
    if (!device_) {
        finish(Error(ErrorDomain, NoDevice));
        return;
    }
    if (const std::shared_ptr<TVKDeviceQueueCreator> creator = deviceQueueCreator_)
        creator->startQueueCreation();
}

void TVKDeviceQueueProcessor::deviceQueueCreatorDidFinishWithError(TVKDeviceQueueCreator &creator,
                                                                   const std::optional<Error> &error) {
    if (&creator != deviceQueueCreator_.get())
        return;
    const std::shared_ptr<TVKDeviceQueueProcessor> keep = shared_from_this();
    // The creator is the caller: kept for the rest of this call.
    const std::shared_ptr<TVKDeviceQueueCreator> finished = deviceQueueCreator_;
    const TVKQueueType finishedType = finished->queueType();
    if (!error) {
        correctUserName_ = lastUserName_;
        correctPassword_ = lastPassword_;
        stop();
        if (finishedType == TVKQueueTypeAirPrint && device_ && device_->isAirFaxCapable() &&
            TVKSystemVersionHelper::isAirFaxSupported()) {
            TVKLog(LogLevel::Info, "[TVKDeviceQueueProcessor] - Creating AirFax queue");
            startDeviceQueueCreator(makeCreator(nullptr, TVKQueueTypeAirPrintFax));
            return;
        }
    } else if (underlyingErrorIs(error, IPPMessage::ErrorDomain, IPPStatusCode::ClientErrorForbidden) &&
               creationRestarts_ < MaxForbiddenRestarts) {
        ++creationRestarts_;
        TVKLog(LogLevel::Info, "[TVKDeviceQueueProcessor] - Queue creation forbidden, starting it again (%d of %d)",
               creationRestarts_, MaxForbiddenRestarts);
        createTargetQueue();
        return;
    }
    TVKLog(LogLevel::Info, "[TVKDeviceQueueProcessor] - Queue creation is completed: type=%ld, error code=%@",
           static_cast<long>(queueType_), error ? QString::number(error->code) : QStringLiteral("nil"));
    if (!error) {
        finish(std::nullopt);
    } else if (finishedType == TVKQueueTypeAirPrintFax) {
        // The print queue exists: success, with the fax queue's failure beside it.
        finish(std::nullopt, errorForCreatorError(*error));
    } else {
        finish(errorForCreatorError(*error));
    }
}

// Progress -------------------------------------------------------------------------------------

void TVKDeviceQueueProcessor::deviceQueueCreatorDidChangeProgressState(TVKDeviceQueueCreator &creator) {
    if (&creator != deviceQueueCreator_.get())
        return;
    setProgressState(progressStateForCreatorState(creator.progressState(), creator.queueType()));
}

void TVKDeviceQueueProcessor::setProgressState(std::int64_t state) {
    if (state == progressState_)
        return;
    progressState_ = state;
    if (delegate_)
        delegate_->deviceQueueProcessorDidChangeProgressState(*this);
}

} // namespace pravon
