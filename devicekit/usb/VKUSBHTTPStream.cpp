#include "devicekit/usb/VKUSBHTTPStream.h"

#include "devicekit/http/VKHTTPStreamError.h"
#include "devicekit/runloop/VKLog.h"
#include "devicekit/usb/VKUSBInterfaceError.h"
#include "devicekit/usb/VKUSBStreamAuthenticationRequest.h"
#include "platform/foundation/ErrorCodeNames.h"

#include <algorithm>

namespace pravon {

namespace {

RunLoop::TimePoint after(const std::shared_ptr<VKUSBStreamClock> &clock, double seconds) {
    return clock->now() +
           std::chrono::duration_cast<RunLoop::Clock::duration>(std::chrono::duration<double>(seconds));
}

// What the log tells of a request: its method and path and the length of its body. Neither the
// header fields nor the body go into the log: the body may carry a pass phrase (a wireless
// profile) and a header field credentials, and users hand their log on when they report a problem.
QString requestSummary(const VKHTTPMessage &request, qsizetype bodyLength) {
    const QString path = request.url().path(QUrl::FullyEncoded);
    return QStringLiteral("%1 %2, %3 bytes of body")
        .arg(QString::fromLatin1(request.method()), path.isEmpty() ? QStringLiteral("/") : path)
        .arg(bodyLength);
}

} // namespace

VKUSBHTTPStream::VKUSBHTTPStream(VKUSBDeviceRef device,
                                 QList<std::shared_ptr<VKUSBIterfaceLocator>> interfaceLocators,
                                 VKHTTPMessageRef request, VKUSBHTTPStreamTiming timing,
                                 std::shared_ptr<VKUSBStreamClock> clock)
    : device_(std::move(device)), interfaceLocators_(std::move(interfaceLocators)),
      request_(std::move(request)), timing_(timing),
      clock_(clock ? std::move(clock) : VKUSBStreamClock::shared()) {}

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
    const auto rank = [this](const VKUSBInterfaceDescriptorRef &d) {
        const bool sharedWithIPP = device_->interfaceDescriptorHasAlternatesMatchingPredicate(
            d, [](const VKUSBInterfaceDescriptor &a) { return a.isAirPrintInterface(); });
        const bool sharedWithPrinting = device_->interfaceDescriptorHasAlternatesMatchingPredicate(
            d, [](const VKUSBInterfaceDescriptor &a) { return a.isPrintInterface(); });
        return (sharedWithIPP ? 2 : 0) + (sharedWithPrinting ? 1 : 0);
    };
    QList<VKUSBInterfaceDescriptorRef> sorted = *named;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const VKUSBInterfaceDescriptorRef &a, const VKUSBInterfaceDescriptorRef &b) {
                         return rank(a) < rank(b);
                     });
    return sorted;
}

Status VKUSBHTTPStream::openInRunLoop(const std::shared_ptr<RunLoop> &runLoop, Seconds,
                                      const std::function<bool()> &cancellation) {
    const auto unavailable = [] {
        Error e = errorWithCode(VKHTTPStreamError::TransferFailed);
        e.userInfo.insert(VKHTTPStreamError::nonRecoverableErrorInfoKey(), true);
        return e;
    };
    if (!device_ || !device_->isConnected())
        return unavailable();
    if (responseAccumulator_)
        responseAccumulator_->setDelegate(nullptr);
    responseAccumulator_ = std::make_unique<VKHTTPResponseAccumulator>(request_, this);
    const auto descriptors = buildSortedInterfaceDescriptorsForLocators();
    if (!descriptors)
        return unavailable();
    runLoop_ = runLoop ? runLoop : RunLoop::current();

    std::optional<Error> lastError;
    const auto deadline = after(clock_, timing_.openDeadline);
    while (clock_->now() < deadline) {
        VKLog(LogLevel::Debug, "[VKUSBStream] - Opening the connection");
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
        if (clock_->wait(*runLoop_, timing_.attemptPause, cancellation))
            break;
    }
    if (!interface_) {
        VKLog(LogLevel::Error, "[VKUSBStream] - Failed to open USB interface: %@:%@",
              lastError ? lastError->domain : QStringLiteral("[nil]"),
              lastError ? errorCodeText(*lastError) : QStringLiteral("0"));
        const bool held = lastError && lastError->domain == VKUSBInterfaceError::domain() &&
                          lastError->code == VKUSBInterfaceError::ExclusiveAccess;
        return errorWithCode(held ? VKHTTPStreamError::InterfaceBusy : VKHTTPStreamError::TransferFailed,
                             lastError);
    }

    levelZeroRunLoopSource_ = VKLevelZeroRunLoopSource::make();
    levelZeroRunLoopSource_->scheduleInRunLoop(runLoop_);
    requestData_ = request_->serializedRequest();
    // Credentials and bodies (a wireless profile's pass phrase) never reach the USB trace.
    pipe_->setRecordsWrittenBytes(!request_->headerField(QStringLiteral("Authorization")) &&
                                  request_->body().isEmpty());
    // A write the device does not drain ends when the exchange is cancelled, not only at its time-out.
    pipe_->setCancellation(cancellation);
    streamStatus_ = std::make_unique<VKUSBHTTPStreamStatus>(cancellation, clock_);
    VKLog(LogLevel::Debug, "[VKUSBStream] - Start pulling data from the pipe");
    schedule(timing_.sendDelay, &VKUSBHTTPStream::writeRequest);
    opened_ = true;
    return Status::success();
}

