/*
 * Works out a text field's colours from its state, paints its background and border, and computes
 * the rectangle for its text. A caller passes four state flags to colorsFor and hands the
 * resulting Colors to drawFrame, which uses the background and border but leaves the text colour
 * to whoever draws the text.
 */
#include "controls/TVKTextFieldCellDrawing.h"

#include "controls/TVKControlColorsCollection.h"
#include "controls/TVKFontsCollection.h"

#include <QFontMetricsF>
#include <QPainter>

namespace pravon::com_qz_tarvik_textFieldCell {

QFont com_qz_tarvik_textFieldFont() { return TVKFontsCollection::sharedCollection().textFieldFont(); }

QColor com_qz_tarvik_defaultBorderColor() { return controlColours().disabledBackgroundColor(); }
QColor com_qz_tarvik_hoverBorderColor() { return controlColours().borderHoverColor(); }
QColor com_qz_tarvik_invalidValueBorderColor() { return controlColours().errorIndicationColor(); }
QColor com_qz_tarvik_defaultBackgroundColor() { return controlColours().backgroundWhiteColor(); }
QColor com_qz_tarvik_disabledStateBackgroundColor() { return controlColours().disabledBackgroundColor(); }
QColor com_qz_tarvik_disabledStateTextColor() { return controlColours().borderHoverColor(); }
QColor com_qz_tarvik_defaultTextColor() { return controlColours().primaryTextColor(); }

// The first matching test wins: a disabled, unfocused cell with an invalid value comes out grey,
// not red, and mouseInside counts only when both tests fail.
Colors colorsFor(bool enabled, bool showsFocus, bool invalid, bool mouseInside) {
    if (!enabled && !showsFocus)
        return {com_qz_tarvik_hoverBorderColor(), com_qz_tarvik_disabledStateTextColor(),
                com_qz_tarvik_disabledStateBackgroundColor()};
    if (invalid)
        return {com_qz_tarvik_invalidValueBorderColor(), com_qz_tarvik_invalidValueBorderColor(),
                com_qz_tarvik_defaultBackgroundColor()};
    return {mouseInside ? com_qz_tarvik_hoverBorderColor() : com_qz_tarvik_defaultBorderColor(),
            com_qz_tarvik_defaultTextColor(), com_qz_tarvik_defaultBackgroundColor()};
}

void drawFrame(QPainter &painter, const QRectF &frame, const Colors &colors) {
    painter.save();
    painter.fillRect(frame, colors.background);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    // Width 0 makes a cosmetic pen, one device pixel wide at any painter scale.
    painter.setPen(QPen(colors.border, 0));
    // A one-pixel outline covers one pixel more than the rectangle's size, so a 100 by 22 frame is
    // stroked as 99 by 21 to stay inside.
    painter.drawRect(frame.toRect().adjusted(0, 0, -1, -1));
    painter.restore();
}

QRectF com_qz_tarvik_drawingRectForBounds(const QRectF &bounds, const QFont &font) {
    const QFontMetricsF metrics(font);
    QRectF rect = bounds;
    // With bounds (0, 0, 100, 22) and a 15-high line, 7 exceeds 0.1: the inset gives (9, 1, 82,
    // 20) and the shift moves its top to 2.
    if (bounds.height() - (metrics.ascent() + metrics.descent()) > 0.1)
        rect = bounds.adjusted(9, 1, -9, -1).translated(0, 1);
    return rect.toAlignedRect();
}

} // namespace pravon::com_qz_tarvik_textFieldCell
