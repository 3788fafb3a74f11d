/*
 * Wraps a line edit in its own white background, search icon and frame. The hover helper feeds the
 * cell, the cell picks the frame colour from hover and focus, and paintEvent layers these parts
 * around the standard text drawing.
 */
#include "controls/TVKMouseHoverSearchField.h"

#include "controls/TVKCellImages.h"
#include "controls/TVKFontsCollection.h"

#include <QPainter>

namespace pravon {

TVKMouseHoverSearchField::TVKMouseHoverSearchField(QWidget *parent) : QLineEdit(parent) {
    // paintEvent draws the frame itself, so the built-in one is off.
    setFrame(false);
    setFont(TVKFontsCollection::sharedCollection().searchFieldFont());
    setClearButtonEnabled(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::white);
    setPalette(pal);
    hoverHelper_.setParentControl(this, this);
}

TVKMouseHoverSearchField::~TVKMouseHoverSearchField() {
    hoverHelper_.setParentControl(nullptr, nullptr);
}

void TVKMouseHoverSearchField::mouseHoverControlHelperDidChangeMouseState(TVKMouseHoverControlHelper *helper) {
    cell_.setCom_qz_tarvik_mouseInside(helper->isMouseInside());
    update();
}

QSize TVKMouseHoverSearchField::sizeHint() const {
    return {QLineEdit::sizeHint().width(), std::max(26, QLineEdit::sizeHint().height())};
}

void TVKMouseHoverSearchField::resizeEvent(QResizeEvent *event) {
    QLineEdit::resizeEvent(event);
    const QRectF bounds(rect());
    // Recomputed on each resize because the left margin, which makes room ahead of the text, is
    // derived from the bounds.
    setTextMargins(int(TVKSearchFieldCell::leftTextMargin(bounds)), 0, 4, 0);
}

void TVKMouseHoverSearchField::paintEvent(QPaintEvent *event) {
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
    }
    QLineEdit::paintEvent(event);
    QPainter painter(this);
    const QRectF iconRect = TVKSearchFieldCell::searchButtonRectForBounds(QRectF(rect()));
    painter.drawImage(iconRect, TVKCellImages::imageNamed(TVKSearchFieldCell::SearchImageName, iconRect.size().toSize(),
                                                          devicePixelRatioF()));
    painter.setPen(QPen(currentFrameColor(), 0));
    // An outline covers one pixel more than its rectangle, so a field 200 wide uses 199 to keep
    // the right edge visible.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace pravon
