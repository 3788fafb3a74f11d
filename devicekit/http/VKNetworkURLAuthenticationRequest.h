// The authentication request that the network stream attaches to a 401 response: the HTTP
// authentication made from the response and the device's protection space. Used on the thread of
// the exchange.
#pragma once

#include "devicekit/http/IVKURLAuthenticationRequest.h"
#include "devicekit/http/VKHTTPAuthentication.h"

#include <QUrl>
#include <memory>
#include <optional>

namespace pravon {

class VKNetworkURLAuthenticationRequest : public IVKURLAuthenticationRequest {
public:
    // Null without URL or response, when the response's challenge cannot be parsed or is of no
    // supported scheme. The port is the connection's remote port, else the URL's.
    static std::shared_ptr<VKNetworkURLAuthenticationRequest>
    authenticationInfoWithURL(const QUrl &url, int statusCode, const std::optional<VKHTTPHeaderFields> &response,
                              std::optional<int> remotePort);

    VKNetworkURLAuthenticationRequest(std::shared_ptr<VKHTTPAuthentication> authentication,
                                      VKURLProtectionSpace protectionSpace);

    bool applyCredentialsForRequest(VKHTTPMessage &request, const QString &userName, const QString &password) override;
    VKURLProtectionSpace protectionSpace() const override { return protectionSpace_; }
    const std::shared_ptr<VKHTTPAuthentication> &authentication() const { return authentication_; }

private:
    std::shared_ptr<VKHTTPAuthentication> authentication_;
    VKURLProtectionSpace protectionSpace_;
};

} // namespace pravon
