// What the installer output reader reports, on the main thread. The first call is required; the
// others default to doing nothing (an unimplemented method).
#pragma once

#include "platform/foundation/Error.h"
#include "software/installer/TVKIPCSocket.h"

#include <QString>

namespace pravon {

class TVKInstallerOutputReader;

class TVKInstallerOutputReaderDelegate {
public:
    virtual ~TVKInstallerOutputReaderDelegate() = default;
    // Pakrun is ready; `replyPort` is its end of the channel for the start marker and the list.
    virtual void installerOutputReaderIsReadyForData(TVKInstallerOutputReader &reader, TVKIPCSocketRef replyPort) = 0;
    virtual void installerOutputReaderDidStartProcessingPackage(TVKInstallerOutputReader &, const QString &) {}
    virtual void installerOutputReaderDidReportProgress(TVKInstallerOutputReader &, float) {}
    virtual void installerOutputReaderDidFinish(TVKInstallerOutputReader &) {}
    virtual void installerOutputReaderDidReportError(TVKInstallerOutputReader &, const Error &) {}
};

} // namespace pravon
