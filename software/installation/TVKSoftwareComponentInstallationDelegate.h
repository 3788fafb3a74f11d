// What a component installer reports to the software installation screen, on the main thread.
#pragma once

#include "platform/foundation/Error.h"

namespace pravon {

class TVKSoftwareComponentInstaller;

class TVKSoftwareComponentInstallationDelegate {
public:
    virtual ~TVKSoftwareComponentInstallationDelegate() = default;
    // May arrive inside the call that starts the download, when a cached package with its
    // signature is at hand; otherwise a timer delivers it.
    virtual void componentInstallerDidFinishDownloading(TVKSoftwareComponentInstaller &installer) = 0;
    virtual void componentInstallerDidFailToDownoadWithError(TVKSoftwareComponentInstaller &installer,
                                                            const Error &error) = 0;
    virtual void componentInstallerDidFinishInstalling(TVKSoftwareComponentInstaller &installer) = 0;
    // Arrives once the state is Failed and the installer has asked the runner to remove it as
    // delegate.
    virtual void componentInstallerDidFailToInstallWithError(TVKSoftwareComponentInstaller &installer,
                                                            const Error &error) = 0;
};

} // namespace pravon
