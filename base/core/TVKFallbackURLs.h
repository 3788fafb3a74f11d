// The download schemes that software downloads try in turn, and the expansion of one URL into
// its variants with those schemes. Stateless; any thread.
#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>

namespace pravon::TVKFallbackURLs {

// "HTTPS", "HTTP", "FTP", in this order.
QStringList supportedFallbackSchemes();

// For each scheme in order, the URL's text with everything before the first "://" replaced by
// the scheme; then the URL itself, unless one of the schemes equals its own scheme ignoring
// case. No schemes, or a URL without "://", gives the URL alone. (URLs hold their scheme in
// lower case, whatever case the scheme was given in.)
QList<QUrl> URLsByUsingFallbackSchemes(const QUrl &url, const QStringList &schemes);

} // namespace pravon::TVKFallbackURLs
