// The times (seconds) of one HTTP exchange over USB. The defaults are the device's; tests
// shorten them.
#pragma once

namespace pravon {

struct VKUSBHTTPStreamTiming {
    double openDeadline = 60;      // attempts to open an interface end after this
    double attemptPause = 3;       // between open attempts
    double sendDelay = 0.1;        // from opening to sending
    double writeRetryPause = 0.5;  // after a failed write or read try
    double readNoDataTimeout = 20; // a read's wait for its first byte
    double readCompletionTimeout = 60;
    double readPause = 0.3;      // after an empty read, until the next
    double responseTimeout = 40; // an empty call after this since sending fails the exchange
    double cancelAfter = 10;     // a cancelled waiter ends the exchange after this
    // An answer framed by neither a length nor chunked coding ends where the device has sent
    // nothing for this long: USB has no end of connection to end it.
    double unframedEndQuiet = 0.5;
    // An answer left before its end is read and dropped on closing until the device has sent
    // nothing for drainQuiet, but no longer than drainLimit. An interface that lost step is
    // drained the same way before the next request, and that request's answer counts only when
    // nothing follows it within drainQuiet.
    double drainQuiet = 0.5;
    double drainLimit = 5;
    // Before every request, a read this long takes what the device sent and nobody read.
    double pendingCheck = 0.01;
};

} // namespace pravon
