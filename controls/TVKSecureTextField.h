// The secure entry field (its text hidden) in the styled look: the styled field's colours under
// their plain names, a one-point line in the background colour just inside the border, and,
// when first shown, the largest system font whose line fits the field's height. Main thread
// only.
#pragma once

#include "controls/TVKQZStyleTextField.h"

namespace pravon {

class TVKSecureTextField : public TVKQZStyleTextField {
    Q_OBJECT
public:
    explicit TVKSecureTextField(QWidget *parent = nullptr);

    bool com_qz_tarvik_isMouseInside() const { return cell()->com_qz_tarvik_isMouseInside(); }

    static QColor defaultBorderColor() { return com_qz_tarvik_textFieldCell::com_qz_tarvik_defaultBorderColor(); }
    static QColor hoverBorderColor() { return com_qz_tarvik_textFieldCell::com_qz_tarvik_hoverBorderColor(); }
    static QColor invalidValueBorderColor() { return com_qz_tarvik_textFieldCell::com_qz_tarvik_invalidValueBorderColor(); }
    static QColor defaultBackgroundColor() { return com_qz_tarvik_textFieldCell::com_qz_tarvik_defaultBackgroundColor(); }
    static QColor disabledStateBackgroundColor() { return com_qz_tarvik_textFieldCell::com_qz_tarvik_disabledStateBackgroundColor(); }
    static QColor disabledStateTextColor() { return com_qz_tarvik_textFieldCell::com_qz_tarvik_disabledStateTextColor(); }
    static QColor defaultTextColor() { return com_qz_tarvik_textFieldCell::com_qz_tarvik_defaultTextColor(); }

    // The system font of the largest whole size whose line (plus the two border points) fits
    // in `height`; size 0 (the standard size) when not even size 1 fits.
    static QFont com_qz_tarvik_preferredFontForHeight(qreal height);

protected:
    void showEvent(QShowEvent *event) override;
    void drawInsideBorder(QPainter &painter, const com_qz_tarvik_textFieldCell::Colors &colors) override;

private:
    bool fontChosen_ = false;
};

} // namespace pravon
