/*
 * Lets a replaceable cell do the measuring, drawing and hit testing of a hover button. Measuring
 * and painting go through syncedCell, which first copies the button's present state into the cell,
 * so the cell needs no notice of each title or font change.
 */
#include "controls/TVKMouseHoverFlatCellButton.h"

#include "controls/TVKFlatButtonCell.h"
#include "controls/TVKFontsCollection.h"

#include <QPainter>
#include <cmath>

namespace pravon {

TVKMouseHoverFlatCellButton::TVKMouseHoverFlatCellButton(QWidget *parent)
    : TVKMouseHoverFlatCellButton(std::make_unique<TVKFlatButtonCell>(), parent) {}

TVKMouseHoverFlatCellButton::TVKMouseHoverFlatCellButton(std::unique_ptr<TVKButtonCell> cell, QWidget *parent)
    : TVKMouseHoverButton(parent), cell_(std::move(cell)) {
    setFont(TVKFontsCollection::sharedCollection().navigationButtonsFont());
}

// The cell must not be null, as it is used at once. The old cell is destroyed, so pointers got
// earlier from cell() become invalid.
void TVKMouseHoverFlatCellButton::setCell(std::unique_ptr<TVKButtonCell> cell) {
    cell_ = std::move(cell);
    // Hover is otherwise pushed on changes, so a cell set while the pointer rests here needs it
    // now.
    cell_->setCom_qz_tarvik_mouseInside(com_qz_tarvik_isMouseInside());
    updateGeometry();
    update();
}

TVKButtonCell *TVKMouseHoverFlatCellButton::syncedCell() const {
    cell_->takeStateOf(*this);
    cell_->setCom_qz_tarvik_mouseInside(com_qz_tarvik_isMouseInside());
    return cell_.get();
}

QSize TVKMouseHoverFlatCellButton::sizeHint() const {
    const QSizeF size = syncedCell()->cellSize();
    // Rounded up so that a fractional size is not cut: 80.2 wide becomes 81.
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

void TVKMouseHoverFlatCellButton::processMouseHoverStateChange(bool mouseInside) {
    cell_->setCom_qz_tarvik_mouseInside(mouseInside);
    update();
}

bool TVKMouseHoverFlatCellButton::hitButton(const QPoint &pos) const {
    return cell_->trackMouse(QPointF(pos), QRectF(rect()));
}

void TVKMouseHoverFlatCellButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    syncedCell()->drawWithFrame(painter, QRectF(rect()));
}

} // namespace pravon
