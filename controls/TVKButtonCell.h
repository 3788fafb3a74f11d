// The drawing half of a button: the state a button control hands it before painting (title,
// font, enabled, pressed, on state, keyboard focus, hover) and the drawing and sizing that a
// cell class replaces. The kit's buttons own one cell each and paint through it; a cell can be
// asked for its colours, images and sizes without a widget. Main thread only.
#pragma once

#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QAbstractButton;
class QColor;
class QPainter;

namespace pravon {

class TVKButtonCell {
public:
    // The on states of a button: off, on, and mixed (drawn as off).
    enum State { OffState = 0, OnState = 1, MixedState = -1 };

    virtual ~TVKButtonCell() = default;

    QString title() const { return title_; }
    virtual void setTitle(const QString &title) { title_ = title; }
    QFont font() const { return font_; }
    virtual void setFont(const QFont &font) { font_ = font; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    // Pressed.
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted) { highlighted_ = highlighted; }
    int state() const { return state_; }
    void setState(int state) { state_ = state; }
    bool showsFirstResponder() const { return showsFirstResponder_; }
    void setShowsFirstResponder(bool shows) { showsFirstResponder_ = shows; }
    // Written by the hover controls; a cell that ignores hover keeps it unused.
    bool com_qz_tarvik_mouseInside() const { return mouseInside_; }
    void setCom_qz_tarvik_mouseInside(bool inside) { mouseInside_ = inside; }

    // Takes the state `button` hands over before painting or sizing: title, font, enabled,
    // pressed, checked (on or off) and keyboard focus. Hover is left to the hover controls.
    void takeStateOf(const QAbstractButton &button);

    // Draws the whole cell (background, image, title, pressed look, focus ring) in `frame`.
    virtual void drawWithFrame(QPainter &painter, const QRectF &frame) = 0;
    // The size the cell needs; the plain button size (title plus margins) unless a cell
    // changes it.
    virtual QSizeF cellSize() const { return inheritedCellSize(); }
    // Whether a press at `point` of a control with `bounds` is taken; every point unless a cell
    // takes presses only on part of itself.
    virtual bool trackMouse(const QPointF &point, const QRectF &bounds) { return bounds.contains(point); }

protected:
    // The plain button's size: the title with 6 points on either side, at least 22 high.
    QSizeF inheritedCellSize() const;
    // The width of the title in the cell's font.
    qreal titleWidth() const;

    // For the cells drawn from the kit's images (check boxes, radio buttons):
    // The natural size of the kit's image `name`; 16 by 16 when it has none.
    static QSizeF kitImageSize(const QString &name);
    // Draws the kit's image `name` into `imageFrame` at the painter's pixel ratio, darkened while
    // the cell is pressed.
    void drawKitImage(QPainter &painter, const QString &name, const QRectF &imageFrame) const;
    // Draws the title, if any, in the cell's font and `color`, left and vertically centred in `rect`.
    void drawTitle(QPainter &painter, const QRectF &rect, const QColor &color) const;
    // While the cell shows the keyboard focus, the ring around the image frame (an oval or a
    // rectangle, half a point out); nothing for an empty frame.
    void drawImageFocusRing(QPainter &painter, const QRectF &imageFrame, bool oval) const;

private:
    QString title_;
    QFont font_;
    bool enabled_ = true;
    bool highlighted_ = false;
    int state_ = OffState;
    bool showsFirstResponder_ = false;
    bool mouseInside_ = false;
};

} // namespace pravon
