#include "controls/TVKFontsProvider.h"

#include <QFontDatabase>
#include <QStringList>

namespace pravon {

QFont TVKFontsProvider::fontWithName(const QString &faceName, double pointSize) {
    QString style = faceName.mid(FamilyName.size()).trimmed();
    const QFont::Weight weight = style == QLatin1String("Light")  ? QFont::Light
                                 : style == QLatin1String("Bold") ? QFont::Bold
                                                                   : QFont::Normal;
    QFont font;
    if (QFontDatabase::families().contains(FamilyName)) {
        font = QFont(FamilyName);
    } else {
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    }
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    return font;
}

TVKFontsProvider::TVKFontsProvider()
    : headerFont_(fontWithName(QStringLiteral("Orvella Light"), 36))
    , sectionNameFont_(fontWithName(QStringLiteral("Orvella Light"), 30))
    , checkGroupFont_(fontWithName(QStringLiteral("Orvella Light"), 24))
    , descriptionRegularFont_(fontWithName(QStringLiteral("Orvella"), 16))
    , descriptionBoldFont_(fontWithName(QStringLiteral("Orvella Bold"), 16))
    , descriptionSmallFont_(fontWithName(QStringLiteral("Orvella"), 14))
    , tableCellMainLabelFont_(fontWithName(QStringLiteral("Orvella"), 19))
    , footnoteFont_(fontWithName(QStringLiteral("Orvella"), 12))
    , navigationButtonsFont_(fontWithName(QStringLiteral("Orvella"), 16))
    , searchFieldFont_(fontWithName(QStringLiteral("Orvella"), 15))
    , controlLightFont_(fontWithName(QStringLiteral("Orvella Light"), 16))
    , textFieldFont_(fontWithName(QStringLiteral("Orvella"), 15))
    , inlineLinkFont_(fontWithName(QStringLiteral("Orvella Light"), 16))
    , smallInlineLinkFont_(fontWithName(QStringLiteral("Orvella Light"), 14))
{}

} // namespace pravon
