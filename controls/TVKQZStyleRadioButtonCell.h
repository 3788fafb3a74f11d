// The styled radio button: can show its value as invalid (the unselected image becomes the
// invalid one, the title turns red), title 15 points right of the plain one, image 4 points in
// and vertically centred; a title in the disabled colour unless enabled or focused. Main thread
// only.
#pragma once

#include "controls/TVKRadioButtonCell.h"

namespace pravon {

class TVKQZStyleRadioButtonCell : public TVKRadioButtonCell {
public:
    bool com_qz_tarvik_isHighlightedForInvalidValue() const { return invalid_; }
    void com_qz_tarvik_setHighlightedForInvalidValue(bool invalid) { invalid_ = invalid; }

    QString imageForState(int state) const override;
    QRectF imageRectForBounds(const QRectF &bounds) const override;
    QRectF titleRectForBounds(const QRectF &bounds) const override;

    virtual QColor defaultTextColor() const;
    virtual QColor disabledTextColor() const;
    virtual QColor invalidValueColor() const;
    QColor titleColor() const override;

    // 15 added to the width for a title, then at least 26 each way.
    QSizeF adjustIntrinsicContentSize(QSizeF size) const;
    static QMarginsF adjustAlignmentRectInsets(QMarginsF insets) { return insets + QMarginsF(4, 0, 0, 0); }
    // The width as above; the height one line of the title font plus 12.
    QSizeF cellSize() const override;

private:
    bool invalid_ = false;
};

} // namespace pravon
