// The outlined flat button: a blue outline (the disabled text colour when disabled) around a
// dark-blue title; it ignores hover. Main thread only.
#pragma once

#include "controls/TVKBaseFlatButtonCell.h"

namespace pravon {

class TVKLightFlatButtonCell : public TVKBaseFlatButtonCell {
public:
    static QColor backgroundColor();
    static QColor disabledBackgroundColor();
    QColor titleColor() const override;
    // The outline actually used.
    QColor outlineColor() const { return isEnabled() ? backgroundColor() : disabledBackgroundColor(); }

protected:
    void drawBackgroundWithPath(QPainter &painter, const QPainterPath &path) override;
};

} // namespace pravon
