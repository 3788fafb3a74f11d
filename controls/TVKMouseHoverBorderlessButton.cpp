/*
 * Draws a text-only button whose look switches with the hover state. Hover and style changes both
 * end in showTitleFor, which copies one of two cached looks into shown_; sizeHint and paintEvent
 * take the font and colour from shown_, not from the caches. The setters here go through
 * com_qz_tarvik_updateState, which empties both caches first, so a changed flag shows at once.
 */
#include "controls/TVKMouseHoverBorderlessButton.h"

#include "controls/TVKControlColorsCollection.h"
#include "controls/TVKFontsCollection.h"
#include "controls/TVKViewExtensions.h"

#include <QPainter>
#include <QPainterPath>

namespace pravon {

TVKMouseHoverBorderlessButton::TVKMouseHoverBorderlessButton(QWidget *parent) : TVKMouseHoverButton(parent) {
    // Fills shown_ before the first sizeHint or paint, since a default TVKStyledTitle holds an
    // invalid colour.
    showTitleFor(false);
}

void TVKMouseHoverBorderlessButton::setCom_qz_tarvik_drawAsLink(bool drawAsLink) {
    if (drawAsLink == drawAsLink_)
        return;
    drawAsLink_ = drawAsLink;
    com_qz_tarvik_updateState(com_qz_tarvik_isMouseInside());
}

void TVKMouseHoverBorderlessButton::setCom_qz_tarvik_drawBoldlinedTitle(bool bold) {
    if (bold == drawBold_)
        return;
    drawBold_ = bold;
    com_qz_tarvik_updateState(com_qz_tarvik_isMouseInside());
}

void TVKMouseHoverBorderlessButton::setTitle(const QString &title) {
    if (title == text())
        return;
    setText(title);
    com_qz_tarvik_updateState(com_qz_tarvik_isMouseInside());
}

TVKStyledTitle TVKMouseHoverBorderlessButton::com_qz_tarvik_titleWithColor(const QColor &color) {
    ++buildCount_;
    const TVKFontsCollection &fonts = TVKFontsCollection::sharedCollection();
    TVKStyledTitle title;
    title.color = color;
    // Bold wins over link: with both flags set the title gets descriptionBoldFont, and the next
    // line leaves the underline off.
    title.font = drawBold_ ? fonts.descriptionBoldFont() : drawAsLink_ ? fonts.inlineLinkFont() : fonts.contolTitleFont();
    title.underline = drawAsLink_ && !drawBold_ && com_qz_tarvik_isMouseInside();
    return title;
}

const TVKStyledTitle &TVKMouseHoverBorderlessButton::com_qz_tarvik_mouseOutsideTitle() {
    if (!outsideTitle_)
        outsideTitle_ = com_qz_tarvik_titleWithColor(TVKControlColorsCollection::sharedCollection().linkTextColor());
    return *outsideTitle_;
}

const TVKStyledTitle &TVKMouseHoverBorderlessButton::com_qz_tarvik_mouseInsideTitle() {
    if (!insideTitle_) {
        const TVKControlColorsCollection &colours = TVKControlColorsCollection::sharedCollection();
        insideTitle_ = com_qz_tarvik_titleWithColor(drawAsLink_ ? colours.linkTextColor() : colours.backgroundBlueHoverColor());
    }
    return *insideTitle_;
}

void TVKMouseHoverBorderlessButton::showTitleFor(bool mouseInside) {
    if (mouseInside) {
        shown_ = com_qz_tarvik_mouseInsideTitle();
        setCursor(drawAsLink_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    } else {
        shown_ = com_qz_tarvik_mouseOutsideTitle();
        setCursor(Qt::ArrowCursor);
    }
    // A style change can bring another font and with it another sizeHint, so the layout has to ask
    // again.
    updateGeometry();
    update();
}

void TVKMouseHoverBorderlessButton::com_qz_tarvik_updateState(bool mouseInside) {
    // Both looks depend on the style flags, so both are dropped. showTitleFor rebuilds just the
    // one needed now; the other waits until it is asked for.
    insideTitle_.reset();
    outsideTitle_.reset();
    showTitleFor(mouseInside);
}

void TVKMouseHoverBorderlessButton::processMouseHoverStateChange(bool mouseInside) {
    showTitleFor(mouseInside);
}

QSize TVKMouseHoverBorderlessButton::sizeHint() const {
    const QFontMetrics metrics(shown_.font);
    return {metrics.horizontalAdvance(text()) + 4, metrics.height() + 4};
}

void TVKMouseHoverBorderlessButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QFont font = shown_.font;
    font.setUnderline(shown_.underline);
    painter.setFont(font);
    painter.setPen(shown_.color);
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (TVKViewExtensions::showsFocusRing(this)) {
        QPainterPath mask;
        // The 1.5 wide pen reaches 0.75 beyond the path on either side, so the inset of 1 keeps
        // the whole ring inside the widget.
        mask.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        painter.drawPath(mask);
    }
}

} // namespace pravon
