// Hears the one result of a PPD provider's run: the PPD text or none, and an error or none.
// Called on the main thread.
#pragma once

#include "platform/foundation/Error.h"

#include <QString>
#include <optional>

namespace pravon {

class TVKDeviceQueuePPDProvider;

class TVKDeviceQueuePPDProviderDelegate {
public:
    virtual ~TVKDeviceQueuePPDProviderDelegate() = default;
    virtual void deviceQueuePPDProviderDidObtainPPDContent(TVKDeviceQueuePPDProvider &provider,
                                                           const std::optional<QString> &PPDContent,
                                                           const std::optional<Error> &error) = 0;
};

} // namespace pravon
