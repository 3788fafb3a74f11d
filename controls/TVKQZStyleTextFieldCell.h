// The state of a styled text field's cell: whether its value is shown as invalid and whether the
// pointer rests on it; its colours come from the shared text-field drawing. Main thread only.
#pragma once

#include "controls/TVKTextFieldCellDrawing.h"

namespace pravon {

class TVKQZStyleTextFieldCell {
public:
    virtual ~TVKQZStyleTextFieldCell() = default;
    bool com_qz_tarvik_isHighlightedForInvalidValue() const { return invalid_; }
    void com_qz_tarvik_setHighlightedForInvalidValue(bool invalid) { invalid_ = invalid; }
    bool com_qz_tarvik_isMouseInside() const { return mouseInside_; }
    void com_qz_tarvik_setMouseInside(bool inside) { mouseInside_ = inside; }

    // The font the cell's text is drawn in.
    virtual QFont font() const { return com_qz_tarvik_textFieldCell::com_qz_tarvik_textFieldFont(); }
    com_qz_tarvik_textFieldCell::Colors colors(bool enabled, bool showsFocus) const {
        return com_qz_tarvik_textFieldCell::colorsFor(enabled, showsFocus, invalid_, mouseInside_);
    }

private:
    bool invalid_ = false;
    bool mouseInside_ = false;
};

} // namespace pravon
