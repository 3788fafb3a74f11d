/*
 * Keeps one backend pointer behind a mutex, filling it with the Avahi backend whenever a request
 * finds it empty, and builds the error dictionaries.
 */
#include "platform/dnssd/DNSSDBackend.h"

#include "platform/dnssd/AvahiDNSSDBackend.h"

#include <mutex>

namespace pravon {

namespace {
std::mutex sharedMutex;
std::shared_ptr<IDNSSDBackend> sharedBackend;
} // namespace

QVariantMap makeDNSSDErrorDict(int code, const QString &description) {
    return {{DNSSDErrorKeys::ErrorCode, code},
            {DNSSDErrorKeys::ErrorDomain, 10},
            {DNSSDErrorKeys::Description, description}};
}

std::shared_ptr<IDNSSDBackend> DNSSDBackend::shared() {
    std::lock_guard lock(sharedMutex);
    if (!sharedBackend)
        sharedBackend = std::make_shared<AvahiDNSSDBackend>();
    // The returned copy is made while the lock is still held, so a concurrent setShared() cannot
    // change the pointer during the read.
    return sharedBackend;
}

void DNSSDBackend::setShared(std::shared_ptr<IDNSSDBackend> backend) {
    std::lock_guard lock(sharedMutex);
    sharedBackend = std::move(backend);
}

} // namespace pravon