void VKUSBHTTPStream::schedule(double seconds, void (VKUSBHTTPStream::*step)()) {
    if (readingTimer_)
        readingTimer_->invalidate();
    std::weak_ptr<VKUSBHTTPStream> weak = weak_from_this();
    const auto fireDate = RunLoop::Clock::now() + std::chrono::duration_cast<RunLoop::Clock::duration>(
                                                      std::chrono::duration<double>(seconds));
    readingTimer_ = RunLoopTimer::scheduled(runLoop_, fireDate, [weak, step](RunLoopTimer &) {
        if (auto self = weak.lock())
            ((*self).*step)();
    });
}

void VKUSBHTTPStream::waitForTimeout(double seconds) {
    if (runLoop_)
        clock_->wait(*runLoop_, seconds, nullptr);
}

void VKUSBHTTPStream::writeRequest() {
    const auto self = shared_from_this();
    if (readingTimer_)
        readingTimer_->invalidate();
    readingTimer_.reset();
    canBeInterrupted_ = false;
    VKLog(LogLevel::Debug, "[VKUSBStream] - Sending request to Vesk interface: %@",
          requestSummary(*request_, request_->body().size()));
    // From the first write on, the device may answer (a failed write may have delivered part).
    answerUnread_ = true;
    for (qsizetype offset = 0; offset < requestData_.size() && opened_;) {
        const auto piece = std::uint32_t(std::min<qsizetype>(kPieceSize, requestData_.size() - offset));
        std::optional<Error> lastError;
        bool sent = false;
        for (int attempt = 0; attempt < kTries && !sent && opened_; ++attempt) {
            const auto written = pipe_->writeBuffer(requestData_.constData() + offset, piece);
            if (written && written.value()) {
                sent = true;
            } else {
                lastError = written ? std::nullopt : std::optional<Error>(written.error());
                if (attempt + 1 < kTries)
                    waitForTimeout(timing_.writeRetryPause);
            }
        }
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
    streamStatus_->handleRequestSendCompletion();
    responseHeaderCheckTimeout_ = timing_.headerCheck;
    readResponse();
}

void VKUSBHTTPStream::finish() {
    canBeInterrupted_ = true;
    if (levelZeroRunLoopSource_)
        levelZeroRunLoopSource_->signal();
}

void VKUSBHTTPStream::readResponse() {
    const auto self = shared_from_this();
    if (readingTimer_)
        readingTimer_->invalidate();
    readingTimer_.reset();
    if (!opened_ || !pipe_)
        return;
    VKLog(LogLevel::Debug, "[VKUSBStream] - Reading the response");
    const std::uint64_t before = streamStatus_->responseBytesReaden;
    if (bufferForReading_.isEmpty())
        bufferForReading_ = QByteArray(kPieceSize + 1, '\0');
    for (;;) {
        std::optional<Error> lastError;
        std::optional<std::uint32_t> count;
        for (int attempt = 0; attempt < kTries && !count; ++attempt) {
            const auto read = pipe_->readToBuffer(bufferForReading_.data(), kPieceSize,
                                                  timing_.readNoDataTimeout, timing_.readCompletionTimeout);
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
            reportError(streamErrorWithError(*lastError));
            return;
        }
        VKLog(LogLevel::Debug, "[VKUSBStream] - Read bytes from USB port: %lu",
              static_cast<unsigned long>(*count));
        if (*count == 0)
            break;
        streamStatus_->responseBytesReaden += *count;
        responseAccumulator_->appendData(QByteArrayView(bufferForReading_.constData(), qsizetype(*count)));
        if (!opened_ || !responseAccumulator_->isWaitingForData()) {
            finish();
            return;
        }
    }
    if (streamStatus_->responseBytesReaden > before) {
        canBeInterrupted_ = false;
    } else {
        const double elapsed = streamStatus_->responseReadingTime();
        if (elapsed > responseHeaderCheckTimeout_) {
            if (statusCode_ && *statusCode_ != 200 && responseHeader_ &&
                !responseHeader_->contains(QStringLiteral("Transfer-Encoding")) &&
                !responseHeader_->contains(QStringLiteral("Content-Length"))) {
                VKLog(LogLevel::Info, "[VKUSBHTTPStream] - Device did report error code");
                if (delegate_)
                    delegate_->streamDidEnd(*this);
                finish();
                return;
            }
            responseHeaderCheckTimeout_ += timing_.headerCheck;
        }
        if (elapsed > timing_.responseTimeout) {
            VKLog(LogLevel::Error, "[VKUSBStream] - Response timeout, report error");
            reportError(errorWithCode(VKHTTPStreamError::TimedOut));
            return;
        }
        if (elapsed > timing_.cancelAfter && streamStatus_->isCancelled()) {
            VKLog(LogLevel::Warning, "[VKUSBStream] - Response timeout, allow cancel");
            finish();
            return;
        }
    }
    VKLog(LogLevel::Debug, "[VKUSBStream] - Schedule new read");
    schedule(timing_.readPause, &VKUSBHTTPStream::readResponse);
}

void VKUSBHTTPStream::reportError(const Error &error) {
    finish();
    if (delegate_)
        delegate_->streamDidFailWithError(*this, error);
}

void VKUSBHTTPStream::accumulatorDidFinishParsingHeader(VKHTTPResponseAccumulator &accumulator) {
    statusCode_ = int(accumulator.statusCode());
    responseHeader_ = accumulator.responseHeader();
    VKLog(LogLevel::Debug, "[VKUSBStream] - Response status %ld", static_cast<long>(*statusCode_));
    if (*statusCode_ == 401)
        authenticationRequest_ = VKUSBStreamAuthenticationRequest::authenticationInfoWithDevice(
            device_ ? device_->serialNumber() : std::nullopt, accumulator.responseMessage());
    if (delegate_)
        delegate_->streamDidReceiveResponse(*this);
}

void VKUSBHTTPStream::accumulatorDidFinishParsingBody(VKHTTPResponseAccumulator &accumulator) {
    answerUnread_ = false;
    if (!delegate_)
        return;
    const QByteArray body = accumulator.body();
    VKLog(LogLevel::Debug, "[VKUSBStream] - Response complete, %lu bytes of body",
          static_cast<unsigned long>(body.size()));
    if (!body.isEmpty())
        delegate_->streamDidReceiveData(*this, body);
    if (delegate_)
        delegate_->streamDidEnd(*this);
}

void VKUSBHTTPStream::accumulatorHeaderDidFailParsingWithError(VKHTTPResponseAccumulator &,
                                                               const Error &error) {
    reportError(errorWithCode(VKHTTPStreamError::MalformedResponse, error));
}

void VKUSBHTTPStream::drainUnreadAnswer() {
    // A buffer of its own: the stream may be closed from a delegate call made while the
    // accumulator still parses the reading buffer.
    char buffer[kPieceSize];
    std::uint64_t dropped = 0;
    const auto deadline = RunLoop::Clock::now() + std::chrono::duration_cast<RunLoop::Clock::duration>(
                                                      std::chrono::duration<double>(timing_.drainLimit));
    while (dropped < kDrainByteLimit && RunLoop::Clock::now() < deadline) {
        const auto read = pipe_->readToBuffer(buffer, kPieceSize, timing_.drainQuiet, timing_.drainQuiet);
        if (!read) {
            VKLog(LogLevel::Debug, "[VKUSBStream] - Dropped %lu unread bytes of the answer, then: %@",
                  static_cast<unsigned long>(dropped), errorCodeText(read.error()));
            return;
        }
        if (read.value() == 0) {
            VKLog(LogLevel::Debug, "[VKUSBStream] - Dropped %lu unread bytes of the answer",
                  static_cast<unsigned long>(dropped));
            return;
        }
        dropped += read.value();
    }
    VKLog(LogLevel::Warning, "[VKUSBStream] - Dropped %lu unread bytes of the answer; the device still sends",
          static_cast<unsigned long>(dropped));
}

void VKUSBHTTPStream::close() {
    if (levelZeroRunLoopSource_)
        levelZeroRunLoopSource_->invalidate();
    levelZeroRunLoopSource_.reset();
    if (answerUnread_ && pipe_)
        drainUnreadAnswer();
    answerUnread_ = false;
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
