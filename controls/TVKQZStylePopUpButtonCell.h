// The look of the styled pop-up: a white box with a grey frame, a blue down-chevron behind a
// vertical divider and the title, in colours by state (disabled, invalid, hovered or open,
// plain: tested in this order). The shapes are cached per size and title until refreshLayout.
// Main thread only.
#pragma once

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

class QPainter;

namespace pravon {

class TVKQZStylePopUpButtonCell {
public:
    struct Colors {
        QColor border;
        QColor background;
        QColor chevron;
        QColor title;
    };
    // What the control hands the cell before drawing.
    struct ControlState {
        QString title;
        QFont font;
        bool enabled = true;
        bool showsFirstResponder = false;
        QColor controlTitleColor; // the control's title colour (placeholder or value)
    };

    bool com_qz_tarvik_isHighlightedForInvalidValue() const { return invalid_; }
    void com_qz_tarvik_setHighlightedForInvalidValue(bool invalid) { invalid_ = invalid; }
    bool com_qz_tarvik_isMenuVisible() const { return menuVisible_; }
    // Stores and refreshes only when the value changes.
    void com_qz_tarvik_setMenuVisible(bool visible);
    bool isMouseInside() const { return mouseInside_; }
    // Whether the value changed (the control redisplays then).
    bool setMouseInside(bool inside);

    static QColor borderColor();
    static QColor hoverBorderColor();
    static QColor backgroundColor();
    static QColor disabledStateBackgroundColor();
    static QColor disabledStateTextColor();
    static QColor invalidValueColor();
    static QColor arrowColor(bool enabled);
    static QColor textColor(const ControlState &state);

    Colors colorsFor(const ControlState &state) const;

    // The cached shapes of bounds (0, 0, W, H).
    QRectF textArea(const QSizeF &size) const { return {2, 2, size.width() - 30, size.height() - 4}; }
    QRectF arrowArea(const QSizeF &size) const { return {size.width() - 27, 2, 25, size.height() - 4}; }
    QPainterPath arrowPath(const QSizeF &size);
    QRectF titleRect(const QSizeF &size, const ControlState &state);

    void refreshLayout();
    void drawWithFrame(QPainter &painter, const QRectF &bounds, const ControlState &state);

private:
    bool invalid_ = false;
    bool menuVisible_ = false;
    bool mouseInside_ = false;
    std::optional<QPainterPath> arrowPath_;
    QSizeF cachedSize_;
    QSizeF textSize_; // empty: not measured
};

} // namespace pravon
