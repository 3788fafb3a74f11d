/*
 * Puts coded objects into QVariants and recognises them there; a null pointer does not count as
 * one.
 */
#include "platform/foundation/Coding.h"

namespace pravon {

QVariant codingVariant(CodingObject object) {
    if (!object)
        return {};
    return QVariant::fromValue(std::move(object));
}

bool isCodingObject(const QVariant &value) {
    return value.metaType() == QMetaType::fromType<CodingObject>() && value.value<CodingObject>() != nullptr;
}

} // namespace pravon
