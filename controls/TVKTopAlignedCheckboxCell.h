// A check box whose image sits 4 points from the top, for titles of several lines. Main thread
// only.
#pragma once

#include "controls/TVKCheckboxCell.h"

namespace pravon {

class TVKTopAlignedCheckboxCell : public TVKCheckboxCell {
public:
    QRectF imageRectForBounds(const QRectF &bounds) const override {
        QRectF rect = TVKCheckboxCell::imageRectForBounds(bounds);
        rect.moveTop(bounds.y() + 4.0);
        return rect;
    }
};

} // namespace pravon
