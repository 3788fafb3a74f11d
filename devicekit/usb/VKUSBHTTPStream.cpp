/*
 * Opening picks an interface, opens a pipe on it and sets a timer for writeRequest(), which clears
 * the interface, sends the request and goes straight on to readResponse(). That feeds what it
 * reads to the accumulator, whose callbacks return into this object and from there reach the
 * delegate; when the device has nothing more for now, it sets the same timer for its next pass.
 * Pauses and delegate calls may lead to close(), so the steps test opened_ after them. Success and
 * failure end a step through finish() but leave the pipe open, and close() then drains, marks and
 * releases.
 */
#include "devicekit/usb/VKUSBHTTPStream.h"

#include "devicekit/http/VKHTTPStreamError.h"
#include "devicekit/runloop/VKLog.h"
#include "devicekit/usb/VKUSBInterfaceError.h"
#include "devicekit/usb/VKUSBStreamAuthenticationRequest.h"
#include "platform/foundation/ErrorCodeNames.h"

#include <algorithm>
#include <utility>

namespace pravon {

namespace {

// Deadline on the stream's own clock, so that openInRunLoop() compares times from one source even
// when a clock was passed in. Fractions of a second are kept as far as the run loop clock's ticks
// allow.
RunLoop::TimePoint after(const std::shared_ptr<VKUSBStreamClock> &clock, double seconds) {
    return clock->now() +
           std::chrono::duration_cast<RunLoop::Clock::duration>(std::chrono::duration<double>(seconds));
}

// What the log tells of a request: its method and path and the length of its body. Neither the
// header fields nor the body go into the log: the body may carry a pass phrase (a wireless
// profile) and a header field credentials, and users hand their log on when they report a problem.
QString requestSummary(const VKHTTPMessage &request, qsizetype bodyLength) {
    // The path excludes the query, so that stays out of the log too.
    const QString path = request.url().path(QUrl::FullyEncoded);
    // One substitution: a path holding "%2F" or "%1" stays as it is.
    return QStringLiteral("%1 %2, %3 bytes of body")
        .arg(QString::fromLatin1(request.method()), path.isEmpty() ? QStringLiteral("/") : path,
             QString::number(bodyLength));
}

} // namespace

// Opens nothing and touches no device; a null clock selects the shared one.
VKUSBHTTPStream::VKUSBHTTPStream(VKUSBDeviceRef device,
                                 QList<std::shared_ptr<VKUSBIterfaceLocator>> interfaceLocators,
                                 VKHTTPMessageRef request, VKUSBHTTPStreamTiming timing,
                                 std::shared_ptr<VKUSBStreamClock> clock)
    : device_(std::move(device)), interfaceLocators_(std::move(interfaceLocators)),
      request_(std::move(request)), timing_(timing),
      clock_(clock ? std::move(clock) : VKUSBStreamClock::shared()) {}

// Does less than close(): it neither drains nor marks the interface, nor disconnects the device. A
// timer's handler holds a weak reference only, so it cannot reach the stream from here on.
VKUSBHTTPStream::~VKUSBHTTPStream() {
    if (readingTimer_)
        readingTimer_->invalidate();
    if (levelZeroRunLoopSource_)
        levelZeroRunLoopSource_->invalidate();
    pipe_.reset();
}

Error VKUSBHTTPStream::errorWithCode(int code, const std::optional<Error> &underlying) {
    return VKHTTPStreamError::make(code, underlying);
}

// Keeps the given error as the underlying one. Errors of another domain become OtherFailure, USB
// interface errors become TransferFailed, and a device that is gone adds the non-recoverable flag.
Error VKUSBHTTPStream::streamErrorWithError(const Error &error) {
    if (error.domain != VKUSBInterfaceError::domain())
        return errorWithCode(VKHTTPStreamError::OtherFailure, error);
    Error e = errorWithCode(VKHTTPStreamError::TransferFailed, error);
    if (error.code == VKUSBInterfaceError::NoDevice)
        e.userInfo.insert(VKHTTPStreamError::nonRecoverableErrorInfoKey(), true);
    return e;
}

std::optional<QList<VKUSBInterfaceDescriptorRef>>
VKUSBHTTPStream::buildSortedInterfaceDescriptorsForLocators() const {
    if (!device_)
        return std::nullopt;
    const auto named = device_->interfaceDescriptorsForLocators(interfaceLocators_);
    if (!named || named->isEmpty())
        return std::nullopt;
    // Gives 0 to 3, lower being preferred. The alternates of one USB interface cannot be active at
    // the same time, so using a shared one takes it from its other function. The IPP alternate
    // weighs more: an interface shared with printing alone ranks 1, one shared with IPP alone
    // ranks 2.
    const auto rank = [this](const VKUSBInterfaceDescriptorRef &d) {
        const bool sharedWithIPP = device_->interfaceDescriptorHasAlternatesMatchingPredicate(
            d, [](const VKUSBInterfaceDescriptor &a) { return a.isAirPrintInterface(); });
        const bool sharedWithPrinting = device_->interfaceDescriptorHasAlternatesMatchingPredicate(
            d, [](const VKUSBInterfaceDescriptor &a) { return a.isPrintInterface(); });
        return (sharedWithIPP ? 2 : 0) + (sharedWithPrinting ? 1 : 0);
    };
    QList<VKUSBInterfaceDescriptorRef> sorted = *named;
    // Stable, so equal ranks keep the order the device gave: descriptors A, B, C, D ranked 3, 0,
    // 1, 0 come out as B, D, C, A.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const VKUSBInterfaceDescriptorRef &a, const VKUSBInterfaceDescriptorRef &b) {
                         return rank(a) < rank(b);
                     });
    return sorted;
}

