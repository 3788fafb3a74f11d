/*
 * Chooses between the two kinds of queue creation by the current user's rights and checks the
 * values that both need. sessionWithQueueName() passes the values on unchecked; each variant's
 * make() calls isValid() and returns null on failure, so callers must test the result.
 */
#include "printqueues/sessions/TVKDeviceQueueCreationSession.h"

#include "base/core/TVKUserManagement.h"
#include "printqueues/sessions/TVKDeviceQueueCreationCUPSSession.h"
#include "printqueues/sessions/TVKDeviceQueueCreationIPPSession.h"

#include <algorithm>

namespace pravon {

bool TVKDeviceQueueCreationSession::useCUPSCreationSession() {
    return TVKUserManagement::isCurrentUserAdministrator();
}

bool TVKDeviceQueueCreationSession::isValid(const QString &queueName, const QUrl &IPPPrinterURI,
                                            const QString &deviceURI, const QByteArray &PPDData) {
    // The device URI travels as an IPP "uri" value: printable ASCII, shorter than 1024 bytes.
    const bool deviceURIFits = !deviceURI.isEmpty() && deviceURI.size() < 1024 &&
                               std::all_of(deviceURI.cbegin(), deviceURI.cend(),
                                           [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7f; });
    // The name and the PPD are tested for null, not for emptiness: QString("") passes and
    // QString() fails. For the device URI, 1023 characters fit and 1024 do not; a space (0x20) or
    // a non-ASCII letter fails.
    return !queueName.isNull() && IPPPrinterURI.isValid() && !IPPPrinterURI.isEmpty() && deviceURIFits &&
           !PPDData.isNull();
}

std::shared_ptr<TVKDeviceQueueCreationSession>
TVKDeviceQueueCreationSession::sessionWithQueueName(const QString &queueName, const QUrl &IPPPrinterURI,
                                                    const QString &deviceURI, const QByteArray &PPDData,
                                                    const QString &location) {
    if (useCUPSCreationSession())
        return TVKDeviceQueueCreationCUPSSession::make(queueName, IPPPrinterURI, deviceURI, PPDData, location);
    return TVKDeviceQueueCreationIPPSession::make(queueName, IPPPrinterURI, deviceURI, PPDData, location);
}

} // namespace pravon
