#include "TVKService.h"

#include <QHash>

namespace pravon {

bool TVKService::isEqualToService(const TVKService &service) const {
    const QString mine = identifier();
    const QString theirs = service.identifier();
    return !mine.isNull() && !theirs.isNull() && mine == theirs;
}

bool TVKService::isEqual(const TVKService &other) const {
    return isEqualToService(other);
}

size_t TVKService::hash() const {
    return qHash(identifier());
}

} // namespace pravon
