/*
 * Hands out one print system backend for the whole process. A backend set through setShared()
 * wins; otherwise one is built for the current host and port and reused while both stay the same.
 * One mutex guards both pointers.
 */
#include "printqueues/system/TVKPrintSystem.h"

#include "ipp/IPPServerSettings.h"
#include "platform/print/CupsPrintSystemBackend.h"

#include <mutex>

namespace pravon {

namespace {
std::mutex mutex;
std::shared_ptr<IPrintSystemBackend> installed;
std::shared_ptr<CupsPrintSystemBackend> configured;
} // namespace

std::shared_ptr<IPrintSystemBackend> TVKPrintSystem::shared() {
    const QString host = IPPServerSettings::localServerHost();
    const int port = IPPServerSettings::localServerPort();
    std::lock_guard lock(mutex);
    if (installed)
        return installed;
    // Callers still holding the former backend keep it alive through their own pointer.
    if (!configured || configured->host() != host || configured->port() != port)
        configured = std::make_shared<CupsPrintSystemBackend>(host, port);
    return configured;
}

void TVKPrintSystem::setShared(std::shared_ptr<IPrintSystemBackend> backend) {
    std::lock_guard lock(mutex);
    installed = std::move(backend);
}

} // namespace pravon