// Blocks the calling thread while it tries to open an interface. Success means that a pipe is open
// and sending is scheduled; nothing has been written yet, and later failures go to the delegate.
Status VKUSBHTTPStream::openInRunLoop(const std::shared_ptr<RunLoop> &runLoop, Seconds,
                                      const std::function<bool()> &cancellation) {
    const auto unavailable = [] {
        Error e = errorWithCode(VKHTTPStreamError::TransferFailed);
        e.userInfo.insert(VKHTTPStreamError::nonRecoverableErrorInfoKey(), true);
        return e;
    };
    if (!device_ || !device_->isConnected())
        return unavailable();
    // The accumulator of an earlier opening is detached before it is replaced, so that it cannot
    // call back into this exchange.
    if (responseAccumulator_)
        responseAccumulator_->setDelegate(nullptr);
    responseAccumulator_ = std::make_unique<VKHTTPResponseAccumulator>(request_, this);
    const auto descriptors = buildSortedInterfaceDescriptorsForLocators();
    if (!descriptors)
        return unavailable();
    runLoop_ = runLoop ? runLoop : RunLoop::current();

    std::optional<Error> lastError;
    const auto deadline = after(clock_, timing_.openDeadline);
    // The deadline is tested between rounds; a round that has begun still tries its remaining
    // descriptors.
    while (clock_->now() < deadline) {
        VKLog(LogLevel::Debug, "[VKUSBStream] - Opening the connection");
        // Stays true only if every descriptor of the round failed because the device is gone. With
        // one NoDevice and one ExclusiveAccess it turns false and another round follows, since a
        // busy interface may become free.
        bool allGone = true;
        for (const auto &descriptor : *descriptors) {
            auto interface = device_->interfaceForDescriptor(descriptor);
            if (!interface) {
                VKLog(LogLevel::Warning, "[VKUSBStream] - Cannot locatie interface: %@",
                      descriptor->description());
                // A look-up that found the device gone has disconnected it.
                allGone = allGone && !device_->isConnected();
                continue;
            }
            auto pipe = std::make_unique<VKUSBPipe>(interface);
            const auto opened = pipe->open();
            // Opening can fail with an error or by returning false. The second kind records
            // nothing, so lastError keeps the error of an earlier attempt.
            if (opened && opened.value()) {
                interface_ = interface;
                pipe_ = std::move(pipe);
                break;
            }
            if (!opened) {
                lastError = opened.error();
                allGone = allGone && opened.error().domain == VKUSBInterfaceError::domain() &&
                          opened.error().code == VKUSBInterfaceError::NoDevice;
            } else {
                allGone = false;
            }
        }
        if (interface_ || allGone) {
            VKLog(LogLevel::Debug, "[VKUSBStream] - Connection is opened or device is removed");
            break;
        }
        // A true result ends the attempts before the deadline; the failure is then built below
        // from the last recorded error, as it is when time runs out.
        if (clock_->wait(*runLoop_, timing_.attemptPause, cancellation))
            break;
    }
    if (!interface_) {
        VKLog(LogLevel::Error, "[VKUSBStream] - Failed to open USB interface: %@:%@",
              lastError ? lastError->domain : QStringLiteral("[nil]"),
              lastError ? errorCodeText(*lastError) : QStringLiteral("0"));
        // Decided by the last recorded error: if one interface is held exclusively and the next
        // merely returns false, the result is still InterfaceBusy.
        const bool held = lastError && lastError->domain == VKUSBInterfaceError::domain() &&
                          lastError->code == VKUSBInterfaceError::ExclusiveAccess;
        return errorWithCode(held ? VKHTTPStreamError::InterfaceBusy : VKHTTPStreamError::TransferFailed,
                             lastError);
    }

    levelZeroRunLoopSource_ = VKLevelZeroRunLoopSource::make();
    levelZeroRunLoopSource_->scheduleInRunLoop(runLoop_);
    // Serialized once; writeRequest() walks through these bytes, and a retry sends the same ones
    // again.
    requestData_ = request_->serializedRequest();
    // Credentials and bodies (a wireless profile's pass phrase) never reach the USB trace.
    pipe_->setRecordsWrittenBytes(!request_->headerField(QStringLiteral("Authorization")) &&
                                  request_->body().isEmpty());
    // A write the device does not drain ends when the exchange is cancelled, not only at its time-out.
    pipe_->setCancellation(cancellation);
    streamStatus_ = std::make_unique<VKUSBHTTPStreamStatus>(cancellation, clock_);
    VKLog(LogLevel::Debug, "[VKUSBStream] - Start pulling data from the pipe");
    // Sending starts from a timer, so this method returns before the delegate hears anything. The
    // timer needs the run loop to turn, so writeRequest() finds opened_ already set.
    schedule(timing_.sendDelay, &VKUSBHTTPStream::writeRequest);
    opened_ = true;
    return Status::success();
}

