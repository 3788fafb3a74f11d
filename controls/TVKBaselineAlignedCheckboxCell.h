// A check box whose image stands on the control's text baseline (the baseline offset from the
// bottom is given by the control), with its title in the primary text colour and 11 points
// further right. Main thread only.
#pragma once

#include "controls/TVKCheckboxCell.h"
#include "controls/TVKControlColorsCollection.h"

namespace pravon {

class TVKBaselineAlignedCheckboxCell : public TVKCheckboxCell {
public:
    qreal titleXOffset() const override { return 11.0; }
    void setBaselineOffsetFromBottom(qreal offset) { baselineOffset_ = offset; }
    QRectF imageRectForBounds(const QRectF &bounds) const override {
        QRectF rect = TVKCheckboxCell::imageRectForBounds(bounds);
        rect.moveTop(bounds.y() + bounds.height() - rect.height() - baselineOffset_);
        return rect;
    }
    virtual QColor defaultTextColor() const { return TVKControlColorsCollection::sharedCollection().primaryTextColor(); }
    QColor titleColor() const override { return defaultTextColor(); }

private:
    qreal baselineOffset_ = 0;
};

} // namespace pravon
