#include "base/core/TVKFallbackURLs.h"

namespace pravon::TVKFallbackURLs {

QStringList supportedFallbackSchemes() {
    return {QStringLiteral("HTTPS"), QStringLiteral("HTTP"), QStringLiteral("FTP")};
}

QList<QUrl> URLsByUsingFallbackSchemes(const QUrl &url, const QStringList &schemes) {
    const QString absolute = url.toString(QUrl::FullyEncoded);
    const qsizetype separator = absolute.indexOf(QLatin1String("://"));
    if (schemes.isEmpty() || separator < 0)
        return {url};
    QList<QUrl> result;
    bool ownSchemeListed = false;
    const QString rest = absolute.mid(separator);
    for (const QString &scheme : schemes) {
        result.append(QUrl(scheme + rest, QUrl::StrictMode));
        if (scheme.compare(url.scheme(), Qt::CaseInsensitive) == 0)
            ownSchemeListed = true;
    }
    if (!ownSchemeListed)
        result.append(url);
    return result;
}

} // namespace pravon::TVKFallbackURLs