// Sending and reading share one timer: setting it for a step cancels whatever step was pending, so
// two are never due together.
void VKUSBHTTPStream::schedule(double seconds, void (VKUSBHTTPStream::*step)()) {
    if (readingTimer_)
        readingTimer_->invalidate();
    // The timer must not keep the stream alive. The handler takes a strong reference just for the
    // duration of the step.
    std::weak_ptr<VKUSBHTTPStream> weak = weak_from_this();
    const auto fireDate = RunLoop::Clock::now() + std::chrono::duration_cast<RunLoop::Clock::duration>(
                                                      std::chrono::duration<double>(seconds));
    readingTimer_ = RunLoopTimer::scheduled(runLoop_, fireDate, [weak, step](RunLoopTimer &) {
        if (auto self = weak.lock())
            ((*self).*step)();
    });
}

// Takes no cancellation, so a cancelled exchange still sits out the pause. Callers test opened_
// afterwards.
void VKUSBHTTPStream::waitForTimeout(double seconds) {
    if (runLoop_)
        clock_->wait(*runLoop_, seconds, nullptr);
}

// Names the interface in the register of those out of step. It reads device_ and interface_, so it
// has to be called before close() resets the interface. An unknown location counts as 0 and an
// unknown serial number as an empty string.
VKUSBOutOfStepInterfaces::Key VKUSBHTTPStream::interfaceKey() const {
    VKUSBOutOfStepInterfaces::Key key;
    if (device_) {
        key.service = device_->service();
        key.location = device_->locationID().value_or(0);
        key.serialNumber = device_->serialNumber().value_or(QString());
    }
    if (interface_)
        key.interfaceNumber = std::uint8_t(interface_->interfaceNumber());
    return key;
}

