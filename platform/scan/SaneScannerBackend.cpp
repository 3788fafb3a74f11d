/*
 * Lists the scanners SANE reports and copies each into an entry of its own. One lock covers
 * starting the library, asking for the list and copying it.
 */
#include "platform/scan/SaneScannerBackend.h"

#include "platform/scan/SaneLibrary.h"

#include <sane/sane.h>

namespace pravon {

namespace {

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
    std::lock_guard lock(SaneLibrary::mutex());
    const Result<const SaneLibrary *> started = SaneLibrary::ensureInitialised();
    if (!started)
        return started.error();
    const SaneLibrary &sane = *started.value();
    const SANE_Device **list = nullptr;
    // SANE_FALSE asks for network scanners as well as local ones.
    const SANE_Status status = sane.sane_get_devices(&list, SANE_FALSE);
    if (status != SANE_STATUS_GOOD)
        return sane.error(status, QStringLiteral("The scanner list could not be read"));
    std::vector<ScannerDeviceEntry> entries;
    for (const SANE_Device **device = list; device && *device; ++device) {
        const SANE_Device &d = **device;
        // The name is what opens a scanner later, so an entry without one would be of no use.
        if (!d.name || !*d.name)
            continue;
        // The strings belong to the library and may go with the next listing, hence copies made
        // under the lock.
        entries.push_back({saneText(d.name), saneText(d.vendor), saneText(d.model), saneText(d.type)});
    }
    return entries;
}

} // namespace pravon
