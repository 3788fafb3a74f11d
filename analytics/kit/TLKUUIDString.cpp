/*
 * Makes a random QUuid and upper-cases its text, since Qt writes the digits in lower case.
 */
#include "analytics/kit/TLKUUIDString.h"

#include <QUuid>

namespace pravon::TLKUUIDString {

QString com_qz_tlk_UUIDString() {
    const QUuid uuid = QUuid::createUuid();
    if (uuid.isNull())
        return QString();
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace pravon::TLKUUIDString