bool VKUSBHTTPStream::resynchronise() {
    const auto key = interfaceKey();
    bool outOfStep = VKUSBOutOfStepInterfaces::isMarked(key);
    // A marked interface gets the longer-established quiet wait even for its first read; an
    // unmarked one is merely checked for bytes already pending.
    const Drained waiting = drain(outOfStep ? timing_.drainQuiet : timing_.pendingCheck);
    if (waiting.dropped > 0) {
        VKLog(LogLevel::Warning,
              "[VKUSBStream] - Dropped %lu bytes that waited on the interface before the request",
              static_cast<unsigned long>(waiting.dropped));
        // Marked before the outcome of the drain is judged, so the mark outlives this exchange if
        // it fails below.
        VKUSBOutOfStepInterfaces::mark(key);
        outOfStep = true;
    }
    // Tested before quiet, because a read error also leaves quiet false and would otherwise be
    // reported without its cause.
    if (waiting.error) {
        reportError(streamErrorWithError(*waiting.error));
        return false;
    }
    if (!waiting.quiet) {
        VKLog(LogLevel::Error, "[VKUSBStream] - The device does not fall quiet; the request is not sent");
        reportError(errorWithCode(VKHTTPStreamError::TransferFailed));
        return false;
    }
    // Holds for an earlier mark and for bytes found just now. The mark itself stays until
    // accumulatorDidFinishParsingBody() accepts the answer.
    probation_ = outOfStep;
    return true;
}

void VKUSBHTTPStream::writeRequest() {
    // The delegate may let go of the stream during a call made from here; this reference keeps it
    // alive until the step returns.
    const auto self = shared_from_this();
    if (readingTimer_)
        readingTimer_->invalidate();
    readingTimer_.reset();
    canBeInterrupted_ = false;
    // resynchronise() has reported its own failure. answerUnread_ is still false then, so close()
    // does not drain for a request that was never sent.
    if (!opened_ || !pipe_ || !resynchronise())
        return;
    VKLog(LogLevel::Debug, "[VKUSBStream] - Sending request to Vesk interface: %@",
          requestSummary(*request_, request_->body().size()));
    // From the first write on, the device may answer (a failed write may have delivered part).
    answerUnread_ = true;
    // A request of 2500 bytes goes out as 1024, 1024 and 452. The offset moves on only after a
    // piece was accepted, so a retry repeats the whole piece.
    for (qsizetype offset = 0; offset < requestData_.size() && opened_;) {
        const auto piece = std::uint32_t(std::min<qsizetype>(kPieceSize, requestData_.size() - offset));
        std::optional<Error> lastError;
        bool sent = false;
        for (int attempt = 0; attempt < kTries && !sent && opened_; ++attempt) {
            const auto written = pipe_->writeBuffer(requestData_.constData() + offset, piece);
            if (written && written.value()) {
                sent = true;
            } else {
                // A write that returns false clears the error of an earlier try, and the generic
                // Other error is reported if no later try succeeds.
                lastError = written ? std::nullopt : std::optional<Error>(written.error());
                if (attempt + 1 < kTries)
                    waitForTimeout(timing_.writeRetryPause);
            }
        }
        // Closed during a pause: the holder ended the exchange, so nothing is reported.
        if (!opened_)
            return;
        if (!sent) {
            reportError(streamErrorWithError(
                lastError.value_or(VKUSBInterfaceError::errorWithCode(VKUSBInterfaceError::Other))));
            return;
        }
        VKLog(LogLevel::Debug, "[VKUSBStream] - %lu bytes are sent", static_cast<unsigned long>(piece));
        offset += piece;
    }
    // Has to precede the first read, since readResponse() asks this status for the reading time.
    streamStatus_->handleRequestSendCompletion();
    readResponse();
}

