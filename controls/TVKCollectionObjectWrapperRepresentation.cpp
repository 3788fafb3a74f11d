/*
 * Answers lookups by name for a wrapped object; the wrapper's own three names are tested first, so
 * they hide properties of the object with the same names.
 */
#include "controls/TVKCollectionObjectWrapperRepresentation.h"

namespace pravon {

TVKCollectionObjectWrapperRepresentation::TVKCollectionObjectWrapperRepresentation(std::shared_ptr<QObject> object)
    : wrappedObject_(std::move(object)) {}

QVariant TVKCollectionObjectWrapperRepresentation::valueForKey(const QString &key) const {
    if (key == QLatin1String("index"))
        return QVariant::fromValue(index());
    if (key == QLatin1String("collectionItemsCount"))
        return QVariant::fromValue(collectionItemsCount());
    if (key == QLatin1String("wrappedObject"))
        return QVariant::fromValue(wrappedObject_.get());
    // Tested after the wrapper's own names, which can be answered without an object.
    if (!wrappedObject_)
        return {};
    return wrappedObject_->property(key.toUtf8().constData());
}

} // namespace pravon
