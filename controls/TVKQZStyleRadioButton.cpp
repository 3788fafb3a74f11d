/*
 * A button that leaves its drawing and its width to the cell it owns. The cell works from a copy
 * of the widget's state, so both painting and the size hint go through syncedCell(), which
 * refreshes that copy first. The invalid flag is passed on separately, at the moment it is set.
 */
#include "controls/TVKQZStyleRadioButton.h"

#include "controls/TVKFontsCollection.h"
#include "controls/TVKViewExtensions.h"

#include <QPainter>
#include <cmath>

namespace pravon {

TVKQZStyleRadioButton::TVKQZStyleRadioButton(QWidget *parent)
    : QAbstractButton(parent), cell_(std::make_unique<TVKQZStyleRadioButtonCell>()) {
    setCheckable(true);
    TVKViewExtensions::recordFocusReasons(); // its ring follows how it took the focus
    setAutoExclusive(true);
    setFocusPolicy(Qt::StrongFocus);
    setFont(TVKFontsCollection::sharedCollection().contolTitleFont());
}

TVKQZStyleRadioButton::~TVKQZStyleRadioButton() = default;

void TVKQZStyleRadioButton::com_qz_kyto_setHighlightedForInvalidValue(bool invalid) {
    invalid_ = invalid;
    cell_->com_qz_tarvik_setHighlightedForInvalidValue(invalid);
    update();
}

TVKQZStyleRadioButtonCell *TVKQZStyleRadioButton::syncedCell() const {
    cell_->takeStateOf(*this);
    return cell_.get();
}

QSize TVKQZStyleRadioButton::sizeHint() const {
    const QSizeF size = syncedCell()->cellSize();
    // Only the width comes from the cell, rounded up: 70.2 becomes 71.
    return {int(std::ceil(size.width())), 26};
}

void TVKQZStyleRadioButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    syncedCell()->drawWithFrame(painter, QRectF(rect()));
}

} // namespace pravon
