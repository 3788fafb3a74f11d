#include "netconfig/vesk/TVKVeskDescriptorSupport.h"

namespace pravon::TVKVeskDescriptorSupport {

bool isPathOnBaseURL(const QUrl &baseURL, const QString &path) {
    if (!baseURL.isValid() || baseURL.isRelative() || path.trimmed().isEmpty())
        return false;
    const QUrl target = VKVeskAccessOperation::combineURL(baseURL, path);
    if (!target.isValid())
        return false;
    const int defaultPort = baseURL.scheme() == QLatin1String("https") ? 443 : 80;
    return target.scheme() == baseURL.scheme() &&
           target.host().compare(baseURL.host(), Qt::CaseInsensitive) == 0 &&
           target.port(defaultPort) == baseURL.port(defaultPort) && target.userInfo().isEmpty();
}

} // namespace pravon::TVKVeskDescriptorSupport
