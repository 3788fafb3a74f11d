#include "platform/elevation/PakrunElevation.h"

#include "platform/elevation/SimulatedElevationBackend.h"

#include <QtGlobal>

namespace pravon {

IElevationBackendRef PakrunElevation::make(const QString &pkexecPath, PkexecElevationBackend::Mode mode) {
#ifdef PRAVON_DEVELOPMENT_BUILD
    if (qEnvironmentVariable(DemoVariable) == QLatin1String("simulated"))
        return std::make_shared<SimulatedElevationBackend>();
#endif
    return std::make_shared<PkexecElevationBackend>(pkexecPath, mode);
}

} // namespace pravon
