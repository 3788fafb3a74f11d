// The kit's check box: a checkable flat-cell hover button drawn by the styled check-box cell
// (or another check-box cell), in the control title font, at least 22 points high. It reports
// itself to accessibility as a check box. Main thread only.
#pragma once

#include "controls/TVKMouseHoverFlatCellButton.h"

namespace pravon {

class TVKMouseHoverFlatCellCheckbox : public TVKMouseHoverFlatCellButton {
    Q_OBJECT
public:
    explicit TVKMouseHoverFlatCellCheckbox(QWidget *parent = nullptr);
    TVKMouseHoverFlatCellCheckbox(std::unique_ptr<TVKButtonCell> cell, QWidget *parent = nullptr);
    QSize sizeHint() const override;
};

} // namespace pravon