// Marks the exchange as interruptible and signals the run loop source. The pipe and opened_ stay
// as they are until close(), after which the source is null and this call has no more than the
// flag to set.
void VKUSBHTTPStream::finish() {
    canBeInterrupted_ = true;
    if (levelZeroRunLoopSource_)
        levelZeroRunLoopSource_->signal();
}

// One pass reads until the device has nothing to give for now, then schedules the next. It stops
// for good at the answer's end, on an error, at the time-out or on cancellation.
void VKUSBHTTPStream::readResponse() {
    const auto self = shared_from_this();
    if (readingTimer_)
        readingTimer_->invalidate();
    readingTimer_.reset();
    if (!opened_ || !pipe_)
        return;
    VKLog(LogLevel::Debug, "[VKUSBStream] - Reading the response");
    const std::uint64_t before = streamStatus_->responseBytesReaden;
    // Allocated once and kept for later passes. Reads are capped at kPieceSize, so the extra last
    // byte stays zero.
    if (bufferForReading_.isEmpty())
        bufferForReading_ = QByteArray(kPieceSize + 1, '\0');
    for (;;) {
        // The body of an answer without length ends where the device falls quiet.
        const bool unframed =
            responseAccumulator_->isHeaderComplete() &&
            responseAccumulator_->bodyFraming() == VKHTTPResponseAccumulator::BodyFraming::UntilEndOfData;
        std::optional<Error> lastError;
        std::optional<std::uint32_t> count;
        // Only errors are retried. A read of zero bytes is a result: an error followed by zero
        // ends the tries with a count of 0 and reports nothing.
        for (int attempt = 0; attempt < kTries && !count; ++attempt) {
            const auto read =
                pipe_->readToBuffer(bufferForReading_.data(), kPieceSize,
                                    unframed ? timing_.unframedEndQuiet : timing_.readNoDataTimeout,
                                    timing_.readCompletionTimeout);
            if (read) {
                count = read.value();
            } else {
                lastError = read.error();
                if (attempt + 1 < kTries)
                    waitForTimeout(timing_.writeRetryPause);
            }
            if (!opened_)
                return;
        }
        if (!count) {
            // lastError is set here, because every failed try stores one and count is empty only
            // if all of them failed.
            reportError(streamErrorWithError(*lastError));
            return;
        }
        VKLog(LogLevel::Debug, "[VKUSBStream] - Read bytes from USB port: %lu",
              static_cast<unsigned long>(*count));
        if (*count == 0 && unframed) {
            VKLog(LogLevel::Debug, "[VKUSBStream] - The device fell quiet: the answer without length ends");
            // Set before the accumulator is told of the end, because the body callback reads it to
            // mark the interface.
            endedByQuiet_ = true;
            responseAccumulator_->appendEndOfData();
            finish();
            return;
        }
        if (*count == 0)
            break;
        streamStatus_->responseBytesReaden += *count;
        // The accumulator may call back from within this call, and the delegate may close the
        // stream there, hence the test of opened_ that follows.
        responseAccumulator_->appendData(QByteArrayView(bufferForReading_.constData(), qsizetype(*count)));
        if (!opened_ || !responseAccumulator_->isWaitingForData()) {
            finish();
            return;
        }
    }
    // A pass that brought bytes skips both time checks, so a long answer is not cut off while data
    // keeps coming.
    if (streamStatus_->responseBytesReaden > before) {
        canBeInterrupted_ = false;
    } else {
        const double elapsed = streamStatus_->responseReadingTime();
        if (elapsed > timing_.responseTimeout) {
            VKLog(LogLevel::Error, "[VKUSBStream] - Response timeout, report error");
            reportError(errorWithCode(VKHTTPStreamError::TimedOut));
            return;
        }
        // Ends reading without an error to the delegate. The answer remains unread, so close()
        // drains the interface and marks it.
        if (elapsed > timing_.cancelAfter && streamStatus_->isCancelled()) {
            VKLog(LogLevel::Warning, "[VKUSBStream] - Response timeout, allow cancel");
            finish();
            return;
        }
    }
    VKLog(LogLevel::Debug, "[VKUSBStream] - Schedule new read");
    // The pause goes through the run loop, which can serve other work on this thread between
    // passes.
    schedule(timing_.readPause, &VKUSBHTTPStream::readResponse);
}

