#include "analytics/kit/TLKActivityRequest.h"

#include "analytics/kit/TLKActivity.h"

namespace pravon {

QString TLKActivityRequest::description() const {
    return QStringLiteral("<TLKActivityRequest: %1> {timestamp: %2, state: %3, activity: %4, urlString: %5}")
        .arg(objectID.toString())
        .arg(timestamp, 0, 'f', 3)
        .arg(state)
        .arg(activity ? activity->description() : QStringLiteral("(null)"))
        .arg(urlString.isNull() ? QStringLiteral("(null)") : urlString);
}

} // namespace pravon
