/*
 * Makes UUID values from random data or from 16 bytes in RFC 4122 order, and prints them; the
 * makers return nullopt instead of a null or wrongly sized input.
 */
#include "devicekit/url/VKUUID.h"

namespace pravon {

std::optional<VKUUID> VKUUID::uniqueUUID() {
    const QUuid uuid = QUuid::createUuid();
    if (uuid.isNull())
        return std::nullopt;
    return VKUUID(uuid);
}

// Exactly 16 bytes are read from the pointer, so the caller must supply at least that many; only
// null is detected.
std::optional<VKUUID> VKUUID::UUIDWithBytes(const unsigned char *bytes) {
    if (!bytes)
        return std::nullopt;
    return VKUUID(QUuid::fromRfc4122(QByteArrayView(bytes, 16)));
}

std::optional<VKUUID> VKUUID::UUIDWithData(const QByteArray &data) {
    if (data.size() != 16)
        return std::nullopt;
    return VKUUID(QUuid::fromRfc4122(data));
}

QString VKUUID::stringRepresentation() const {
    return rawUUID_.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace pravon
