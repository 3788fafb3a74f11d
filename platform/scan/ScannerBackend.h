// The process-wide scanner backend: the system's scanner library unless another was set (tests
// set a simulated one).
// Threads: any thread. Owns: the shared backend.
#pragma once

#include "platform/scan/IScannerBackend.h"

#include <memory>

namespace pravon {

class ScannerBackend {
public:
    static std::shared_ptr<IScannerBackend> shared();
    // Replaces the shared backend (nullptr restores the scanner library). Objects made before
    // keep theirs.
    static void setShared(std::shared_ptr<IScannerBackend> backend);
};

} // namespace pravon
