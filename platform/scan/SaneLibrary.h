// The system's scanner library (SANE): its functions, looked up when the first listing or
// session needs them rather than linked at program start (the first window never scans), and
// its one state per process.
//
// The table is filled once, on whichever thread asks first, and is read-only afterwards. The
// first user initialises the library, which stays loaded and initialised for the rest of the
// process (ending it unloads modules whose threads and caches may still be in use), and one
// process-wide lock serialises the calls into it (the library's modules are not safe to enter
// from two threads at once), but for the cancellation of a scan, which the library allows at any
// time.
//
// Threads: any thread. Owns the table, which lives as long as the program; the library's state
// is the process's.
#pragma once

#include "platform/foundation/Error.h"

#include <mutex>

#include <sane/sane.h>

namespace pravon {

// One pointer per library function, named and typed as the library declares it.
struct SaneLibrary {
    // Debian 12's soname of the library (package libsane1).
    static constexpr const char *kSoname = "libsane.so.1";

    // The table, or the loader's error when the library or one of its functions is missing.
    static const Result<const SaneLibrary *> &load();

    // The lock every call into the library holds.
    static std::mutex &mutex();
    // The table of a library that is initialised: loads and initialises it when it is not yet;
    // call with the lock held. An error of ScannerErrorDomain when the library cannot be loaded
    // (ScannerStatus::LibraryUnavailable, the loader's error beneath) or does not start (the
    // library's status).
    static Result<const SaneLibrary *> ensureInitialised();

    // The library's text for a status.
    QString statusText(SANE_Status status) const;
    // An error of ScannerErrorDomain for a status, with the library's text after `what`.
    Error error(SANE_Status status, const QString &what) const;

    decltype(&::sane_init) sane_init = nullptr;
    decltype(&::sane_strstatus) sane_strstatus = nullptr;
    decltype(&::sane_get_devices) sane_get_devices = nullptr;
    decltype(&::sane_open) sane_open = nullptr;
    decltype(&::sane_get_option_descriptor) sane_get_option_descriptor = nullptr;
    decltype(&::sane_control_option) sane_control_option = nullptr;
    decltype(&::sane_start) sane_start = nullptr;
    decltype(&::sane_get_parameters) sane_get_parameters = nullptr;
    decltype(&::sane_read) sane_read = nullptr;
    decltype(&::sane_cancel) sane_cancel = nullptr;
    decltype(&::sane_close) sane_close = nullptr;
};

} // namespace pravon
