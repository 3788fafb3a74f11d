// The cell of a secure field drawn in the styled look: the same invalid and hover flags and
// colours as the styled cell, in the system font of size 14. Main thread only.
#pragma once

#include "controls/TVKQZStyleTextFieldCell.h"

#include <QFontDatabase>

namespace pravon {

class TVKSecureTextFieldCell : public TVKQZStyleTextFieldCell {
public:
    QFont font() const override {
        QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setPointSizeF(14);
        return font;
    }
};

} // namespace pravon
