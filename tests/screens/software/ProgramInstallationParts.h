// What a software installation uses of the system, as the program gives it: the user's download
// cache, logind's idle-sleep inhibitor and the statvfs free-space probe. For the tests that run an
// installation the way the program does. Header-only; main thread.
#pragma once

#include "platform/foundation/FreeSpaceProbe.h"
#include "platform/power/LogindIdleSleepInhibitor.h"
#include "screens/software/model/TVKSoftwareInstallationModel.h"
#include "software/downloads/TVKSoftwareDownloadCache.h"

namespace pravon::test {

// The dependencies with the program's system services where the test set none.
inline TVKSoftwareInstallationDependencies withProgramDefaults(TVKSoftwareInstallationDependencies dependencies) {
    if (!dependencies.installer.downloadCache)
        dependencies.installer.downloadCache = &TVKSoftwareDownloadCache::defaultCache();
    if (!dependencies.inhibitor)
        dependencies.inhibitor = LogindIdleSleepInhibitor::systemInhibitor();
    if (!dependencies.freeSpace)
        dependencies.freeSpace = StatvfsFreeSpaceProbe::shared();
    return dependencies;
}

} // namespace pravon::test
