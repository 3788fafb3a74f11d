#include "printqueues/sessions/TVKCUPSSharedLock.h"

#include "platform/print/CupsPrintSystemBackend.h"

namespace pravon::NSLock_TVKCUPSSharedLock {

std::mutex &com_qz_tarvik_sharedCUPSLock() {
    // The queue listing already runs under the print system's process lock: one lock for both.
    return CupsPrintSystemBackend::processLock();
}

} // namespace pravon::NSLock_TVKCUPSSharedLock
