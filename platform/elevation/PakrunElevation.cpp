/*
 * Picks the elevation backend anew at each make() call; a demo run ignores both pkexec arguments.
 */
#include "platform/elevation/PakrunElevation.h"

#include "platform/elevation/SimulatedElevationBackend.h"

#include <QtGlobal>

namespace pravon {

bool PakrunElevation::isDemoRun() {
#ifdef PRAVON_DEVELOPMENT_BUILD
    // The match is exact: "Simulated" or an unset variable leads to the pkexec backend.
    return qEnvironmentVariable(DemoVariable) == QLatin1String("simulated");
#else
    return false;
#endif
}

IElevationBackendRef PakrunElevation::make(const QString &pkexecPath, PkexecElevationBackend::Mode mode) {
    if (isDemoRun())
        return std::make_shared<SimulatedElevationBackend>();
    return std::make_shared<PkexecElevationBackend>(pkexecPath, mode);
}

} // namespace pravon
