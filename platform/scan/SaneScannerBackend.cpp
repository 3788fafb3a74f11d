#include "platform/scan/SaneScannerBackend.h"

#include <sane/sane.h>

#include <mutex>

namespace pravon {

namespace {

// The library's one state: whether it is initialised.
struct SaneLibraryState {
    std::mutex mutex;
    bool initialised = false;
};

// Never destroyed: the library stays initialised for the rest of the process.
SaneLibraryState &saneLibrary() {
    static auto *state = new SaneLibraryState;
    return *state;
}

QString saneText(const char *text) {
    return text ? QString::fromUtf8(text) : QString();
}

} // namespace

std::shared_ptr<SaneScannerBackend> SaneScannerBackend::make() {
    return std::shared_ptr<SaneScannerBackend>(new SaneScannerBackend());
}

SaneScannerBackend::SaneScannerBackend() = default;

SaneScannerBackend::~SaneScannerBackend() = default;

Result<std::vector<ScannerDeviceEntry>> SaneScannerBackend::devices() {
    SaneLibraryState &library = saneLibrary();
    std::lock_guard lock(library.mutex);
    if (!library.initialised) {
        SANE_Int version = 0;
        const SANE_Status status = sane_init(&version, nullptr);
        if (status != SANE_STATUS_GOOD)
            return Error::make(ScannerErrorDomain, int(status),
                               QStringLiteral("The scanner library did not start: %1")
                                   .arg(saneText(sane_strstatus(status))));
        library.initialised = true;
    }
    const SANE_Device **list = nullptr;
    const SANE_Status status = sane_get_devices(&list, SANE_FALSE);
    if (status != SANE_STATUS_GOOD)
        return Error::make(
            ScannerErrorDomain, int(status),
            QStringLiteral("The scanner list could not be read: %1").arg(saneText(sane_strstatus(status))));
    std::vector<ScannerDeviceEntry> entries;
    for (const SANE_Device **device = list; device && *device; ++device) {
        const SANE_Device &d = **device;
        if (!d.name || !*d.name)
            continue;
        entries.push_back({saneText(d.name), saneText(d.vendor), saneText(d.model), saneText(d.type)});
    }
    return entries;
}

} // namespace pravon
