/*
 * Supplies what the button cells share: copying a button's state, measuring the title, and drawing
 * image, title and focus ring. A control calls takeStateOf before it sizes or paints, because the
 * measuring and drawing here read only the cell's stored copy and not the button.
 */
#include "controls/TVKButtonCell.h"

#include "controls/TVKCellExtension.h"
#include "controls/TVKCellImages.h"
#include "controls/TVKViewExtensions.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace pravon {

qreal TVKButtonCell::titleWidth() const {
    // Measured with the mnemonic flag that drawTitle also uses, so a single "&" takes no width.
    return title_.isEmpty() ? 0.0 : std::ceil(QFontMetricsF(font_).size(Qt::TextShowMnemonic, title_).width());
}

QSizeF TVKButtonCell::inheritedCellSize() const {
    const QFontMetricsF metrics(font_);
    // A title 40.3 wide in a font 14.2 high gives 41 + 12 = 53 by max(22, 15 + 6) = 22.
    return {titleWidth() + 12.0, std::max<qreal>(22.0, std::ceil(metrics.height()) + 6.0)};
}

void TVKButtonCell::takeStateOf(const QAbstractButton &button) {
    // Title and font go through virtual setters, so a subclass that overrides them sees each
    // handover.
    setTitle(button.text());
    setFont(button.font());
    setEnabled(button.isEnabled());
    setHighlighted(button.isDown());
    // A button is only checked or not here, so this replaces a MixedState set earlier.
    setState(button.isChecked() ? OnState : OffState);
    setShowsFirstResponder(TVKViewExtensions::showsFocusRing(&button));
}

QSizeF TVKButtonCell::kitImageSize(const QString &name) {
    const QSize size = TVKCellImages::naturalSize(name);
    return size.isEmpty() ? QSizeF(16, 16) : QSizeF(size);
}

void TVKButtonCell::drawKitImage(QPainter &painter, const QString &name, const QRectF &imageFrame) const {
    // Rendered at the frame's size rounded to whole points; drawing into the exact frame takes up
    // the difference.
    QImage image =
        TVKCellImages::imageNamed(name, imageFrame.size().toSize(), painter.device()->devicePixelRatioF());
    if (isHighlighted())
        image = TVKCellImages::highlightedImageWithImage(image);
    painter.drawImage(imageFrame, image);
}

void TVKButtonCell::drawTitle(QPainter &painter, const QRectF &rect, const QColor &color) const {
    if (title_.isEmpty())
        return;
    painter.setFont(font_);
    painter.setPen(color);
    // A title's "&" marks its mnemonic (underlined, as the button's shortcut); "&&" is an "&".
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, title_);
}

void TVKButtonCell::drawImageFocusRing(QPainter &painter, const QRectF &imageFrame, bool oval) const {
    if (!showsFirstResponder_ || imageFrame.isEmpty())
        return;
    // A 16 by 16 image gets a 17 by 17 outline; the 2-point pen reaches 1.5 outside the image and
    // 0.5 into it.
    const QRectF around = imageFrame.adjusted(-0.5, -0.5, 0.5, 0.5);
    QPainterPath mask;
    if (oval)
        mask.addEllipse(around);
    else
        mask.addRect(around);
    TVKCellExtension::fillFocusRingMask(painter, mask);
}

} // namespace pravon
