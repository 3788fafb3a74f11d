// Redirection logic of the network stream: the target of a 3xx response (with the repairs of
// broken targets that devices send: a host that is not one, and an IPv6 link-local address
// without its interface) and the request that goes there. The shared expression is made once;
// any thread.
#pragma once

#include "devicekit/http/VKHTTPHeaderFields.h"
#include "devicekit/http/VKHTTPMessage.h"

#include <QRegularExpression>
#include <QUrl>
#include <optional>

namespace pravon {

class HttpReadStream;

class VKNetworkHTTPHelper {
public:
    // The target named by the response's Location field, resolved against baseURL; nullopt when
    // there is none or it is no valid URL. `stream` (may be null) gives the local interface.
    static std::optional<QUrl> redirectLocationURL(const VKHTTPHeaderFields &response, const QUrl &baseURL,
                                                   const HttpReadStream *stream);
    // A new request for the target with the original's method, version, fields and (PUT, POST)
    // body. Host is made for the target; Authorization stays only when the target has the same
    // scheme, host and port as the original request. Null when either argument is missing, and
    // when a request with a body would go to another origin (its 3xx is then the response).
    static VKHTTPMessageRef newRedirectedRequestForDestination(const std::optional<QUrl> &target,
                                                               const VKHTTPMessageRef &originalRequest);
    // Same scheme, host and port (the scheme's default port when none is given).
    static bool isSameOrigin(const QUrl &a, const QUrl &b);
    // Empty, or one to four hexadecimal digits (a fragment of an unbracketed IPv6 address).
    static bool isURLHostSuspicious(const QString &host);
    static const QRegularExpression &suspiciousHostExpression();
};

} // namespace pravon
