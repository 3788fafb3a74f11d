// The styled check box: its title 11 points further right, in the primary text colour while
// enabled or focused, else in the disabled colour. Main thread only.
#pragma once

#include "controls/TVKCheckboxCell.h"

namespace pravon {

class TVKQZStyleCheckboxCell : public TVKCheckboxCell {
public:
    qreal titleXOffset() const override { return 11.0; }
    virtual QColor defaultTextColor() const;
    virtual QColor disabledTextColor() const;
    QColor titleColor() const override;
};

} // namespace pravon
