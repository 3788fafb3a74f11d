// What a USB stream attaches to a 401 answer: the device's protection space (host: its serial
// number, port 0, protocol "usb", the realm of the Basic challenge or else the serial number),
// and Basic credentials for the next request. Threads: the exchange's. A plain value.
#pragma once

#include "devicekit/http/IVKURLAuthenticationRequest.h"
#include "devicekit/http/VKHTTPMessage.h"

#include <memory>
#include <optional>

namespace pravon {

class VKUSBStreamAuthenticationRequest : public IVKURLAuthenticationRequest {
public:
    // Null without a response or serial number, or when the challenge is not Basic.
    static std::shared_ptr<VKUSBStreamAuthenticationRequest>
    authenticationInfoWithDevice(const std::optional<QString> &serialNumber,
                                 const VKHTTPMessageRef &response);
    explicit VKUSBStreamAuthenticationRequest(VKURLProtectionSpace space) : space_(std::move(space)) {}

    bool applyCredentialsForRequest(VKHTTPMessage &request, const QString &userName,
                                    const QString &password) override;
    VKURLProtectionSpace protectionSpace() const override { return space_; }

    static std::optional<QString> base64Encode(const QString &text);
    // The scheme (the last token not followed by "=") and the realm parameter; false without a scheme.
    static bool parseAuthInfo(const QString &value, QString *method, std::optional<QString> *realm);

private:
    VKURLProtectionSpace space_;
};

} // namespace pravon
