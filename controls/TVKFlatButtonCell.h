// The filled flat button: blue (or grey for kind 1), darker under the mouse, grey when disabled;
// at least 100 wide and 44 wider than its title. Main thread only.
#pragma once

#include "controls/TVKBaseFlatButtonCell.h"

namespace pravon {

class TVKFlatButtonCell : public TVKBaseFlatButtonCell {
public:
    static QColor backgroundBlueColor();
    static QColor backgroundBlueHoverColor();
    static QColor backgroundGrayColor();
    static QColor backgroundGrayHoverColor();
    static QColor disabledBackgroundColor();

    // The fill of an enabled button by hover state and kind.
    QColor backgroundColor() const;
    // The fill actually used: backgroundColor() when enabled, else disabledBackgroundColor().
    QColor fillColor() const;
    QSizeF cellSize() const override;

protected:
    void drawBackgroundWithPath(QPainter &painter, const QPainterPath &path) override;
};

} // namespace pravon
