// The process-wide DNS-SD backend: the Avahi backend unless another was set (tests set a
// simulated one). Threads: any thread. Owns: the shared backend.
#pragma once

#include "platform/dnssd/IDNSSDBackend.h"

#include <memory>

namespace pravon {

class DNSSDBackend {
public:
    static std::shared_ptr<IDNSSDBackend> shared();
    // Replaces the shared backend (nullptr restores the Avahi backend). Objects made before keep
    // the backend they were made with.
    static void setShared(std::shared_ptr<IDNSSDBackend> backend);
};

} // namespace pravon
