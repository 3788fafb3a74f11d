// A flat-cell hover button of the secondary size: 26 points high. Main thread only.
#pragma once

#include "controls/TVKMouseHoverFlatCellButton.h"

namespace pravon {

class TVKMouseHoverFlatCellSecondaryButton : public TVKMouseHoverFlatCellButton {
    Q_OBJECT
public:
    using TVKMouseHoverFlatCellButton::TVKMouseHoverFlatCellButton;
    QSize sizeHint() const override { return {TVKMouseHoverFlatCellButton::sizeHint().width(), 26}; }
};

} // namespace pravon
