/*
 * Shows a row of equal segments, one of which can be selected by mouse or keyboard. The cell holds
 * the labels and three separate positions: the selected segment, the one under the pointer and the
 * one the arrow keys have reached. Input handlers change these through the methods here, which
 * repaint and, for selection and key moves, tell accessibility. User choices go through
 * selectSegmentAsUser, which emits segmentSelected; setSelectedSegment by itself does not emit it.
 */
#include "controls/TVKMouseHoverSegmentControl.h"

#include "controls/TVKAccessibility.h"
#include "controls/TVKFontsCollection.h"
#include "controls/TVKViewExtensions.h"

#include <QCursor>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace pravon {

TVKMouseHoverSegmentControl::TVKMouseHoverSegmentControl(QWidget *parent) : QWidget(parent) {
    TVKAccessibility::install();
    TVKViewExtensions::recordFocusReasons(); // its ring follows how it took the focus
    // Without tracking, move events arrive just while a button is held, and plain hovering would
    // go unseen.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setFont(TVKFontsCollection::sharedCollection().contolTitleFont());
    // Later font changes reach the cell through the FontChange case in event().
    cell_.setFont(font());
}

void TVKMouseHoverSegmentControl::setLabels(const QStringList &labels) {
    cell_.setLabels(labels);
    // The selected segment may now carry another label, so the description is read again.
    updateAccessibleDescription();
    updateGeometry();
    update();
}

void TVKMouseHoverSegmentControl::setSelectedSegment(int segment) {
    const int before = cell_.selectedSegment();
    cell_.setSelectedSegment(segment);
    updateAccessibleDescription();
    update();
    // Compares what the cell reports before and after rather than the argument, so selecting the
    // same segment again sends no notice.
    if (cell_.selectedSegment() != before)
        TVKAccessibility::notifyChild(this, cell_.selectedSegment(), QAccessible::Selection);
}

void TVKMouseHoverSegmentControl::selectSegmentAsUser(int segment) {
    if (segment < 0 || segment >= cell_.segmentCount())
        return;
    setSelectedSegment(segment);
    // Emitted even when the segment was already selected, so receivers must cope with repeats.
    emit segmentSelected(segment);
}

void TVKMouseHoverSegmentControl::moveKeySegment(bool forward) {
    if (forward)
        cell_.makeNextSegmentKey();
    else
        cell_.makePreviousSegmentKey();
    update();
    // The key segment can move without the focus; a focus notice is sent just when the control
    // really has it.
    if (hasFocus())
        TVKAccessibility::notifyChild(this, cell_.com_qz_tarvik_keySegment(), QAccessible::Focus);
}

int TVKMouseHoverSegmentControl::segmentAt(const QPoint &point) const {
    // Each segment's area spans the control's height; the widths add up from the left.
    const int count = cell_.segmentCount();
    if (count == 0 || !rect().contains(point))
        return -1;
    // The share stays fractional: at width 100 with 3 segments it is 33.33, so x 33 falls in
    // segment 0 and x 34 in segment 1. Whole-number shares of 33 would leave x 99 in no segment.
    const qreal share = qreal(width()) / count;
    for (int i = 0; i < count; ++i) {
        if (point.x() >= i * share && point.x() < (i + 1) * share)
            return i;
    }
    return -1;
}

void TVKMouseHoverSegmentControl::setSegmentUnderMouse(int segment) {
    // Moves within one segment arrive often and need no repaint.
    if (segment == cell_.com_qz_tarvik_segmentUnderMouse())
        return;
    cell_.setCom_qz_tarvik_segmentUnderMouse(segment);
    update();
}

void TVKMouseHoverSegmentControl::resetMouseHoverState() {
    setSegmentUnderMouse(-1);
}

void TVKMouseHoverSegmentControl::updateMouseHoverState() {
    setSegmentUnderMouse(segmentAt(mapFromGlobal(QCursor::pos())));
}

void TVKMouseHoverSegmentControl::updateAccessibleDescription() {
    // value() returns an empty string for an index out of range, so no selection clears the
    // description.
    setAccessibleDescription(cell_.labels().value(cell_.selectedSegment()));
}

QSize TVKMouseHoverSegmentControl::sizeHint() const {
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QString &label : cell_.labels())
        widest = std::max(widest, metrics.horizontalAdvance(label));
    // The widest label sets the width of all segments: 40 wide with 3 segments gives 64 * 3 + 4 =
    // 196. With no labels the width is still 28.
    return {(widest + 24) * std::max(1, cell_.segmentCount()) + 4, metrics.height() + 14};
}

bool TVKMouseHoverSegmentControl::event(QEvent *event) {
    switch (event->type()) {
    case QEvent::Leave:
    case QEvent::WindowDeactivate:
    case QEvent::Hide:
        resetMouseHoverState();
        break;
    case QEvent::WindowActivate:
        updateMouseHoverState();
        break;
    case QEvent::FontChange:
        cell_.setFont(font());
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void TVKMouseHoverSegmentControl::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    cell_.drawWithFrame(painter, QRectF(rect()), TVKViewExtensions::showsFocusRing(this));
}

void TVKMouseHoverSegmentControl::mouseMoveEvent(QMouseEvent *event) {
    setSegmentUnderMouse(segmentAt(event->position().toPoint()));
}

void TVKMouseHoverSegmentControl::mousePressEvent(QMouseEvent *event) {
    const int segment = segmentAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || segment < 0)
        return;
    // Selects on the press, without waiting for the release.
    selectSegmentAsUser(segment);
}

void TVKMouseHoverSegmentControl::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    // Arrows move just the key segment; the selection stays until Space, Return or Enter confirms
    // it.
    case Qt::Key_Right:
        moveKeySegment(true);
        return;
    case Qt::Key_Left:
        moveKeySegment(false);
        return;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (cell_.com_qz_tarvik_keySegment() >= 0) {
            selectSegmentAsUser(cell_.com_qz_tarvik_keySegment());
            return;
        }
        // With no key segment the key goes to the base class, which ignores it so that a parent
        // can handle it.
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

} // namespace pravon
