// The keyboard focus ring rule every cell of the kit follows. On systems newer than the oldest
// supported one the ring is drawn from the shape a cell gives as its focus-ring mask (here: the
// shape filled in the ring colour by fillFocusRingMask); on the oldest one the cell draws the
// ring itself at the end of its drawing, while it shows the keyboard focus. Either way the ring
// lies around the given shape. Main thread only (painting).
#pragma once

#include <QColor>
#include <QPainterPath>

class QPainter;

namespace pravon::TVKCellExtension {

// Whether the system draws the ring from the cell's mask (every system newer than the oldest).
bool com_qz_tarvik_drawFocusRingSeparately();
// The colour of the ring (the platform palette's highlight, translucent).
QColor focusRingColor();
// Draws the ring around `mask`: a 2-point band just outside and on the shape.
void fillFocusRingMask(QPainter &painter, const QPainterPath &mask);

} // namespace pravon::TVKCellExtension
