/*
 * Reads the challenge of an HTTP answer and writes the credentials that reply to it.
 * authenticationInfoWithDevice() has parseAuthInfo() split the header and keeps the result as a
 * protection space; applyCredentialsForRequest() later puts the encoded user name and password on
 * a request. The object stores the space alone, never the credentials.
 */
#include "devicekit/usb/VKUSBStreamAuthenticationRequest.h"

namespace pravon {

std::shared_ptr<VKUSBStreamAuthenticationRequest>
VKUSBStreamAuthenticationRequest::authenticationInfoWithDevice(const std::optional<QString> &serialNumber,
                                                               const VKHTTPMessageRef &response) {
    if (!response || !serialNumber)
        return nullptr;
    const auto value = response->headerField(QStringLiteral("Www-Authenticate"));
    QString method;
    std::optional<QString> realm;
    // compare() gives 0 for a match, so a nonzero result turns the challenge away; "basic" passes
    // as well as "Basic".
    if (!value || !parseAuthInfo(*value, &method, &realm) ||
        method.compare(QLatin1String("Basic"), Qt::CaseInsensitive))
        return nullptr;
    VKURLProtectionSpace space;
    space.host = *serialNumber;
    space.port = 0;
    space.protocol = QStringLiteral("usb");
    // The serial number stands in for an absent realm only; realm="" stays an empty realm.
    space.realm = realm.value_or(*serialNumber);
    space.authenticationMethod = method;
    return std::make_shared<VKUSBStreamAuthenticationRequest>(space);
}

// For Basic realm="QZ 400", "Basic" has no '=' after it and becomes the scheme, while "realm" has
// one and takes the quoted text, space included. *realm may be set even when the answer is false.
bool VKUSBStreamAuthenticationRequest::parseAuthInfo(const QString &value, QString *method,
                                                     std::optional<QString> *realm) {
    if (value.isEmpty())
        return false;
    std::optional<QString> scheme;
    const qsizetype n = value.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && value[i].isSpace())
            ++i;
        const qsizetype start = i;
        while (i < n && !value[i].isSpace() && value[i] != QLatin1Char('='))
            ++i;
        if (i == start)
            break;
        const QString token = value.mid(start, i - start);
        bool equals = false;
        // Spaces and '=' are skipped in any mix, so realm = "x" reads like realm="x".
        while (i < n && (value[i].isSpace() || value[i] == QLatin1Char('='))) {
            equals = equals || value[i] == QLatin1Char('=');
            ++i;
        }
        if (!equals) {
            scheme = token;
            continue;
        }
        QString parameter;
        if (i < n && value[i] == QLatin1Char('"')) {
            const qsizetype close = value.indexOf(QLatin1Char('"'), i + 1);
            // Without a closing quote the parameter runs to the end of the text.
            const qsizetype stop = close < 0 ? n : close;
            parameter = value.mid(i + 1, stop - i - 1);
            i = close < 0 ? n : close + 1;
        } else {
            const qsizetype from = i;
            while (i < n && !value[i].isSpace())
                ++i;
            parameter = value.mid(from, i - from);
        }
        if (token.compare(QLatin1String("Realm"), Qt::CaseInsensitive) == 0)
            *realm = parameter;
    }
    if (!scheme)
        return false;
    *method = *scheme;
    return true;
}

std::optional<QString> VKUSBStreamAuthenticationRequest::base64Encode(const QString &text) {
    return QString::fromLatin1(text.toUtf8().toBase64());
}

bool VKUSBStreamAuthenticationRequest::applyCredentialsForRequest(VKHTTPMessage &request,
                                                                  const QString &userName,
                                                                  const QString &password) {
    // Only a null password is refused, leaving the request untouched; an empty one is sent as
    // "user:".
    if (password.isNull())
        return false;
    // Both texts are filled in by one arg() call, so a "%2" within the user name is not replaced.
    // User "a" with password "b" gives "a:b", sent as "Basic YTpi".
    const auto encoded = base64Encode(QStringLiteral("%1:%2").arg(userName, password));
    if (!encoded)
        return false;
    request.setHeaderField(QStringLiteral("Authorization"), QStringLiteral("Basic ") + *encoded);
    return true;
}

} // namespace pravon
