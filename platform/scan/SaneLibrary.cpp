/*
 * Loads the SANE functions into a table, starts the library once and turns its statuses into
 * errors. ensureInitialised() builds on load() and then calls sane_init, unless an earlier call
 * succeeded. The flag that records this has no lock of its own: callers take mutex() first and
 * keep it for the library calls that follow.
 */
#include "platform/scan/SaneLibrary.h"

#include "platform/foundation/SharedLibrary.h"
#include "platform/scan/IScannerBackend.h"
#include "platform/scan/IScannerSessionDriver.h"

namespace pravon {

namespace {

struct SaneLibraryState {
    std::mutex mutex;
    bool initialised = false;
};

// Never destroyed: the library stays initialised for the rest of the process.
SaneLibraryState &state() {
    // A function-local static is created once even when several threads arrive together, and the
    // bare pointer means no destructor runs at exit.
    static auto *libraryState = new SaneLibraryState;
    return *libraryState;
}

} // namespace

const Result<const SaneLibrary *> &SaneLibrary::load() {
    return loadLibraryTable<SaneLibrary>([](SaneLibrary &table) {
        SharedLibrary library(SaneLibrary::kSoname);
        library.resolve(table.sane_init, "sane_init");
        library.resolve(table.sane_strstatus, "sane_strstatus");
        library.resolve(table.sane_get_devices, "sane_get_devices");
        library.resolve(table.sane_open, "sane_open");
        library.resolve(table.sane_get_option_descriptor, "sane_get_option_descriptor");
        library.resolve(table.sane_control_option, "sane_control_option");
        library.resolve(table.sane_start, "sane_start");
        library.resolve(table.sane_get_parameters, "sane_get_parameters");
        library.resolve(table.sane_read, "sane_read");
        library.resolve(table.sane_cancel, "sane_cancel");
        library.resolve(table.sane_close, "sane_close");
        // Single lookups are not checked; this one result after the last of them decides whether
        // the table is usable.
        return library.error();
    });
}

std::mutex &SaneLibrary::mutex() {
    return state().mutex;
}

Result<const SaneLibrary *> SaneLibrary::ensureInitialised() {
    const Result<const SaneLibrary *> &loaded = load();
    if (!loaded)
        return Error::make(ScannerErrorDomain, ScannerStatus::LibraryUnavailable,
                           QStringLiteral("The scanner library could not be loaded"), loaded.error());
    const SaneLibrary *sane = loaded.value();
    SaneLibraryState &library = state();
    if (library.initialised)
        return sane;
    SANE_Int version = 0;
    // No authorisation callback is passed, so the library has no way to ask for a user name or
    // password.
    const SANE_Status status = sane->sane_init(&version, nullptr);
    if (status != SANE_STATUS_GOOD)
        return sane->error(status, QStringLiteral("The scanner library did not start"));
    // Set only after success, so a failed start is tried again by the next caller.
    library.initialised = true;
    return sane;
}

QString SaneLibrary::statusText(SANE_Status status) const {
    const char *text = sane_strstatus(status);
    // Without a text the number stands in, so the message still identifies the status.
    return text ? QString::fromUtf8(text) : QString::number(int(status));
}

Error SaneLibrary::error(SANE_Status status, const QString &what) const {
    return Error::make(ScannerErrorDomain, int(status), what + QStringLiteral(": ") + statusText(status));
}

} // namespace pravon
