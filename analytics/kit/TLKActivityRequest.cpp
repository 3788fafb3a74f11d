/*
 * Builds the log text of a record: identifier, time to three decimals, state, then its hit and
 * URL, with "(null)" where either is missing.
 */
#include "analytics/kit/TLKActivityRequest.h"

#include "analytics/kit/TLKActivity.h"

namespace pravon {

QString TLKActivityRequest::description() const {
    return QStringLiteral("<TLKActivityRequest: %1> {timestamp: %2, state: %3, activity: %4, urlString: %5}")
        .arg(objectID.toString(), QString::number(timestamp, 'f', 3), QString::number(state),
             activity ? activity->description() : QStringLiteral("(null)"),
             urlString.isNull() ? QStringLiteral("(null)") : urlString);
}

} // namespace pravon
