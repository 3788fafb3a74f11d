#include "controls/TVKTableView.h"

#include <QKeyEvent>
#include <QScrollBar>

namespace pravon {

void TVKTableView::scrollToDirection(int direction) {
    QScrollBar *bar = verticalScrollBar();
    // The scroll bar clamps to its range, which is the document's start and end.
    bar->setValue(bar->value() + bar->singleStep() * direction);
}

void TVKTableView::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Up && event->modifiers() == Qt::NoModifier) {
        scrollToDirection(-1);
        return;
    }
    if (event->key() == Qt::Key_Down && event->modifiers() == Qt::NoModifier) {
        scrollToDirection(1);
        return;
    }
    QTableView::keyPressEvent(event);
}

} // namespace pravon
