/*
 * Chooses the title colour from the shared control colours through two virtual methods, which a
 * subclass can override without repeating the choice itself.
 */
#include "controls/TVKQZStyleCheckboxCell.h"

#include "controls/TVKControlColorsCollection.h"

namespace pravon {

QColor TVKQZStyleCheckboxCell::defaultTextColor() const {
    return TVKControlColorsCollection::sharedCollection().primaryTextColor();
}

QColor TVKQZStyleCheckboxCell::disabledTextColor() const {
    return TVKControlColorsCollection::sharedCollection().disabledBackgroundColor();
}

QColor TVKQZStyleCheckboxCell::titleColor() const {
    // Focus outranks the disabled state here.
    return isEnabled() || showsFirstResponder() ? defaultTextColor() : disabledTextColor();
}

} // namespace pravon