void VKUSBHTTPStream::reportError(const Error &error) {
    // Done before the delegate is told, so the exchange already counts as interruptible if the
    // delegate closes it in the call.
    finish();
    if (delegate_)
        delegate_->streamDidFailWithError(*this, error);
}

void VKUSBHTTPStream::accumulatorDidFinishParsingHeader(VKHTTPResponseAccumulator &accumulator) {
    if (answerRefused_)
        return;
    // Stored before the delegate hears of the response, so that it can query the status, header
    // and authentication request from its callback.
    statusCode_ = int(accumulator.statusCode());
    responseHeader_ = accumulator.responseHeader();
    VKLog(LogLevel::Debug, "[VKUSBStream] - Response status %ld", static_cast<long>(*statusCode_));
    if (*statusCode_ == 401)
        authenticationRequest_ = VKUSBStreamAuthenticationRequest::authenticationInfoWithDevice(
            device_ ? device_->serialNumber() : std::nullopt, accumulator.responseMessage());
    if (probation_) {
        // Told once the answer is known to be this request's.
        responseNoticeHeld_ = true;
        return;
    }
    if (delegate_)
        delegate_->streamDidReceiveResponse(*this);
}

// Decides whether the answer counts before any of it is handed on. If a read of 260 bytes holds an
// answer ending at byte 200, the other 60 refuse it on an interface that had lost step; elsewhere
// the answer is accepted, the 60 are dropped and the interface is marked.
void VKUSBHTTPStream::accumulatorDidFinishParsingBody(VKHTTPResponseAccumulator &accumulator) {
    // Bytes in the same read after the answer's end: the device sent more than this answer.
    const quint64 followedInRead = accumulator.bytesAfterEnd();
    if (probation_) {
        // The interface had lost step: a late rest of an earlier answer may have come after this
        // request went out and been read as its answer. The device answers in order, so this
        // request's own answer would then follow it.
        const Drained after = pipe_ ? drain(timing_.drainQuiet) : Drained{};
        // A read error or a missing pipe also leaves quiet false and refuses the answer. The mark
        // and answerUnread_ stay set, so close() drains again and the next request starts under
        // the same doubt.
        if (followedInRead > 0 || after.dropped > 0 || !after.quiet) {
            VKLog(LogLevel::Warning,
                  "[VKUSBStream] - %lu bytes followed the answer on an interface that had lost step; "
                  "the answer is refused",
                  static_cast<unsigned long>(followedInRead + after.dropped));
            answerRefused_ = true;
            reportError(errorWithCode(VKHTTPStreamError::TransferFailed));
            return;
        }
        probation_ = false;
        // Comes before the marking below, so that an answer ended by quiet can put the mark back.
        VKUSBOutOfStepInterfaces::clear(interfaceKey());
    }
    // Cleared before the delegate calls: a close() made from one of them then has no answer left
    // to drain.
    answerUnread_ = false;
    if (followedInRead > 0) {
        VKLog(LogLevel::Warning, "[VKUSBStream] - %lu bytes followed the answer; they are dropped",
              static_cast<unsigned long>(followedInRead));
        VKUSBOutOfStepInterfaces::mark(interfaceKey());
    }
    if (endedByQuiet_) {
        // Where the device fell quiet was the end by our reckoning only: it may send more.
        VKUSBOutOfStepInterfaces::mark(interfaceKey());
    }
    // The held notice goes out first, which keeps the usual order of response, data, end. The flag
    // is reset before the call.
    if (std::exchange(responseNoticeHeld_, false) && delegate_)
        delegate_->streamDidReceiveResponse(*this);
    if (!delegate_)
        return;
    const QByteArray body = accumulator.body();
    VKLog(LogLevel::Debug, "[VKUSBStream] - Response complete, %lu bytes of body",
          static_cast<unsigned long>(body.size()));
    // An empty body gives no data notice, just the end. The delegate is tested again afterwards
    // because it may have removed itself during the call.
    if (!body.isEmpty())
        delegate_->streamDidReceiveData(*this, body);
    if (delegate_)
        delegate_->streamDidEnd(*this);
}

