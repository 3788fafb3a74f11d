// Where credentials apply: host, port, protocol (URL scheme), realm and authentication method of
// a device's challenge. A plain value; any thread.
#pragma once

#include <QString>

namespace pravon {

struct VKURLProtectionSpace {
    static QString authenticationMethodDefault() { return QStringLiteral("NSURLAuthenticationMethodDefault"); }
    static QString authenticationMethodHTTPBasic() { return QStringLiteral("NSURLAuthenticationMethodHTTPBasic"); }
    static QString authenticationMethodHTTPDigest() { return QStringLiteral("NSURLAuthenticationMethodHTTPDigest"); }

    QString host;
    int port = 0;
    QString protocol;
    QString realm;
    QString authenticationMethod;

    bool operator==(const VKURLProtectionSpace &) const = default;
};

} // namespace pravon
