/*
 * Keeps one backend for the whole process behind a mutex, made at the first request, so that
 * threads asking at the same moment get the same object and none sees a half-done replacement.
 */
#include "platform/scan/ScannerBackend.h"

#include "platform/scan/SaneScannerBackend.h"

#include <mutex>

namespace pravon {

namespace {
std::mutex sharedScannerBackendMutex;
std::shared_ptr<IScannerBackend> sharedScannerBackend;
} // namespace

std::shared_ptr<IScannerBackend> ScannerBackend::shared() {
    std::lock_guard lock(sharedScannerBackendMutex);
    if (!sharedScannerBackend)
        sharedScannerBackend = SaneScannerBackend::make();
    return sharedScannerBackend;
}

void ScannerBackend::setShared(std::shared_ptr<IScannerBackend> backend) {
    std::lock_guard lock(sharedScannerBackendMutex);
    sharedScannerBackend = std::move(backend);
}

} // namespace pravon
