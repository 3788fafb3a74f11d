// The system's scanner library (SANE) is one state per process: this holds it. The first user
// initialises the library, which stays loaded for the rest of the process (ending it unloads
// modules whose threads and caches may still be in use), and one process-wide lock serialises
// the calls into it (the library's modules are not safe to enter from two threads at once),
// but for the cancellation of a scan, which the library allows at any time.
//
// Threads: any thread. Owns nothing: the library's state is the process's.
#pragma once

#include "platform/foundation/Error.h"

#include <mutex>

namespace pravon {

class SaneLibrary {
public:
    // The lock every call into the library holds.
    static std::mutex &mutex();
    // Initialises the library when it is not yet; call with the lock held.
    static Status ensureInitialised();
    // The library's text for a status.
    static QString statusText(int status);
    // An error of ScannerErrorDomain for a status, with the library's text after `what`.
    static Error error(int status, const QString &what);
};

} // namespace pravon
