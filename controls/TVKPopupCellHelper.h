// Gives another cell a pop-up-like look: a rounded frame (radius 3) as wide as the title needs,
// centred in the control, around the centred title with a small filled triangle after it; the
// title grey, darker while the pointer is inside or the cell is pressed (or on, when the on
// state counts as pressed). The measured title and the frame shape are cached until
// refreshLayout. Main thread only; the parent cell is not owned.
#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

class QPainter;

namespace pravon {

class TVKButtonCell;

class TVKPopupCellHelper {
public:
    static QColor regularTextColor();
    static QColor pointedTextColor();
    static QColor backgroundColor() { return Qt::transparent; }
    static QColor highlightedBackgroundColor() { return Qt::transparent; }

    TVKButtonCell *parentCell() const { return parentCell_; }
    void setParentCell(TVKButtonCell *cell);
    bool drawBackgroundInOnState() const { return drawBackgroundInOnState_; }
    void setDrawBackgroundInOnState(bool on) { drawBackgroundInOnState_ = on; }
    bool isMouseInside() const { return mouseInside_; }
    void setMouseInside(bool inside) { mouseInside_ = inside; }

    // The title's size in the parent cell's font, 12 wider and 2 taller.
    QSizeF textSize();
    // The frame shape's rectangle in `bounds`.
    QRectF frameRect(const QRectF &bounds);
    QPainterPath frameShape(const QRectF &bounds);
    // The width the frame shape needs.
    qreal preferredWidth(const QRectF &bounds) { return frameRect(bounds).width(); }
    // Whether a point of the control lies inside the frame shape.
    bool isMouseInsideContent(const QPointF &point, const QRectF &bounds) { return frameShape(bounds).contains(point); }
    // Whether the title is drawn in the pointed colour.
    bool isPointed() const;

    void refreshLayout();
    void drawWithFrame(QPainter &painter, const QRectF &bounds);

private:
    TVKButtonCell *parentCell_ = nullptr;
    bool drawBackgroundInOnState_ = false;
    bool mouseInside_ = false;
    QSizeF textSize_;
    QRectF cachedBounds_;
    QRectF frameRect_;
};

} // namespace pravon
