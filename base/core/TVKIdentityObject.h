// An element paired with the identifier that decides which elements count as "the same".
// A plain value, used on whatever thread builds it; owns copies of both parts.
#pragma once

#include <QVariant>

namespace pravon {

// Two identity objects are equal when their identifiers are equal; every element whose
// identifier is null (an invalid QVariant) therefore counts as one identity.
template <typename T>
class TVKIdentityObject {
public:
    TVKIdentityObject(T representedObject, QVariant identifier)
        : representedObject_(std::move(representedObject)), identifier_(std::move(identifier)) {}

    const T &representedObject() const { return representedObject_; }
    const QVariant &identifier() const { return identifier_; }

    bool operator==(const TVKIdentityObject &other) const {
        if (!identifier_.isValid() || !other.identifier_.isValid())
            return identifier_.isValid() == other.identifier_.isValid();
        return identifier_ == other.identifier_;
    }

private:
    T representedObject_;
    QVariant identifier_;
};

} // namespace pravon
