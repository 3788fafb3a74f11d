/*
 * Ties a button to the hover helper it owns: the helper filters the button's events and calls back
 * when the state flips, and the button passes the new state to a virtual hook. The constructor
 * attaches the helper and the destructor detaches it, so no callback reaches a half-destroyed
 * button.
 */
#include "controls/TVKMouseHoverButton.h"

#include "controls/TVKViewExtensions.h"

#include <QPainter>
#include <QStyle>

namespace pravon {

TVKMouseHoverButton::TVKMouseHoverButton(QWidget *parent)
    : QAbstractButton(parent), hoverHelper_(std::make_unique<TVKMouseHoverControlHelper>()) {
    hoverHelper_->setParentControl(this, this);
    TVKViewExtensions::recordFocusReasons(); // its ring follows how it took the focus
    setFocusPolicy(Qt::StrongFocus);
}

TVKMouseHoverButton::~TVKMouseHoverButton() {
    hoverHelper_->setParentControl(nullptr, nullptr);
}

void TVKMouseHoverButton::mouseHoverControlHelperDidChangeMouseState(TVKMouseHoverControlHelper *helper) {
    processMouseHoverStateChange(helper->isMouseInside());
}

void TVKMouseHoverButton::processMouseHoverStateChange(bool) {}

QSize TVKMouseHoverButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // A text height of 14 gives 20, raised to 22; a height of 18 gives 24.
    return {metrics.horizontalAdvance(text()) + 12, std::max(22, metrics.height() + 6)};
}

void TVKMouseHoverButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace pravon
