// What a scan helper tells the screen that drives it (all on the main thread). Every method has
// a default that does nothing; scanHelperDidEncounterError is the one a screen may leave out.
#pragma once

#include "discovery/scanning/ScanImage.h"
#include "platform/foundation/Error.h"

#include <QVariantMap>

namespace pravon {

class TVKScanHelper;

class TVKScanHelperDelegate {
public:
    virtual ~TVKScanHelperDelegate() = default;
    // The session is open and the device ready.
    virtual void scanHelperDidOpen(TVKScanHelper &) {}
    // The scanner's status information, as received.
    virtual void scanHelperDidUpdateStatusInfo(TVKScanHelper &, const QVariantMap &) {}
    // A new preview: the image assembled so far, or the overview image (null when it is gone).
    virtual void scanHelperDidUpdatePreviewImage(TVKScanHelper &, const ScanImage &) {}
    // The scan completed without error.
    virtual void scanHelperDidFinishPreview(TVKScanHelper &) {}
    // An error of the helper's domain (TVKScanHelper::ErrorDomain).
    virtual void scanHelperDidReportError(TVKScanHelper &, const Error &) {}
    // The device was removed.
    virtual void scanHelperDidLoseDevice(TVKScanHelper &) {}
    // An error the scanner reported outside the session's requests, as received.
    virtual void scanHelperDidEncounterError(TVKScanHelper &, const Error &) {}
};

} // namespace pravon
