// What a stream attaches to a 401 response: the device's protection space, and the means to put
// credentials into a request message for the scheme the device asked for. Used on the thread of
// the exchange.
#pragma once

#include "devicekit/http/VKHTTPMessage.h"
#include "devicekit/http/VKURLProtectionSpace.h"

namespace pravon {

class IVKURLAuthenticationRequest {
public:
    virtual ~IVKURLAuthenticationRequest() = default;
    // Puts the credentials into the message so that they go out with it; false when that is not
    // possible (no user name, no usable challenge).
    virtual bool applyCredentialsForRequest(VKHTTPMessage &request, const QString &userName,
                                            const QString &password) = 0;
    virtual VKURLProtectionSpace protectionSpace() const = 0;
};

} // namespace pravon
