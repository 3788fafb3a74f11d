// Stands for one object added to a collection row and carries the tile's position fields. Two
// wrappers are equal exactly when they wrap the same object, and a wrapper hashes as its object,
// so sets and lists of wrappers behave as sets and lists of the added objects. Named values are
// read through the wrapper: "index" and "collectionItemsCount" are its own, "wrappedObject" is the
// object, every other name is the object's property of that name. Main thread only; shares
// ownership of the wrapped object.
#pragma once

#include "controls/TVKCollectionViewItemRepresentation.h"

#include <QVariant>
#include <memory>

namespace pravon {

class TVKCollectionObjectWrapperRepresentation
    : public TVKCollectionViewItemRepresentation,
      public std::enable_shared_from_this<TVKCollectionObjectWrapperRepresentation> {
    Q_OBJECT
public:
    explicit TVKCollectionObjectWrapperRepresentation(std::shared_ptr<QObject> object);

    const std::shared_ptr<QObject> &wrappedObject() const { return wrappedObject_; }
    // Whether the wrapper stands for `object` (the same object).
    bool isEqualTo(const QObject *object) const { return wrappedObject_.get() == object; }
    bool isEqualTo(const TVKCollectionObjectWrapperRepresentation &other) const {
        return wrappedObject_ == other.wrappedObject_;
    }
    size_t hash() const { return std::hash<const QObject *>()(wrappedObject_.get()); }
    // The named value as described above; an invalid value for an unknown name.
    QVariant valueForKey(const QString &key) const;

private:
    std::shared_ptr<QObject> wrappedObject_;
};

using TVKCollectionWrapperPtr = std::shared_ptr<TVKCollectionObjectWrapperRepresentation>;

} // namespace pravon
