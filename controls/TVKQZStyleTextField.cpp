/*
 * A line edit whose colours come from its cell. Changes of validity, hover, focus and enabled
 * state all end in applyColors(), which copies the cell's text and background colours into the
 * palette for QLineEdit to use, while paintEvent() asks the cell again for the background and
 * border.
 */
#include "controls/TVKQZStyleTextField.h"

#include "controls/TVKCellExtension.h"
#include "controls/TVKSecureTextFieldCell.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace pravon {

TVKQZStyleTextField::TVKQZStyleTextField(QWidget *parent)
    : TVKQZStyleTextField(std::make_unique<TVKQZStyleTextFieldCell>(), parent) {}

TVKQZStyleTextField::TVKQZStyleTextField(std::unique_ptr<TVKQZStyleTextFieldCell> cell, QWidget *parent)
    : QLineEdit(parent), cell_(std::move(cell)) {
    setFrame(false);
    setFont(cell_->font());
    // The cell's type decides whether the text is hidden, and it is tested only here.
    if (dynamic_cast<TVKSecureTextFieldCell *>(cell_.get()))
        setEchoMode(QLineEdit::Password);
    hoverHelper_.setParentControl(this, this);
    applyColors();
}

TVKQZStyleTextField::~TVKQZStyleTextField() {
    // Detached while the widget is still whole, since the helper was given a plain pointer to it.
    hoverHelper_.setParentControl(nullptr, nullptr);
}

void TVKQZStyleTextField::com_qz_kyto_setHighlightedForInvalidValue(bool invalid) {
    invalid_ = invalid;
    cell_->com_qz_tarvik_setHighlightedForInvalidValue(invalid);
    applyColors();
    update();
}

com_qz_tarvik_textFieldCell::Colors TVKQZStyleTextField::currentColors() const {
    return cell_->colors(isEnabled(), hasFocus());
}

int TVKQZStyleTextField::baselineOffsetFromBottom() {
    return int(std::ceil(QFontMetricsF(com_qz_tarvik_textFieldCell::com_qz_tarvik_textFieldFont()).descent()));
}

void TVKQZStyleTextField::mouseHoverControlHelperDidChangeMouseState(TVKMouseHoverControlHelper *helper) {
    cell_->com_qz_tarvik_setMouseInside(helper->isMouseInside());
    applyColors();
    update();
}

QSize TVKQZStyleTextField::sizeHint() const {
    const QFontMetricsF metrics(font());
    return {QLineEdit::sizeHint().width(), int(std::ceil(metrics.ascent() + metrics.descent())) + 2 + 8};
}

void TVKQZStyleTextField::applyColors() {
    const com_qz_tarvik_textFieldCell::Colors colors = currentColors();
    QPalette pal = palette();
    // The border colour is not in the palette, so a change of border alone returns here; the
    // update() calls in the hover and invalid handlers repaint it.
    if (pal.color(QPalette::Text) == colors.text && pal.color(QPalette::Base) == colors.background)
        return;
    // The cell has already allowed for focus and enabled state, so each group gets the same
    // colours and Qt does not substitute its own.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Text, colors.text);
        pal.setColor(group, QPalette::Base, colors.background);
    }
    setPalette(pal);
}

void TVKQZStyleTextField::changeEvent(QEvent *event) {
    QLineEdit::changeEvent(event);
    // Setting the palette sends another change event through here; testing the type keeps that
    // from calling applyColors() again.
    if (event->type() == QEvent::EnabledChange)
        applyColors();
}

void TVKQZStyleTextField::focusInEvent(QFocusEvent *event) {
    QLineEdit::focusInEvent(event);
    applyColors();
}

void TVKQZStyleTextField::focusOutEvent(QFocusEvent *event) {
    QLineEdit::focusOutEvent(event);
    applyColors();
}

void TVKQZStyleTextField::resizeEvent(QResizeEvent *event) {
    QLineEdit::resizeEvent(event);
    const QRectF bounds(rect());
    const QRect text = com_qz_tarvik_textFieldCell::com_qz_tarvik_drawingRectForBounds(bounds, font()).toRect();
    // QRect::right() is the last column inside, hence the extra 1: in a field 100 wide, text
    // ending at column 95 leaves a margin of 4.
    setTextMargins(text.left(), 0, width() - text.right() - 1, 0);
}

void TVKQZStyleTextField::drawInsideBorder(QPainter &, const com_qz_tarvik_textFieldCell::Colors &) {}

void TVKQZStyleTextField::paintEvent(QPaintEvent *event) {
    const com_qz_tarvik_textFieldCell::Colors colors = currentColors();
    {
        // This painter must be gone before QLineEdit opens its own, as a widget takes one painter
        // at a time.
        QPainter painter(this);
        painter.fillRect(rect(), colors.background);
    }
    QLineEdit::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QPen(colors.border, 0));
    // The outline falls one pixel beyond the rectangle's right and bottom, so both are pulled in
    // to keep it visible.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    drawInsideBorder(painter, colors);
    if (hasFocus()) {
        QPainterPath mask;
        mask.addRect(QRectF(rect()).adjusted(1, 1, -1, -1));
        TVKCellExtension::fillFocusRingMask(painter, mask);
    }
}

} // namespace pravon
