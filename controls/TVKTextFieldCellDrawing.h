// The drawing that the styled and secure text-field cells share: the state colours (border, text,
// background) from the shared colour table, the background fill, the one-point border without
// anti-aliasing, and the text rectangle (inset 9 left and right, 1 top and bottom, once the
// field is taller than one line). Main thread only (painting).
#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>

class QPainter;

namespace pravon::com_qz_tarvik_textFieldCell {

struct Colors {
    QColor border;
    QColor text;
    QColor background;
};

QFont com_qz_tarvik_textFieldFont();

QColor com_qz_tarvik_defaultBorderColor();
QColor com_qz_tarvik_hoverBorderColor();
QColor com_qz_tarvik_invalidValueBorderColor();
QColor com_qz_tarvik_defaultBackgroundColor();
QColor com_qz_tarvik_disabledStateBackgroundColor();
QColor com_qz_tarvik_disabledStateTextColor();
QColor com_qz_tarvik_defaultTextColor();

// The colours of a cell: an enabled or focused cell is red for an invalid value (also while
// hovered), else has the hover or the default border; a disabled cell without focus is grey.
Colors colorsFor(bool enabled, bool showsFocus, bool invalid, bool mouseInside);

// Fills `frame` with the background and strokes the border one point inside its edges.
void drawFrame(QPainter &painter, const QRectF &frame, const Colors &colors);

// The text rectangle in `bounds` for text in `font`.
QRectF com_qz_tarvik_drawingRectForBounds(const QRectF &bounds, const QFont &font);

} // namespace pravon::com_qz_tarvik_textFieldCell
