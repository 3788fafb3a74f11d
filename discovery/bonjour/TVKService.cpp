/*
 * Holds the defaults shared by the services: equality and hash from the identifier, and URI text
 * from the URL methods a subclass supplies.
 */
#include "discovery/bonjour/TVKService.h"

#include <QHash>

namespace pravon {

bool TVKService::isEqualToService(const TVKService &service) const {
    const QString mine = identifier();
    const QString theirs = service.identifier();
    // The null tests are needed because two null strings compare equal; a service without an
    // identifier does not even equal itself.
    return !mine.isNull() && !theirs.isNull() && mine == theirs;
}

bool TVKService::isEqual(const TVKService &other) const {
    return isEqualToService(other);
}

std::optional<QString> TVKService::printSystemURIText() const {
    const std::optional<QUrl> url = printSystemURL();
    return url ? std::optional<QString>(url->toString(QUrl::FullyEncoded)) : std::nullopt;
}

std::optional<QString> TVKService::printSystemURITextWithScheme(const QString &scheme) const {
    const std::optional<QUrl> url = printSystemURLWithScheme(scheme);
    return url ? std::optional<QString>(url->toString(QUrl::FullyEncoded)) : std::nullopt;
}

size_t TVKService::hash() const {
    return qHash(identifier());
}

} // namespace pravon
