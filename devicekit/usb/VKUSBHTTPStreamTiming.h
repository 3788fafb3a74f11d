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
    double headerCheck = 10;     // first check of a framing-less error answer; grows by itself
    double responseTimeout = 40; // an empty call after this since sending fails the exchange
    double cancelAfter = 10;     // a cancelled waiter ends the exchange after this
    // An answer left before its end is read and dropped on closing until the device has sent
    // nothing for drainQuiet, but no longer than drainLimit.
    double drainQuiet = 0.5;
    double drainLimit = 5;
};

} // namespace pravon
