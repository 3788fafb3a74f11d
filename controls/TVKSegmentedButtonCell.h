// The look of a segmented control of outlined tabs: segments share the frame (inset 2) equally;
// each is a white shape with its label, outlined in the link colour when selected (drawn last,
// over its neighbours), in the hover border colour under the pointer, else in the default
// border colour; only the first segment has rounded left corners and only the last rounded
// right corners. The key segment (keyboard focus) moves forward and back with wrap-around and
// follows the selection. Main thread only.
#pragma once

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QStringList>

class QPainter;

namespace pravon {

class TVKSegmentedButtonCell {
public:
    static QColor selectedBackgroundColor();
    static QColor selectedTextColor();
    static QColor defaultTextColor();
    static QColor backgroundColor();
    static QColor backgroundHoverColor();

    QStringList labels() const { return labels_; }
    void setLabels(const QStringList &labels);
    int segmentCount() const { return int(labels_.size()); }
    int selectedSegment() const { return selected_; }
    // Selects and makes the segment the key segment.
    void setSelectedSegment(int segment);
    int com_qz_tarvik_keySegment() const { return keySegment_; }
    int com_qz_tarvik_segmentUnderMouse() const { return underMouse_; }
    void setCom_qz_tarvik_segmentUnderMouse(int segment) { underMouse_ = segment; }
    QFont font() const { return font_; }
    void setFont(const QFont &font) { font_ = font; }

    // One forward, from the last to the first; one back, from the first to the last.
    void makeNextSegmentKey();
    void makePreviousSegmentKey();

    // Segment i's rectangle in `frame` (inset 2, equal shares).
    QRectF segmentRect(const QRectF &frame, int segment) const;
    QPainterPath borderPathForFrame(const QRectF &rect, int segment) const;
    // The outline colour of a segment.
    QColor outlineColor(int segment) const;
    QColor textColor(int segment) const { return segment == selected_ ? selectedTextColor() : defaultTextColor(); }

    void drawWithFrame(QPainter &painter, const QRectF &frame, bool showsFirstResponder);

private:
    void drawSegment(QPainter &painter, int segment, const QRectF &rect);

    QStringList labels_;
    QFont font_;
    int selected_ = -1;
    int keySegment_ = -1;
    int underMouse_ = -1;
};

} // namespace pravon
