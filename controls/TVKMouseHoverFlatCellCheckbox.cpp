/*
 * Sets up a flat-cell button as a check box by making it checkable, giving it a check-box cell by
 * default and keeping a minimum height.
 */
#include "controls/TVKMouseHoverFlatCellCheckbox.h"

#include "controls/TVKFontsCollection.h"
#include "controls/TVKQZStyleCheckboxCell.h"

namespace pravon {

TVKMouseHoverFlatCellCheckbox::TVKMouseHoverFlatCellCheckbox(QWidget *parent)
    : TVKMouseHoverFlatCellCheckbox(std::make_unique<TVKQZStyleCheckboxCell>(), parent) {}

TVKMouseHoverFlatCellCheckbox::TVKMouseHoverFlatCellCheckbox(std::unique_ptr<TVKButtonCell> cell, QWidget *parent)
    : TVKMouseHoverFlatCellButton(std::move(cell), parent) {
    setCheckable(true);
    // Replaces the navigation font that the base constructor has just set.
    setFont(TVKFontsCollection::sharedCollection().contolTitleFont());
}

QSize TVKMouseHoverFlatCellCheckbox::sizeHint() const {
    const QSize size = TVKMouseHoverFlatCellButton::sizeHint();
    // A cell 18 high gives 22; one 25 high stays 25.
    return {size.width(), std::max(22, size.height())};
}

} // namespace pravon