// The rest of the malformed answer may still be on its way; answerUnread_ stays true, so close()
// drops it.
void VKUSBHTTPStream::accumulatorHeaderDidFailParsingWithError(VKHTTPResponseAccumulator &,
                                                               const Error &error) {
    reportError(errorWithCode(VKHTTPStreamError::MalformedResponse, error));
}

VKUSBHTTPStream::Drained VKUSBHTTPStream::drain(double firstWait) {
    // A buffer of its own: the stream may be closed from a delegate call made while the
    // accumulator still parses the reading buffer, and the answer's end is checked from within
    // the accumulator's call.
    char buffer[kPieceSize];
    Drained drained;
    // Measured on the run loop's clock, not on the stream's. The limit is tested between reads, so
    // the last one may overrun it by its own wait.
    const auto deadline = RunLoop::Clock::now() + std::chrono::duration_cast<RunLoop::Clock::duration>(
                                                      std::chrono::duration<double>(timing_.drainLimit));
    double wait = firstWait;
    // The byte limit is also tested before a read, so the total can pass it by up to 1023: with
    // 1048575 bytes dropped, one more full read gives 1049599.
    while (drained.dropped < kDrainByteLimit && RunLoop::Clock::now() < deadline) {
        const auto read = pipe_->readToBuffer(buffer, kPieceSize, wait, wait);
        if (!read) {
            VKLog(LogLevel::Debug, "[VKUSBStream] - Dropped %lu unread bytes, then: %@",
                  static_cast<unsigned long>(drained.dropped), errorCodeText(read.error()));
            drained.error = read.error();
            return drained;
        }
        if (read.value() == 0) {
            if (drained.dropped > 0)
                VKLog(LogLevel::Debug, "[VKUSBStream] - Dropped %lu unread bytes",
                      static_cast<unsigned long>(drained.dropped));
            drained.quiet = true;
            return drained;
        }
        drained.dropped += read.value();
        // Once bytes have come, more may follow after a gap, so even a brief first check goes on
        // with the full quiet wait.
        wait = timing_.drainQuiet;
    }
    VKLog(LogLevel::Warning, "[VKUSBStream] - Dropped %lu unread bytes; the device still sends",
          static_cast<unsigned long>(drained.dropped));
    // A limit was reached: quiet is false and error is empty, which is how callers tell this from
    // a failed read.
    return drained;
}

// May be called from a delegate call while the accumulator is still parsing, so the accumulator
// and the reading buffer are left in place. A second call finds nothing to release and just
// disconnects the device again.
void VKUSBHTTPStream::close() {
    if (levelZeroRunLoopSource_)
        levelZeroRunLoopSource_->invalidate();
    levelZeroRunLoopSource_.reset();
    if (answerUnread_ && pipe_) {
        // Needs the pipe still open, so it precedes the closing below. Its result does not matter,
        // as the interface is marked either way.
        drain(timing_.drainQuiet);
        // The device may send the rest later still.
        VKUSBOutOfStepInterfaces::mark(interfaceKey());
    }
    answerUnread_ = false;
    // The pipe is closed before the interface it was built on.
    if (pipe_)
        pipe_->close();
    if (interface_)
        interface_->close();
    pipe_.reset();
    interface_.reset();
    requestData_.clear();
    if (readingTimer_)
        readingTimer_->invalidate();
    readingTimer_.reset();
    opened_ = false;
    if (device_)
        device_->disconnect();
}

} // namespace pravon
