/*
 * Prepares the request that follows an HTTP redirection, in two steps. redirectLocationURL turns
 * the Location field into a target URL, mending hosts that cannot be used as sent;
 * newRedirectedRequestForDestination then copies the original request onto that target, without
 * what was meant for the first origin alone. Nothing is sent here. An absent URL from the first
 * step may be handed straight to the second, which answers it with null: no request to follow.
 */
#include "devicekit/http/VKNetworkHTTPHelper.h"

#include "devicekit/http/VKSocketTools.h"
#include "devicekit/runloop/VKLog.h"
#include "devicekit/url/VKURL.h"
#include "platform/net/HttpReadStream.h"

namespace pravon {

// One to four hex digits and nothing else, the look of a single IPv6 group: "fe80" matches,
// "cafe.local" does not. A real short name such as "cafe" matches too, and is then replaced by the
// original host.
const QRegularExpression &VKNetworkHTTPHelper::suspiciousHostExpression() {
    static const QRegularExpression expression(QStringLiteral("^[a-f0-9]{1,4}$"),
                                               QRegularExpression::CaseInsensitiveOption);
    return expression;
}

bool VKNetworkHTTPHelper::isURLHostSuspicious(const QString &host) {
    return host.isEmpty() || suspiciousHostExpression().match(host).hasMatch();
}

std::optional<QUrl> VKNetworkHTTPHelper::redirectLocationURL(const VKHTTPHeaderFields &response, const QUrl &baseURL,
                                                             const HttpReadStream *stream) {
    QString location = response.valueOr(QStringLiteral("Location"));
    if (location.isEmpty())
        return std::nullopt;
    // Repeated fields are joined by ", " when merged, so the first one counts: "/a, /b" gives
    // "/a". A single location that holds ", " is cut there as well.
    const qsizetype comma = location.indexOf(QLatin1String(", "));
    if (comma >= 0)
        location = location.left(comma);
    location = location.trimmed();

    // Filled in with the host's place in the location, so that the host alone can be exchanged
    // below and the rest of the text stays.
    VKTextRange range;
    if (const std::optional<QString> host = VKURL::hostFromURI(location, &range)) {
        if (!VKURL::isCorrectHostHame(*host) || isURLHostSuspicious(*host)) {
            VKLog(LogLevel::Warning, "[VKNetworkHTTPHelper] - Incorrect host is reported in redirection request: %@. Use the original host.",
                  location);
            // An IPv6 host of the original URL goes in with its brackets.
            const QString original = VKURL::prepareAndEscapeHost(baseURL.host());
            // Without a host in the base URL there is nothing to put in, and the location goes on
            // unchanged.
            if (!original.isEmpty()) {
                location.replace(range.location, range.length, original);
                VKLog(LogLevel::Warning, "[VKNetworkHTTPHelper] - Redirection URL adjusted to %@", location);
            }
        } else if (VKURL::isIPv6LinkLocalAddressHostWithUnspecifiedInterface(*host)) {
            VKLog(LogLevel::Debug, "[VKNetworkHTTPHelper]  Need to adjust IPV6 link local redirection URL with the interface");
            // A link-local address is only reachable together with an interface, so the one the
            // response's stream runs over is taken; with no stream there is no name.
            const std::optional<QString> name =
                stream ? VKSocketTools::interfaceNameForNetworkStream(*stream) : std::nullopt;
            if (name) {
                // Inside a URL the zone's percent sign must itself be escaped, while the colons
                // stay: fe80::1 on eth0 becomes fe80::1%eth0, then [fe80::1%25eth0].
                const QString zoned = QStringLiteral("%1%%2").arg(*host, *name);
                const QString escaped = QString::fromLatin1(QUrl::toPercentEncoding(zoned, ":"));
                location.replace(range.location, range.length, QLatin1Char('[') + escaped + QLatin1Char(']'));
                VKLog(LogLevel::Warning, "[VKNetworkHTTPHelper] - Link local URL adjusted to %@", location);
            } else {
                VKLog(LogLevel::Warning, "[VKNetworkHTTPHelper] - Can't determine network interface. URL is leaved unchanged");
            }
        }
    }
    // Strict mode refuses a malformed location instead of repairing it.
    const QUrl relative(location, QUrl::StrictMode);
    if (!relative.isValid())
        return std::nullopt;
    const QUrl result = baseURL.isEmpty() ? relative : baseURL.resolved(relative);
    if (!result.isValid() || result.isEmpty())
        return std::nullopt;
    return result;
}

// The status code plays no part: the method is kept, so a POST stays a POST. Null means that the
// redirection is not to be followed.
VKHTTPMessageRef VKNetworkHTTPHelper::newRedirectedRequestForDestination(const std::optional<QUrl> &target,
                                                                         const VKHTTPMessageRef &originalRequest) {
    if (!target || !originalRequest)
        return nullptr;
    auto request = VKHTTPMessage::makeRequest(originalRequest->method(), *target, originalRequest->httpVersion());
    request->headerFields() = originalRequest->headerFields();
    // Host names the target, never the host that sent the redirection.
    if (request->headerField(QStringLiteral("Host"))) {
        // A colon in the host marks an IPv6 address, which needs brackets to stand apart from the
        // port: fe80::1%25eth0 with port 8080 becomes [fe80::1]:8080. The port is added only if
        // the URL states one.
        QString host = target->host(QUrl::FullyEncoded);
        if (host.contains(QLatin1Char(':')))
            host = QLatin1Char('[') + host.section(QLatin1Char('%'), 0, 0) + QLatin1Char(']'); // no zone on the wire
        if (target->port() >= 0)
            host += QStringLiteral(":%1").arg(target->port());
        request->setHeaderField(QStringLiteral("Host"), host);
    }
    // Credentials go only back to where they were meant for.
    const bool sameOrigin = isSameOrigin(originalRequest->url(), *target);
    if (!sameOrigin)
        request->removeHeaderField(QStringLiteral("Authorization"));
    const QByteArray method = originalRequest->method().toUpper();
    // Only PUT and POST carry their body along. With an empty body they may go to another origin,
    // without Authorization.
    if ((method == "PUT" || method == "POST") && !originalRequest->body().isEmpty()) {
        // A body is meant for its origin alone (it may carry a secret): no request to another.
        if (!sameOrigin) {
            VKLog(LogLevel::Warning, "[VKNetworkHTTPHelper] - A request body is not sent on to another origin: %@",
                  target->toString());
            return nullptr;
        }
        request->setBody(originalRequest->body());
    }
    return request;
}

// Uses the read stream's own rule, so that both judge origins alike.
bool VKNetworkHTTPHelper::isSameOrigin(const QUrl &a, const QUrl &b) {
    return HttpReadStream::isSameOrigin(a, b);
}

} // namespace pravon
