// The values of the interface font table: one QFont per name, all of the family "Orvella", built
// once in the constructor in table order and owned by the provider. Main thread only.
// When the family is not installed, each entry holds the system's general font at the same size
// and weight, so an entry always holds a usable font.
#pragma once

#include <QFont>
#include <QString>

namespace pravon {

class TVKFontsProvider {
public:
    static inline const QString FamilyName = QStringLiteral("Orvella");

    TVKFontsProvider();
    virtual ~TVKFontsProvider() = default;

    const QFont &headerFont() const { return headerFont_; }
    const QFont &sectionNameFont() const { return sectionNameFont_; }
    const QFont &checkGroupFont() const { return checkGroupFont_; }
    const QFont &descriptionRegularFont() const { return descriptionRegularFont_; }
    const QFont &descriptionBoldFont() const { return descriptionBoldFont_; }
    const QFont &descriptionSmallFont() const { return descriptionSmallFont_; }
    const QFont &tableCellMainLabelFont() const { return tableCellMainLabelFont_; }
    const QFont &footnoteFont() const { return footnoteFont_; }
    const QFont &navigationButtonsFont() const { return navigationButtonsFont_; }
    const QFont &contolTitleFont() const { return descriptionRegularFont_; }
    const QFont &searchFieldFont() const { return searchFieldFont_; }
    const QFont &controlLightFont() const { return controlLightFont_; }
    const QFont &textFieldFont() const { return textFieldFont_; }
    const QFont &inlineLinkFont() const { return inlineLinkFont_; }
    const QFont &smallInlineLinkFont() const { return smallInlineLinkFont_; }

    // The face of that name ("Orvella Light", "Orvella", "Orvella Bold") at a size in points.
    static QFont fontWithName(const QString &faceName, double pointSize);

private:
    QFont headerFont_;
    QFont sectionNameFont_;
    QFont checkGroupFont_;
    QFont descriptionRegularFont_;
    QFont descriptionBoldFont_;
    QFont descriptionSmallFont_;
    QFont tableCellMainLabelFont_;
    QFont footnoteFont_;
    QFont navigationButtonsFont_;
    QFont searchFieldFont_;
    QFont controlLightFont_;
    QFont textFieldFont_;
    QFont inlineLinkFont_;
    QFont smallInlineLinkFont_;
};

} // namespace pravon
