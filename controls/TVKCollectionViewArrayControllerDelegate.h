// What the owner of a collection list controller decides: which of the filtered objects are
// shown, and what happens around a change of the shown list (whether the selected tile keeps its
// place, and a step to run once the new list and selection are in). Main thread only.
#pragma once

#include "controls/TVKCollectionObjectWrapperRepresentation.h"

#include <QList>
#include <functional>

namespace pravon {

class TVKCollectionViewArrayController;

class TVKCollectionViewArrayControllerDelegate {
public:
    virtual ~TVKCollectionViewArrayControllerDelegate() = default;
    // The filtered wrappers that are to be shown; all of them unless overridden.
    virtual QList<TVKCollectionWrapperPtr> collectionViewArrayControllerDisplayableObjects(
        TVKCollectionViewArrayController *controller, const QList<TVKCollectionWrapperPtr> &objects) {
        return objects;
    }
    // Called before the shown list becomes `objects`. Setting *preserveSelection (false on entry)
    // says the selected tile keeps its place, so the tiles may not animate this update. The
    // answered step, when there is one, runs after the change with the new selection index (the
    // not-found index when nothing is selected).
    virtual std::function<void(quint64 selectionIndex)> collectionViewArrayControllerWillChangeDisplayedObjects(
        TVKCollectionViewArrayController *controller, const QList<TVKCollectionWrapperPtr> &objects,
        bool *preserveSelection) {
        return {};
    }
};

} // namespace pravon
