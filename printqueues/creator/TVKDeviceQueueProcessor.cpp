/*
 * Replaces a device's old print queues with a new one, step by step on one run loop. A creator
 * gathers the data and makes the queue. Once that queue exists, a removal session deletes the old
 * ones, and an AirPrint queue may be followed by a second creator for a fax queue. If the new
 * queue takes an old one's name, the old queue is read beforehand so that a restore session can
 * make it again after a failed creation. stop() drops whatever step is running and finish()
 * reports the result. Background reads carry a generation number that tells them whether their
 * answer is still wanted.
 */
#include "printqueues/creator/TVKDeviceQueueProcessor.h"

#include "base/core/TVKSystemVersionHelper.h"
#include "base/logging/TVKLog.h"
#include "discovery/printer/ITVKPrinter.h"
#include "ipp/IPPMessage.h"
#include "ipp/IPPStatusCode.h"
#include "ipp/transport/IPPConnectionHandler.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "printqueues/creator/TVKDeviceQueueCreator.h"
#include "printqueues/sessions/TVKDeviceQueueCreationSession.h"
#include "printqueues/sessions/TVKPrintQueueRemovalSession.h"
#include "printqueues/system/TVKPrintSystem.h"

namespace pravon {

namespace {

// Looks exactly one level down. The outer error belongs to a session or creator, and the HTTP or
// IPP status that decides about a restart is expected directly beneath it.
bool underlyingErrorIs(const std::optional<Error> &error, const QString &domain, int code) {
    if (!error)
        return false;
    const std::optional<Error> underlying = error->underlyingError();
    return underlying && underlying->domain == domain && underlying->code == code;
}

} // namespace

// Nothing runs until start(). The later steps use shared_from_this() and weak_from_this(), so the
// object has to be owned by a std::shared_ptr before then.
TVKDeviceQueueProcessor::TVKDeviceQueueProcessor(std::shared_ptr<ITVKPrinter> device, TVKQueueType queueType,
                                                 std::shared_ptr<TVKICDeviceInfo> scannerInfo,
                                                 QStringList queuesForRemovingBeforeTargetQueueCreation)
    : queueType_(queueType), device_(std::move(device)),
      queuesForRemoving_(std::move(queuesForRemovingBeforeTargetQueueCreation)), scannerInfo_(std::move(scannerInfo)) {}

// Calls stop() rather than finish(): finish() needs shared_from_this(), which throws once the last
// owner is gone.
TVKDeviceQueueProcessor::~TVKDeviceQueueProcessor() {
    stop();
}

// Packs the creator's progress bits and the kind of queue into one number. The shift frees the low
// three bits for the kind: ObtainingPPD (4) becomes 32 plus the constant, and a creator state of 0
// leaves the constant alone.
std::int64_t TVKDeviceQueueProcessor::progressStateForCreatorState(std::int64_t creatorState,
                                                                   TVKQueueType creatorQueueType) {
    return (creatorState << 3) + (creatorQueueType == TVKQueueTypeAirPrintFax ? CreatingFaxQueue : CreatingTargetQueue);
}

// Narrows a creator's error to the processor's own codes and keeps the original underneath.
// failureForError() depends on that underlying error, because several creator codes fold into
// QueueCreationFailed here.
Error TVKDeviceQueueProcessor::errorForCreatorError(const Error &creatorError) {
    // Stays in place for an error from a foreign domain, whose code number could otherwise be
    // mistaken for one of the creator's.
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

// Chooses the kind of failure shown for a processor error, and gives none for an error of another
// domain.
std::optional<TVKPrintQueueFailure> TVKDeviceQueueProcessor::failureForError(const Error &processorError) {
    if (processorError.domain != ErrorDomain)
        return std::nullopt;
    switch (processorError.code) {
    case NoUsablePPD:
        return TVKPrintQueueFailure::noDriver(processorError);
    case NoDevice:
        return TVKPrintQueueFailure::ofDeviceError(processorError);
    case QueueRemovalFailed:
    case OldQueuesLeft:
        return TVKPrintQueueFailure::ofPrintServerError(processorError);
    default:
        break;
    }
    // A creator's failure other than the print server's (its session, or the PPD's fetch) lies
    // with the device (its PPD, its scanner); anything else under a creation is the print
    // server's answer.
    const std::optional<Error> cause = processorError.underlyingError();
    // A creator's DataNotReady (5), for example, arrives as QueueCreationFailed with 5 underneath
    // and counts as a device failure, while SessionFailed (4) underneath falls through to the
    // print server. AutoSetupToolFailed also comes this way and ends as a device failure.
    if (cause && cause->domain == TVKDeviceQueueCreator::ErrorDomain &&
        cause->code != TVKDeviceQueueCreator::SessionFailed && cause->code != TVKDeviceQueueCreator::PrintServerFailed)
        return TVKPrintQueueFailure::ofDeviceError(processorError);
    return TVKPrintQueueFailure::ofPrintServerError(processorError);
}

std::shared_ptr<TVKDeviceQueueCreator>
TVKDeviceQueueProcessor::makeCreator(const std::shared_ptr<TVKICDeviceInfo> &scannerInfo, TVKQueueType queueType) const {
    // A factory that has been set takes precedence, for the print queue and for the fax queue
    // alike.
    if (creatorFactory_)
        return creatorFactory_(device_, scannerInfo, queueType);
    return std::make_shared<TVKDeviceQueueCreator>(device_, scannerInfo, queueType);
}

// Start and stop -------------------------------------------------------------------------------

void TVKDeviceQueueProcessor::start() {
    // Without a delegate there is nobody to ask, so the run goes ahead and a later challenge deals
    // with the missing credentials.
    if (TVKDeviceQueueCreator::needClientAuthenticationHandling() && !initialUserDataObtained_ && delegate_) {
        // The answer comes through continueWithUsername(), which starts again.
        delegate_->deviceQueueProcessorDidReceiveAuthenticationChallenge(*this);
        return;
    }
    // Results and counters of an earlier run are cleared before the creator starts. A leftover
    // createdQueueName_ would make finish() believe that the new queue exists, and a leftover
    // replacedQueue_ would be put back after an unrelated failure.
    correctUserName_.clear();
    correctPassword_.clear();
    removalRestarts_ = 0;
    queuesLeft_.clear();
    createdQueueName_.clear();
    replacedQueue_.reset();
    pendingError_.reset();
    faxQueuePending_ = false;
    TVKLog(LogLevel::Info, "[TVKDeviceQueueProcessor] - Start obtaining required information for queue creation.");
    prepareDeviceQueueCreator();
}

void TVKDeviceQueueProcessor::prepareDeviceQueueCreator() {
    // A creator that is still held means a run is under way; a second one would take its place in
    // deviceQueueCreator_ and the first one's answers would be ignored.
    if (deviceQueueCreator_)
        return;
    startDeviceQueueCreator(makeCreator(scannerInfo_, queueType_));
}

void TVKDeviceQueueProcessor::startDeviceQueueCreator(const std::shared_ptr<TVKDeviceQueueCreator> &creator) {
    deviceQueueCreator_ = creator;
    // Counted per creator, so the fax queue gets its own allowance of restarts after the print
    // queue has used some.
    creationRestarts_ = 0;
    if (!creator)
        return;
    creator->setScanIsSupported(scanIsSupported_);
    // The delegate and the scan setting go in before the first call, since the creator may report
    // progress as soon as it starts.
    creator->setDelegate(this);
    creator->startObtainRequiredInformationForQueueCreation();
}

void TVKDeviceQueueProcessor::stop() {
    // Makes answers still on their way from the background queue stale: they captured the old
    // number and return when it differs. A start() after this therefore never receives the
    // previous run's answer.
    ++*generation_;
    // In each of these blocks the local pointer keeps the object alive during cancel(), while the
    // member is already empty. Clearing the delegate first means that nothing cancel() does can
    // call back into the processor.
    if (std::shared_ptr<TVKDeviceQueueCreationSession> session = std::move(restoreSession_)) {
        restoreSession_.reset();
        session->setDelegate(nullptr);
        session->cancel();
    }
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
    // The delegate may release its last reference to the processor inside a callback; this one
    // lasts until the function returns.
    const std::shared_ptr<TVKDeviceQueueProcessor> keep = shared_from_this();
    // Without the target queue nothing was removed: every old queue is left.
    if (error && createdQueueName_.isEmpty())
        queuesLeft_ = queuesForRemoving_;
    // The state goes to 0 and the running step is dropped before the result is reported. A
    // delegate that calls start() from the final callback then finds no old creator in the way.
    setProgressState(0);
    stop();
    if (delegate_)
        delegate_->deviceQueueProcessorDidFinishWithError(*this, error, faxQueueError);
}

// Credentials ----------------------------------------------------------------------------------

void TVKDeviceQueueProcessor::continueWithUsername(const QString &username, const QString &password) {
    // Remembered on each call, but promoted to the correct credentials only after a creation or
    // removal has succeeded with them.
    lastUserName_ = username;
    lastPassword_ = password;
    // Credentials go to whichever step is running. stop() runs before a restore or a removal
    // begins, so only one of the three is held at a time. The local copy keeps it alive if the
    // answer ends the step at once.
    if (const std::shared_ptr<TVKDeviceQueueCreationSession> restore = restoreSession_) {
        restore->continueWithUsername(username, password);
    } else if (const std::shared_ptr<TVKPrintQueueRemovalSession> session = queueRemovalSession_) {
        session->continueWithUsername(username, password);
    } else if (const std::shared_ptr<TVKDeviceQueueCreator> creator = deviceQueueCreator_) {
        creator->continueWithUsername(username, password);
    } else {
        // No step is running, so this answers the question asked by start(). The flag is set even
        // for empty credentials, which keeps start() from asking again without end.
        initialUserName_ = username;
        initialPassword_ = password;
        initialUserDataObtained_ = true;
        start();
    }
}

// Finds credentials that can answer a challenge without asking the user: first the initial ones,
// then those that have worked in this run. Both name and password must be non-empty; a run that
// needed no credentials promotes empty strings, and those are not offered.
std::optional<std::pair<QString, QString>> TVKDeviceQueueProcessor::storedCredentials() {
    if (shouldUseInitialCredentials_ && !initialUserName_.isEmpty() && !initialPassword_.isEmpty()) {
        // Offered once.
        std::pair<QString, QString> initial{initialUserName_, initialPassword_};
        // Dropped after one offer, so that a second challenge moves on to the correct credentials
        // or to the user instead of repeating a rejected pair.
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
    // A session that has been replaced or dropped is not the current one, and its late challenge
    // must not use up the initial credentials.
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
    // Stored credentials come first, so the user is not asked again for the fax queue when those
    // of the print queue were accepted.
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
    // Only the current creator may move the run forward; an answer from an earlier one is ignored.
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
    // The new queue comes first; the old ones go once it exists.
    if (creator.queueType() != TVKQueueTypeAirPrintFax)
        if (const std::optional<QString> replaced = queueReplacedByName()) {
            // The old queue has to be read before the creation, which would overwrite it under the
            // same name. The run continues from the read's completion, which calls
            // createTargetQueue() itself.
            readReplacedQueue(*replaced);
            return;
        }
    createTargetQueue();
}

std::shared_ptr<IPrintSystemBackend> TVKDeviceQueueProcessor::printSystem() const {
    // The background blocks capture the returned pointer, so the backend stays alive even if the
    // processor goes away during a read.
    return printSystem_ ? printSystem_ : TVKPrintSystem::shared();
}

// Finds the old queue whose name the new one will take, and returns it in its own spelling. With
// the new name "Office_Laser", an old queue "office_laser" is a match.
std::optional<QString> TVKDeviceQueueProcessor::queueReplacedByName() {
    // Only a typed address names its queue without looking at the existing ones; any other name
    // is chosen free of them.
    if (queuesForRemoving_.isEmpty() || !deviceQueueCreator_ || !device_ ||
        device_->locationType() != TVKPrinterLocationTypeManual)
        return std::nullopt;
    // uniqueQueueName() computes the name once and keeps it. The location check above must come
    // first: for other devices, asking here would fix the name before the creator has loaded the
    // existing queues that it must avoid.
    const QString name = TVKDeviceQueueCreator::printServerQueueName(deviceQueueCreator_->uniqueQueueName());
    for (const QString &queue : queuesForRemoving_)
        if (queue.compare(name, Qt::CaseInsensitive) == 0)
            return queue;
    return std::nullopt;
}

// Saves the name, device URI and PPD of the queue about to be overwritten, then starts the
// creation. The print server is asked on a background queue and the result is handled on the
// caller's run loop, where the members may be touched.
void TVKDeviceQueueProcessor::readReplacedQueue(const QString &identifier) {
    TVKLog(LogLevel::Info, "[TVKDeviceQueueProcessor] - The new queue takes the name of %@: reading it first",
           identifier);
    // Weak references let the processor be released while the read is running; the block then
    // finds nothing to lock and its result is dropped.
    const std::weak_ptr<TVKDeviceQueueProcessor> weak = weak_from_this();
    const std::weak_ptr<quint64> generation = generation_;
    const quint64 current = *generation_;
    const std::shared_ptr<RunLoop> runLoop = RunLoop::current();
    DispatchQueue::global()->async([weak, generation, current, runLoop, identifier, backend = printSystem()] {
        std::optional<ReplacedQueue> read;
        std::optional<Error> failure;
        Result<std::vector<PrintSystemPrinter>> printers = backend->printers();
        if (!printers) {
            failure = printers.error();
        } else {
            for (const PrintSystemPrinter &printer : printers.value()) {
                if (printer.identifier != identifier)
                    continue;
                // Without both of these the queue could not be made again, so the run ends here,
                // before anything on the print server has changed.
                if (!printer.deviceURI || !printer.ppdURL) {
                    failure =
                        Error::make(PrintSystemErrorDomain, -1,
                                    QStringLiteral("The queue %1 has no device URI or PPD").arg(identifier));
                    break;
                }
                Result<QByteArray> ppd = backend->copyPPDData(*printer.ppdURL);
                if (!ppd) {
                    failure = ppd.error();
                    break;
                }
                read = ReplacedQueue{identifier, printer.name, *printer.deviceURI, ppd.value()};
                break;
            }
        }
        runLoop->perform([weak, generation, current, read, failure] {
            const auto self = weak.lock();
            const auto alive = generation.lock();
            // Covers a processor that is gone, a stop() or restart since the read began, and a
            // creator that has been dropped.
            if (!self || !alive || *alive != current || !self->deviceQueueCreator_)
                return;
            if (failure) {
                TVKLog(LogLevel::Error, "[TVKDeviceQueueProcessor] - The queue to replace cannot be read: %@",
                       failure->toString());
                // No new queue exists yet, so createdQueueName_ is empty and finish() lists all
                // the old queues as left.
                Error error(ErrorDomain, QueueRemovalFailed);
                error.setUnderlyingError(*failure);
                self->finish(error);
                return;
            }
            // A queue that is gone needs no putting back.
            self->replacedQueue_ = read;
            self->createTargetQueue();
        });
    });
}

void TVKDeviceQueueProcessor::removeQueues() {
    // One removal at a time. A restart gets past this check only because the finished session was
    // cleared from the member beforehand.
    if (queueRemovalSession_ || queuesForRemoving_.isEmpty())
        return;
    setProgressState(RemovingQueues);
    queueRemovalSession_ = removalSessionFactory_ ? removalSessionFactory_(queuesForRemoving_)
                                                  : TVKPrintQueueRemovalSession::sessionWithPrintQueues(queuesForRemoving_);
    if (!queueRemovalSession_) {
        // Goes the same way as a failed session, so the print server is still asked which old
        // queues remain.
        removalFailed(Error::make(ErrorDomain, QueueRemovalFailed, QStringLiteral("No removal session")));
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
        // Emptied because the queues are gone; the credentials that have just worked are kept for
        // the fax queue.
        queuesForRemoving_.clear();
        correctUserName_ = lastUserName_;
        correctPassword_ = lastPassword_;
        afterReplacement();
        return;
    }
    // A 403 from the HTTP layer starts the removal again with the same list, at most
    // MaxForbiddenRestarts times in one run, since only start() resets this counter.
    if (underlyingErrorIs(error, IPPConnectionHandler::HTTPErrorDomain, 403) &&
        removalRestarts_ < MaxForbiddenRestarts) {
        ++removalRestarts_;
        TVKLog(LogLevel::Info, "[TVKDeviceQueueProcessor] - Queue removal forbidden, starting it again (%d of %d)", removalRestarts_,
               MaxForbiddenRestarts);
        removeQueues();
        return;
    }
    removalFailed(*error);
}

// Reports OldQueuesLeft once it is known which old queues still exist. The removal may have
// deleted some before failing, so the list is compared with the print server's.
void TVKDeviceQueueProcessor::removalFailed(const Error &error) {
    Error failure(ErrorDomain, OldQueuesLeft);
    failure.setUnderlyingError(error);
    // Which of them are left: the print server says; all of them when it cannot be asked.
    const std::weak_ptr<TVKDeviceQueueProcessor> weak = weak_from_this();
    const std::weak_ptr<quint64> generation = generation_;
    const quint64 current = *generation_;
    const std::shared_ptr<RunLoop> runLoop = RunLoop::current();
    const QStringList asked = queuesForRemoving_;
    DispatchQueue::global()->async(
        [weak, generation, current, runLoop, asked, failure, backend = printSystem()] {
            QStringList left = asked;
            if (Result<std::vector<PrintSystemPrinter>> printers = backend->printers()) {
                // Keeps the asked queues that the server still lists: asked for A and B, with B
                // and C present, gives B. If the listing fails, this is skipped and all the asked
                // queues count as left.
                left.clear();
                for (const QString &queue : asked)
                    if (std::any_of(printers.value().cbegin(), printers.value().cend(),
                                    [&](const PrintSystemPrinter &p) { return p.identifier == queue; }))
                        left.append(queue);
            }
            runLoop->perform([weak, generation, current, left, failure] {
                const auto self = weak.lock();
                const auto alive = generation.lock();
                if (!self || !alive || *alive != current)
                    return;
                TVKLog(LogLevel::Error,
                       "[TVKDeviceQueueProcessor] - The new queue %@ exists; the old queues %@ are left: %@",
                       self->createdQueueName_, left.join(QStringLiteral(", ")), failure.toString());
                // Survives finish(), which fills in the whole list only while createdQueueName_ is
                // empty.
                self->queuesLeft_ = left;
                self->finish(failure);
            });
        });
}

void TVKDeviceQueueProcessor::afterReplacement() {
    if (faxQueuePending_) {
        // The fax creator's result goes straight to finish() and does not return here. It gets no
        // scanner information.
        faxQueuePending_ = false;
        TVKLog(LogLevel::Info, "[TVKDeviceQueueProcessor] - Creating AirFax queue");
        startDeviceQueueCreator(makeCreator(nullptr, TVKQueueTypeAirPrintFax));
        return;
    }
    finish(std::nullopt);
}

void TVKDeviceQueueProcessor::creationFailed(const Error &error) {
    // Nothing was overwritten, so there is nothing to put back and the error is reported at once.
    if (!replacedQueue_) {
        finish(error);
        return;
    }
    // The new queue took the replaced one's name: it is made again as it was.
    const ReplacedQueue queue = *replacedQueue_;
    // Copied and cleared, so the queue is put back at most once; the creation's error waits in
    // pendingError_ until the restore has ended.
    replacedQueue_.reset();
    pendingError_ = error;
    // Must come before the restore session is stored, because stop() would cancel that one too. It
    // also drops the failed creator, so that new credentials reach the restore.
    stop();
    const QUrl printerURI = TVKDeviceQueueCreator::printServerURIForQueueName(queue.identifier);
    restoreSession_ = restoreSessionFactory_
                          ? restoreSessionFactory_(queue.name, printerURI, queue.deviceURI, queue.PPDData)
                          : TVKDeviceQueueCreationSession::sessionWithQueueName(
                                queue.name, printerURI, queue.deviceURI, queue.PPDData, QString());
    if (!restoreSession_) {
        TVKLog(LogLevel::Error, "[TVKDeviceQueueProcessor] - The queue %@ cannot be made again",
               queue.identifier);
        const Error pending = *pendingError_;
        pendingError_.reset();
        finish(pending);
        return;
    }
    TVKLog(LogLevel::Info, "[TVKDeviceQueueProcessor] - Making the queue %@ again", queue.identifier);
    restoreSession_->setDelegate(this);
    restoreSession_->start();
}

void TVKDeviceQueueProcessor::sessionDidFinishWithError(TVKDeviceQueueCreationSession &session,
                                                        const std::optional<Error> &error) {
    if (&session != restoreSession_.get())
        return;
    const std::shared_ptr<TVKDeviceQueueProcessor> keep = shared_from_this();
    const std::shared_ptr<TVKDeviceQueueCreationSession> finished = std::move(restoreSession_);
    restoreSession_.reset();
    finished->setDelegate(nullptr);
    if (error)
        TVKLog(LogLevel::Error, "[TVKDeviceQueueProcessor] - Making the queue %@ again failed: %@",
               finished->queueName(), error->toString());
    // The creation's error is reported whether or not the restore worked: the new queue is missing
    // either way. A failed restore is only logged.
    const Error pending = pendingError_.value_or(Error(ErrorDomain, QueueCreationFailed));
    pendingError_.reset();
    finish(pending);
}

void TVKDeviceQueueProcessor::sessionDidReceiveAuthenticationChallenge(
    TVKDeviceQueueCreationSession &session) {
    if (&session != restoreSession_.get())
        return;
    if (const auto credentials = storedCredentials()) {
        session.continueWithUsername(credentials->first, credentials->second);
        return;
    }
    if (delegate_) {
        delegate_->deviceQueueProcessorDidReceiveAuthenticationChallenge(*this);
        return;
    }
    // With no stored credentials and nobody to ask, the session gets an empty pair, as a creator
    // does.
    session.continueWithUsername(QString(), QString());
}

// Creation -------------------------------------------------------------------------------------

void TVKDeviceQueueProcessor::createTargetQueue() {
    if (!device_) {
        finish(Error(ErrorDomain, NoDevice));
        return;
    }
    // The local copy keeps the creator alive in case it reports at once and the processor lets go
    // of it during the call.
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
    // The same creator runs its second call again, so the PPD and scanner data already gathered
    // are reused. Here the refusal is an IPP status, whereas the removal looks for an HTTP 403.
    if (error && underlyingErrorIs(error, IPPMessage::ErrorDomain, IPPStatusCode::ClientErrorForbidden) &&
        creationRestarts_ < MaxForbiddenRestarts) {
        ++creationRestarts_;
        TVKLog(LogLevel::Info, "[TVKDeviceQueueProcessor] - Queue creation forbidden, starting it again (%d of %d)",
               creationRestarts_, MaxForbiddenRestarts);
        createTargetQueue();
        return;
    }
    TVKLog(LogLevel::Info, "[TVKDeviceQueueProcessor] - Queue creation is completed: type=%ld, error code=%@",
           static_cast<long>(finishedType), error ? QString::number(error->code) : QStringLiteral("nil"));
    if (finishedType == TVKQueueTypeAirPrintFax) {
        // The print queue exists: success, with the fax queue's failure beside it.
        finish(std::nullopt, error ? std::optional<Error>(errorForCreatorError(*error)) : std::nullopt);
        return;
    }
    if (error) {
        creationFailed(errorForCreatorError(*error));
        return;
    }
    // Kept for the removal and the fax queue that follow; stop() below does not clear them.
    correctUserName_ = lastUserName_;
    correctPassword_ = lastPassword_;
    // From here on a failure no longer means that nothing was made: finish() sees this name and
    // leaves the list of remaining queues alone. The saved copy of the replaced queue goes as
    // well, since it must not be put back over the new one.
    createdQueueName_ = TVKDeviceQueueCreator::printServerQueueName(finished->uniqueQueueName());
    replacedQueue_.reset();
    stop();
    // Decided now but acted on in afterReplacement(), once the old queues are gone. It takes an
    // AirPrint print queue, a device that can fax and a system that supports it.
    faxQueuePending_ = finishedType == TVKQueueTypeAirPrint && device_ && device_->isAirFaxCapable() &&
                       TVKSystemVersionHelper::isAirFaxSupported();
    // The new queue exists: the old ones go, except one it replaced by name.
    QStringList remove;
    // Compared without regard to case: after creating "Office_Laser", a list of "office_laser" and
    // "Old_Laser" leaves only "Old_Laser" to remove. Deleting the first would delete the new queue
    // itself.
    for (const QString &queue : queuesForRemoving_)
        if (queue.compare(createdQueueName_, Qt::CaseInsensitive) != 0)
            remove.append(queue);
    queuesForRemoving_ = remove;
    if (!queuesForRemoving_.isEmpty()) {
        removeQueues();
        return;
    }
    afterReplacement();
}

// Progress -------------------------------------------------------------------------------------

void TVKDeviceQueueProcessor::deviceQueueCreatorDidChangeProgressState(TVKDeviceQueueCreator &creator) {
    if (&creator != deviceQueueCreator_.get())
        return;
    setProgressState(progressStateForCreatorState(creator.progressState(), creator.queueType()));
}

void TVKDeviceQueueProcessor::setProgressState(std::int64_t state) {
    // The delegate hears only real changes, so the reset to 0 in finish() is silent when the state
    // is already 0. The new value is stored first because the delegate reads it back from the
    // processor.
    if (state == progressState_)
        return;
    progressState_ = state;
    if (delegate_)
        delegate_->deviceQueueProcessorDidChangeProgressState(*this);
}

} // namespace pravon
