/*
 * Lays out radio buttons in a grid, keeps one choice among them and lights the cell under the
 * pointer. An event filter on each button follows enter and leave, while the matrix's own events
 * handle activation and hiding; both write the hover flag through setMouseInside, which repaints a
 * button just when its flag changes.
 */
#include "controls/TVKMouseHoverMatrix.h"

#include <QCursor>
#include <QEvent>
#include <QGridLayout>

namespace pravon {

TVKMouseHoverMatrix::TVKMouseHoverMatrix(QWidget *parent) : QWidget(parent), layout_(new QGridLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    group_.setExclusive(true);
}

TVKQZStyleRadioButton *TVKMouseHoverMatrix::addCell(const QString &title, int row, int column) {
    auto *cell = new TVKQZStyleRadioButton(this);
    cell->setText(title);
    // Exclusivity comes from group_ alone, not from sharing a parent.
    cell->setAutoExclusive(false);
    // The id is the size before the append, so the first button gets 0 and ids equal indexes in
    // cells_. selectedIndex relies on this, so keep this line ahead of the append.
    group_.addButton(cell, int(cells_.size()));
    cells_ << cell;
    layout_->addWidget(cell, row, column);
    cell->installEventFilter(this);
    return cell;
}

int TVKMouseHoverMatrix::selectedIndex() const {
    return group_.checkedId();
}

void TVKMouseHoverMatrix::setMouseInside(TVKQZStyleRadioButton *cell, bool inside) {
    if (cell->cell()->com_qz_tarvik_mouseInside() == inside)
        return;
    cell->cell()->setCom_qz_tarvik_mouseInside(inside);
    cell->update();
}

void TVKMouseHoverMatrix::resetMouseHoverState() {
    for (TVKQZStyleRadioButton *cell : cells_)
        setMouseInside(cell, false);
}

void TVKMouseHoverMatrix::updateMouseHoverState() {
    const QPoint global = QCursor::pos();
    for (TVKQZStyleRadioButton *cell : cells_)
        setMouseInside(cell, cell->isVisible() && cell->rect().contains(cell->mapFromGlobal(global)));
}

bool TVKMouseHoverMatrix::event(QEvent *event) {
    if (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::Hide)
        resetMouseHoverState();
    else if (event->type() == QEvent::WindowActivate)
        updateMouseHoverState();
    return QWidget::event(event);
}

bool TVKMouseHoverMatrix::eventFilter(QObject *watched, QEvent *event) {
    auto *cell = qobject_cast<TVKQZStyleRadioButton *>(watched);
    if (!cell || !cells_.contains(cell))
        return false;
    if (event->type() == QEvent::Enter) {
        // Sets every cell, not just the entered one, so a neighbour that is still lit goes dark
        // even without a leave event.
        for (TVKQZStyleRadioButton *other : cells_)
            setMouseInside(other, other == cell);
    } else if (event->type() == QEvent::Leave) {
        setMouseInside(cell, false);
    }
    return false;
}

} // namespace pravon
