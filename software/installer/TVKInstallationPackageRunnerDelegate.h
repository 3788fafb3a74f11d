// What the installation package runner reports about one package, on the main thread. Every
// method defaults to doing nothing (an unimplemented method); didReportError has a query, since
// the runner looks for a delegate that takes errors.
#pragma once

#include "platform/foundation/Error.h"

namespace pravon {

class TVKInstallationPackageRunner;

class TVKInstallationPackageRunnerDelegate {
public:
    virtual ~TVKInstallationPackageRunnerDelegate() = default;
    virtual void installationPackageRunnerDidStart(TVKInstallationPackageRunner &) {}
    // Per cent, 0 to 100.
    virtual void installationPackageRunnerDidReportProgress(TVKInstallationPackageRunner &, float) {}
    virtual void installationPackageRunnerDidFinish(TVKInstallationPackageRunner &) {}
    virtual void installationPackageRunnerDidReportError(TVKInstallationPackageRunner &, const Error &) {}
    // True when installationPackageRunnerDidReportError is implemented.
    virtual bool takesInstallationErrors() const { return false; }
};

} // namespace pravon
