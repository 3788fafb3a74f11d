/*
 * Gives the plain radio cell its styled image, spacing and colours, plus a flag for an invalid
 * value. The inherited drawWithFrame() calls these overrides, so nothing is painted here.
 */
#include "controls/TVKQZStyleRadioButtonCell.h"

#include "controls/TVKControlColorsCollection.h"
#include "controls/TVKFontsCollection.h"

#include <QFontMetricsF>
#include <cmath>

namespace pravon {

QString TVKQZStyleRadioButtonCell::imageForState(int state) const {
    const QString name = TVKRadioButtonCell::imageForState(state);
    // Only the enabled, unhovered, unselected image is replaced; the other images stay as they are
    // even while the value is invalid.
    if (invalid_ && name == QLatin1String("RadioButtonUnselected"))
        return QStringLiteral("RadioButtonInvalid");
    return name;
}

QRectF TVKQZStyleRadioButtonCell::imageRectForBounds(const QRectF &bounds) const {
    const QSizeF size = imageSize();
    return {bounds.x() + 4.0, bounds.y() + std::floor((bounds.height() - size.height()) / 2.0), size.width(),
            size.height()};
}

QRectF TVKQZStyleRadioButtonCell::titleRectForBounds(const QRectF &bounds) const {
    QRectF rect = TVKRadioButtonCell::titleRectForBounds(bounds);
    // The width is not positive when there is no title or no room for one, and the rectangle is
    // then left alone. With bounds at 0 and an image 16 wide, the title starts at 16 + 2 + 4 + 11
    // = 33.
    if (rect.width() > 0)
        rect.translate(11.0, 0);
    return rect;
}

QColor TVKQZStyleRadioButtonCell::defaultTextColor() const {
    return TVKControlColorsCollection::sharedCollection().primaryTextColor();
}

QColor TVKQZStyleRadioButtonCell::disabledTextColor() const {
    return TVKControlColorsCollection::sharedCollection().disabledBackgroundColor();
}

QColor TVKQZStyleRadioButtonCell::invalidValueColor() const {
    return TVKControlColorsCollection::sharedCollection().errorIndicationColor();
}

QColor TVKQZStyleRadioButtonCell::titleColor() const {
    if (isEnabled() || showsFirstResponder())
        return invalid_ ? invalidValueColor() : defaultTextColor();
    return disabledTextColor();
}

QSizeF TVKQZStyleRadioButtonCell::adjustIntrinsicContentSize(QSizeF size) const {
    if (!title().isEmpty())
        size.rwidth() += 15.0;
    return {std::max<qreal>(26, size.width()), std::max<qreal>(26, size.height())};
}

QSizeF TVKQZStyleRadioButtonCell::cellSize() const {
    const QSizeF image = imageSize();
    // An image 16 wide with a title of 40 gives 16 + 2 + 4 + 40 = 62, and 77 once the 15 is added;
    // without a title the 16 is raised to 26.
    const QSizeF plain(image.width() + (title().isEmpty() ? 0.0 : 2.0 + 4.0 + titleWidth()), image.height());
    const QFontMetricsF metrics(TVKFontsCollection::sharedCollection().contolTitleFont());
    return {adjustIntrinsicContentSize(plain).width(), std::ceil(metrics.ascent() + metrics.descent()) + 12.0};
}

} // namespace pravon
