// One HTTP/1.1 exchange with one of the maker's devices over a Vesk interface of its USB
// connection: opens the preferred interface that will open (attempts until a deadline, paused
// between them), writes the serialized request in pieces, reads the response with time-outs,
// parses it with the response accumulator and reports to its delegate like any other stream.
// A 401 answer carries a Basic authentication request. The written bytes of a request that
// carries credentials or a body stay out of the USB trace. An answer framed by neither a length
// nor chunked coding ends where the device falls quiet, as the end of a connection ends it on
// the network.
//
// The interface keeps what the device sent and nobody read: the next request on it would read
// that first, as the start of its own answer. So an answer left before its end (refused as
// malformed, timed out, closed by the caller midway) is read and dropped when the stream
// closes, until the device falls quiet, within a time and a byte limit; and the interface is
// marked as out of step (VKUSBOutOfStepInterfaces), since the device may still send the rest
// later. Every request first takes and drops what is waiting on the interface (nothing sent
// before the request answers it); on a marked interface it waits for the device to fall quiet
// first, and its answer counts only when nothing follows it: a late rest of an earlier answer
// arriving after the request went out is followed by the request's own answer, and the exchange
// then fails rather than hand on an answer that may be another's.
//
// Threads: opened, run and closed on the thread of its run loop, whose timers drive sending and
// reading (reads block that thread up to their time-outs, and so do the drains, up to the
// timing's drain limit). Owns its interface, pipe, accumulator and timers; closing disconnects
// the device.
#pragma once

#include "devicekit/http/IVKHTTPStream.h"
#include "devicekit/http/VKHTTPResponseAccumulator.h"
#include "devicekit/runloop/VKLevelZeroRunLoopSource.h"
#include "devicekit/usb/VKUSBDevice.h"
#include "devicekit/usb/VKUSBHTTPStreamStatus.h"
#include "devicekit/usb/VKUSBHTTPStreamTiming.h"
#include "devicekit/usb/VKUSBOutOfStepInterfaces.h"
#include "devicekit/usb/VKUSBPipe.h"
#include "platform/dispatch/RunLoopTimer.h"

#include <memory>

namespace pravon {

class VKUSBHTTPStream : public IVKHTTPStream,
                        public VKHTTPResponseAccumulatorDelegate,
                        public std::enable_shared_from_this<VKUSBHTTPStream> {
public:
    static constexpr std::uint32_t kPieceSize = 1024;
    static constexpr int kTries = 3;
    // The most bytes that one drain (of an answer left before its end, or of what waits on the
    // interface before a request) reads and drops.
    static constexpr std::uint64_t kDrainByteLimit = 1024 * 1024;

    VKUSBHTTPStream(VKUSBDeviceRef device, QList<std::shared_ptr<VKUSBIterfaceLocator>> interfaceLocators,
                    VKHTTPMessageRef request, VKUSBHTTPStreamTiming timing = {},
                    std::shared_ptr<VKUSBStreamClock> clock = nullptr);
    ~VKUSBHTTPStream() override;

    // The time-out is not used: the stream gives itself the timing's open deadline.
    Status openInRunLoop(const std::shared_ptr<RunLoop> &runLoop, Seconds timeout,
                         const std::function<bool()> &cancellation) override;
    void close() override;
    VKHTTPStreamDelegate *delegate() const override { return delegate_; }
    void setDelegate(VKHTTPStreamDelegate *delegate) override { delegate_ = delegate; }
    std::optional<VKHTTPHeaderFields> responseHeader() const override { return responseHeader_; }
    std::optional<int> statusCode() const override { return statusCode_; }
    std::shared_ptr<IVKURLAuthenticationRequest> authenticationRequest() const override {
        return authenticationRequest_;
    }
    Seconds minimumConnectionTimeout() const override { return 300s; }
    bool canBeInterrupted() const override { return canBeInterrupted_; }

    // The device's descriptors that the locators name, dedicated interfaces first: those whose
    // interface has no IPP-over-USB alternate, then the rest; within each, those without a
    // printer alternate first. Null when none.
    std::optional<QList<VKUSBInterfaceDescriptorRef>> buildSortedInterfaceDescriptorsForLocators() const;
    bool isOpened() const { return opened_; }

    // VKHTTPResponseAccumulatorDelegate
    void accumulatorDidFinishParsingHeader(VKHTTPResponseAccumulator &accumulator) override;
    void accumulatorDidFinishParsingBody(VKHTTPResponseAccumulator &accumulator) override;
    void accumulatorHeaderDidFailParsingWithError(VKHTTPResponseAccumulator &accumulator,
                                                  const Error &error) override;

    static Error streamErrorWithError(const Error &error);

private:
    void writeRequest();
    void readResponse();
    void schedule(double seconds, void (VKUSBHTTPStream::*step)());
    void waitForTimeout(double seconds);
    void finish();
    struct Drained {
        std::uint64_t dropped = 0;
        bool quiet = false;         // the device fell quiet (false: a limit or a read error ended it)
        std::optional<Error> error; // the read error that ended it
    };
    // Reads and drops bytes until a read brings none: the first read waits up to firstWait, the
    // following ones drainQuiet; within drainLimit and kDrainByteLimit.
    Drained drain(double firstWait);
    // Before the request: drops what waits on the interface, waiting for quiet on an interface
    // that lost step. False (the failure reported) when the device does not fall quiet.
    bool resynchronise();
    VKUSBOutOfStepInterfaces::Key interfaceKey() const;
    void reportError(const Error &error);
    static Error errorWithCode(int code, const std::optional<Error> &underlying = std::nullopt);

    VKUSBDeviceRef device_;
    QList<std::shared_ptr<VKUSBIterfaceLocator>> interfaceLocators_;
    VKHTTPMessageRef request_;
    VKUSBHTTPStreamTiming timing_;
    std::shared_ptr<VKUSBStreamClock> clock_;
    QByteArray requestData_;
    std::unique_ptr<VKHTTPResponseAccumulator> responseAccumulator_;
    std::optional<int> statusCode_;
    std::optional<VKHTTPHeaderFields> responseHeader_;
    std::shared_ptr<IVKURLAuthenticationRequest> authenticationRequest_;
    VKUSBInterfaceRef interface_;
    std::unique_ptr<VKUSBPipe> pipe_;
    std::shared_ptr<RunLoop> runLoop_;
    std::shared_ptr<RunLoopTimer> readingTimer_;
    std::shared_ptr<VKLevelZeroRunLoopSource> levelZeroRunLoopSource_;
    std::unique_ptr<VKUSBHTTPStreamStatus> streamStatus_;
    QByteArray bufferForReading_;
    bool opened_ = false;
    // Sending began and the answer was not read to its end.
    bool answerUnread_ = false;
    // The interface had lost step: the answer counts only when nothing follows it. The response
    // notice waits until then.
    bool probation_ = false;
    bool responseNoticeHeld_ = false;
    // The answer was refused after its header: nothing more of it reaches the delegate.
    bool answerRefused_ = false;
    // The answer had no length and ended where the device fell quiet.
    bool endedByQuiet_ = false;
    bool canBeInterrupted_ = true;
    VKHTTPStreamDelegate *delegate_ = nullptr;
};

} // namespace pravon
