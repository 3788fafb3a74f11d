// The timing of one HTTP exchange over USB: whether the request went out and since when the
// response is awaited, how many response bytes came, and the waiting party's cancellation.
// Threads: the stream's. Owns the cancellation function.
#pragma once

#include "devicekit/usb/VKUSBStreamClock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class VKUSBHTTPStreamStatus {
public:
    VKUSBHTTPStreamStatus(std::function<bool()> cancellationBlock, std::shared_ptr<VKUSBStreamClock> clock)
        : cancellationBlock_(std::move(cancellationBlock)), clock_(std::move(clock)) {}

    // Only the first call counts: the response clock starts.
    void handleRequestSendCompletion() {
        if (requestSent_)
            return;
        requestSent_ = true;
        responseReadingStartDate_ = clock_->now();
    }
    bool isRequestSent() const { return requestSent_; }
    // Seconds since the request was sent; 0 before.
    double responseReadingTime() const {
        if (!responseReadingStartDate_)
            return 0;
        return std::chrono::duration<double>(clock_->now() - *responseReadingStartDate_).count();
    }
    bool isCancelled() const { return cancellationBlock_ && cancellationBlock_(); }
    const std::function<bool()> &cancellationBlock() const { return cancellationBlock_; }

    std::uint64_t responseBytesReaden = 0;

private:
    std::function<bool()> cancellationBlock_;
    std::shared_ptr<VKUSBStreamClock> clock_;
    bool requestSent_ = false;
    std::optional<RunLoop::TimePoint> responseReadingStartDate_;
};

} // namespace pravon
