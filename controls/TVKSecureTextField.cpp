/*
 * Adds two things to the styled text field: a font chosen from the field's height at first show,
 * and an extra line painted inside the border. The font search is static and depends only on the
 * height passed in.
 */
#include "controls/TVKSecureTextField.h"

#include "controls/TVKSecureTextFieldCell.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace pravon {

TVKSecureTextField::TVKSecureTextField(QWidget *parent)
    : TVKQZStyleTextField(std::make_unique<TVKSecureTextFieldCell>(), parent) {
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

QFont TVKSecureTextField::com_qz_tarvik_preferredFontForHeight(qreal height) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    int n = int(std::floor(height));
    bool fits = false;
    while (n > 0) {
        font.setPointSize(n);
        const QFontMetricsF metrics(font);
        // Sizes are tried downwards, so the first that fits is the largest.
        if (std::ceil(metrics.ascent() + metrics.descent()) + 2.0 <= height) {
            fits = true;
            break;
        }
        if (n <= 1)
            break;
        --n;
    }
    if (!fits)
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    return font;
}

void TVKSecureTextField::showEvent(QShowEvent *event) {
    TVKQZStyleTextField::showEvent(event);
    // The flag keeps later shows from replacing the font.
    if (!fontChosen_) {
        fontChosen_ = true;
        setFont(com_qz_tarvik_preferredFontForHeight(height()));
    }
}

void TVKSecureTextField::drawInsideBorder(QPainter &painter, const com_qz_tarvik_textFieldCell::Colors &colors) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(colors.background, 0));
    // An outline covers one pixel more than its rectangle's width, so a field 100 wide is painted
    // from column 1 to 98.
    painter.drawRect(rect().adjusted(1, 1, -2, -2));
    painter.restore();
}

} // namespace pravon
