// The scanner backend over the system's scanner library (SANE). The library is one state per
// process, so every backend object shares it: the first listing initialises the library, which
// then stays loaded for the rest of the process (ending it unloads modules whose threads and
// caches may still be in use, and a later start would load them all again), and one
// process-wide lock serialises all calls into it. The library is opened by the first listing
// too (SaneLibrary): when it cannot be, every listing fails with an error of ScannerErrorDomain.
// Which modules it loads and how they are set up is the library's configuration
// (SANE_CONFIG_DIR names another configuration folder).
//
// Threads: devices() on worker threads (it blocks, see IScannerBackend); construction and
// destruction on any thread. Owns nothing: the library's state is the process's.
#pragma once

#include "platform/scan/IScannerBackend.h"

#include <memory>

namespace pravon {

class SaneScannerBackend : public IScannerBackend {
public:
    static std::shared_ptr<SaneScannerBackend> make();
    ~SaneScannerBackend() override;
    SaneScannerBackend(const SaneScannerBackend &) = delete;
    SaneScannerBackend &operator=(const SaneScannerBackend &) = delete;

    Result<std::vector<ScannerDeviceEntry>> devices() override;

private:
    SaneScannerBackend();
};

} // namespace pravon
