// Which elevation starts Pakrun: pkexec (or a direct start when this process runs as root), or,
// in a development build whose environment asks for it (DemoVariable set to "simulated", as the
// demo run of the run tree sets it), a direct start with this process's rights and environment.
// The demo run's Pakrun then reads the run's own settings, which name its throw-away package
// root, whoever runs the program: through pkexec it would run as root with root's settings and
// install into the system. A product build ignores the variable.
//
// Stateless; any thread.
#pragma once

#include "platform/elevation/IElevationBackend.h"
#include "platform/elevation/PkexecElevationBackend.h"

namespace pravon {

class PakrunElevation {
public:
    static constexpr const char *DemoVariable = "PRAVON_PAKRUN_ELEVATION";

    // Whether this run is a demo run whose Pakrun starts with this process's rights (a development
    // build whose environment asks for it).
    static bool isDemoRun();

    // The elevation of this run; `pkexecPath` and `mode` are those of the pkexec backend.
    static IElevationBackendRef make(const QString &pkexecPath = PkexecElevationBackend::DefaultPkexecPath,
                                     PkexecElevationBackend::Mode mode = PkexecElevationBackend::Mode::Automatic);
};

} // namespace pravon
