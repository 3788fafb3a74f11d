#include "platform/scan/SaneLibrary.h"

#include "platform/scan/IScannerBackend.h"

#include <sane/sane.h>

namespace pravon {

namespace {

struct SaneLibraryState {
    std::mutex mutex;
    bool initialised = false;
};

// Never destroyed: the library stays initialised for the rest of the process.
SaneLibraryState &state() {
    static auto *libraryState = new SaneLibraryState;
    return *libraryState;
}

} // namespace

std::mutex &SaneLibrary::mutex() {
    return state().mutex;
}

Status SaneLibrary::ensureInitialised() {
    SaneLibraryState &library = state();
    if (library.initialised)
        return Status::success();
    SANE_Int version = 0;
    const SANE_Status status = sane_init(&version, nullptr);
    if (status != SANE_STATUS_GOOD)
        return error(int(status), QStringLiteral("The scanner library did not start"));
    library.initialised = true;
    return Status::success();
}

QString SaneLibrary::statusText(int status) {
    const char *text = sane_strstatus(SANE_Status(status));
    return text ? QString::fromUtf8(text) : QString::number(status);
}

Error SaneLibrary::error(int status, const QString &what) {
    return Error::make(ScannerErrorDomain, status, what + QStringLiteral(": ") + statusText(status));
}

} // namespace pravon
