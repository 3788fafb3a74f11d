/*
 * Turns an authentication challenge into an object that describes where credentials are needed and
 * can later put them on a request. The factory parses the response and fills the protection space,
 * with fallbacks for what the challenge leaves out; applying credentials is left to the parsed
 * authentication.
 */
#include "devicekit/http/VKNetworkURLAuthenticationRequest.h"

namespace pravon {

std::shared_ptr<VKNetworkURLAuthenticationRequest>
VKNetworkURLAuthenticationRequest::authenticationInfoWithURL(const QUrl &url, int statusCode,
                                                             const std::optional<VKHTTPHeaderFields> &response,
                                                             std::optional<int> remotePort) {
    if (!url.isValid() || !response)
        return nullptr;
    auto auth = VKHTTPAuthentication::makeFromResponse(statusCode, *response);
    if (!auth || !auth->isValid() || !auth->requiresUserNameAndPassword())
        return nullptr;
    VKURLProtectionSpace space;
    space.host = url.host();
    // QUrl::port() gives -1 when the URL names none, which becomes 0 here. The Secret Service
    // look-up adds a port attribute only above 0, so 0 matches on host and protocol alone.
    space.port = remotePort.value_or(std::max(url.port(), 0));
    space.protocol = url.scheme();
    // A challenge without a realm is filed under the host name.
    space.realm = auth->realm().isEmpty() ? url.host() : auth->realm();
    space.authenticationMethod =
        auth->method().isEmpty() ? VKURLProtectionSpace::authenticationMethodDefault() : auth->method();
    return std::make_shared<VKNetworkURLAuthenticationRequest>(auth, space);
}

VKNetworkURLAuthenticationRequest::VKNetworkURLAuthenticationRequest(std::shared_ptr<VKHTTPAuthentication> authentication,
                                                                     VKURLProtectionSpace protectionSpace)
    : authentication_(std::move(authentication)), protectionSpace_(std::move(protectionSpace)) {}

bool VKNetworkURLAuthenticationRequest::applyCredentialsForRequest(VKHTTPMessage &request, const QString &userName,
                                                                   const QString &password) {
    // An empty user name is refused before the request is touched; an empty password is passed on.
    // The constructor accepts a null authentication, hence the second test.
    if (userName.isEmpty() || !authentication_)
        return false;
    return authentication_->applyCredentials(request, userName, password);
}

} // namespace pravon
