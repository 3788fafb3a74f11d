// The look of the kit's search field: a white box whose one-point frame is the highlighted
// border colour while the field has the keyboard focus (also under the pointer), the hover
// border under the pointer, else the default border; the "SearchLight" image 4 points further
// right than the standard search button, text 10 points in from it, and the cancel button 4
// points further left. Main thread only.
#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

namespace pravon {

class TVKSearchFieldCell {
public:
    static inline const QString SearchImageName = QStringLiteral("SearchLight");

    bool com_qz_tarvik_mouseInside() const { return mouseInside_; }
    void setCom_qz_tarvik_mouseInside(bool inside) { mouseInside_ = inside; }

    static QColor frameColorFor(bool showsFocus, bool mouseInside);
    QColor frameColor(bool showsFocus) const { return frameColorFor(showsFocus, mouseInside_); }

    // The search image's rectangle in `bounds`: the standard one (6 in, vertically centred)
    // moved right by 4.
    static QRectF searchButtonRectForBounds(const QRectF &bounds);
    // The text's left and right margins in the field.
    static qreal leftTextMargin(const QRectF &bounds) { return searchButtonRectForBounds(bounds).right() + 10.0; }
    static qreal rightTextMargin() { return 10.0; }
    // The frame inset so that one line of `font` sits vertically centred.
    static QRectF adjustedFrameForVerticalCentering(const QRectF &frame, const QFont &font);

private:
    bool mouseInside_ = false;
};

} // namespace pravon
