// The scanning system seen from the program: the list of scanners it can reach now. The real
// backend asks the system's scanner library; the simulated one answers what a test set.
//
// Threads: devices() blocks while the modules answer (a network module may take seconds), so it
// is called on a worker thread, never on the main thread; calls may come from several threads
// and the backend serialises them. Owns nothing beyond its own state.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/scan/ScanTypes.h"

#include <vector>

namespace pravon {

// The error domain of the scanner backends; the code is the scanner library's status.
inline const QString ScannerErrorDomain = QStringLiteral("com.qz.platform.scan");

class IScannerBackend {
public:
    virtual ~IScannerBackend() = default;
    // Every scanner that the modules list now, in their order; an empty list when there is none.
    virtual Result<std::vector<ScannerDeviceEntry>> devices() = 0;
};

} // namespace pravon
