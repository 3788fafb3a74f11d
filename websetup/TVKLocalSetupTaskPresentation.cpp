#include "websetup/TVKLocalSetupTaskPresentation.h"

namespace pravon {

const QList<std::pair<QString, QString>> &TVKLocalSetupTaskPresentation::controlClasses() {
    static const QList<std::pair<QString, QString>> classes = {
        {QStringLiteral("KytoPushButtonClassPresentation"), QStringLiteral("TVKMouseHoverLinkButton")},
        {QStringLiteral("KytoCheckboxClassPresentation"), QStringLiteral("TVKMouseHoverFlatCellCheckbox")},
        {QStringLiteral("KytoCheckboxCellClassPresentation"), QStringLiteral("TVKQZStyleCheckboxCell")},
        {QStringLiteral("KytoPopUpButtonClassPresentation"), QStringLiteral("TVKQZStylePopUpButton")},
        {QStringLiteral("KytoPopUpButtonCellClassPresentation"), QStringLiteral("TVKQZStylePopUpButtonCell")},
        {QStringLiteral("KytoRadioButtonClassPresentation"), QStringLiteral("TVKQZStyleRadioButton")},
        {QStringLiteral("KytoRadioButtonCellClassPresentation"), QStringLiteral("TVKQZStyleRadioButtonCell")},
        {QStringLiteral("KytoTextFieldClassPresentation"), QStringLiteral("TVKQZStyleTextField")},
        {QStringLiteral("KytoTextFieldCellClassPresentation"), QStringLiteral("TVKQZStyleTextFieldCell")},
        {QStringLiteral("KytoSecureTextFieldClassPresentation"), QStringLiteral("TVKQZStyleTextField")},
        {QStringLiteral("KytoSecureTextFieldCellClassPresentation"),
         QStringLiteral("TVKSecureTextFieldCell")},
    };
    return classes;
}

KytoPresentationOptions
TVKLocalSetupTaskPresentation::presentationOptions(const TVKPresentationStyle &style) {
    // One paragraph style (left-aligned) shared by the three label dictionaries.
    const QVariant leftAligned = int(Qt::AlignLeft);
    const auto label = [&](const QVariant &font, const QVariant &colour) {
        return QVariantMap{{FontAttribute, font},
                           {ForegroundColorAttribute, colour},
                           {ParagraphAlignmentAttribute, leftAligned}};
    };
    const auto link = [&](const QVariant &font) {
        return QVariantMap{{FontAttribute, font},
                           {ForegroundColorAttribute, style.linkTextColor},
                           {CursorAttribute, int(Qt::PointingHandCursor)},
                           {UnderlineStyleAttribute, 0}};
    };

    KytoPresentationOptions options;
    QVariantMap &v = options.values;
    v.insert(QStringLiteral("KytoSmallSystemFontSizeOverridePresentation"), 12);
    v.insert(QStringLiteral("KytoTaskTitleLabelPresentation"), true);
    v.insert(QStringLiteral("KytoTaskTitleLabelTopSpacePresentation"), 22);
    v.insert(QStringLiteral("KytoTaskDescriptionLabelHorizontalSpacePresentation"), 40);
    v.insert(QStringLiteral("KytoTaskTitleLabelHorizontalSpacePresentation"), 40);
    v.insert(QStringLiteral("KytoTaskPreferredHorizontalAlignment2"), 5);
    v.insert(QStringLiteral("KytoControlSubgroupLeadingSpacingPresentation"), 30);
    v.insert(QStringLiteral("KytoTaskTitleLabelAttributesPresentation"),
             label(style.headerFont, style.primaryTextColor));
    v.insert(QStringLiteral("KytoTaskDescriptionLabelAttributesPresentation"),
             label(style.descriptionRegularFont, style.primaryTextColor));
    v.insert(QStringLiteral("KytoSmallSystemFontOverridePresentation"), style.descriptionSmallFont);
    v.insert(QStringLiteral("KytoRegularSystemFontOverridePresentation"), style.descriptionRegularFont);
    v.insert(QStringLiteral("KytoLabelColorOverridePresentation"), style.primaryTextColor);
    v.insert(QStringLiteral("KytoSecondaryLabelColorOverridePresentation"), style.primaryTextColor);
    v.insert(QStringLiteral("KytoTertiaryLabelColorOverridePresentation"), style.disabledBackgroundColor);
    v.insert(QStringLiteral("KytoQuaternaryLabelColorOverridePresentation"), style.disabledBackgroundColor);
    v.insert(QStringLiteral("KytoPushButtonMinWidthPresentation"), 100);
    for (const auto &[key, className] : controlClasses())
        v.insert(key, className);
    // The null object: the plug-in uses its own image.
    v.insert(QStringLiteral("KytoInvalidDataTemplateImagePresentation"), QVariant::fromValue(nullptr));
    v.insert(QStringLiteral("KytoErrorLabelAttributesPresentation"),
             label(style.descriptionRegularFont, style.errorIndicationColor));
    v.insert(QStringLiteral("KytoRegularLinkTextAttributesPresentation"), link(style.inlineLinkFont));
    v.insert(QStringLiteral("KytoSmallLinkTextAttributesPresentation"), link(style.smallInlineLinkFont));
    v.insert(QStringLiteral("KytoTaskTitleLabelBottomSpacePresentation"), 2);
    v.insert(QStringLiteral("KytoTaskBodyHorizontalSpacePresentation"), 40);
    v.insert(QStringLiteral("KytoTaskBodyTopSpacePresentation"), 40);
    v.insert(QStringLiteral("KytoTaskBodyBottomSpacePresentation"), 40);
    v.insert(QStringLiteral("KytoControlGroupVerticalSpacingPresentation"), 22);
    v.insert(QStringLiteral("KytoTaskLabelBasedHorizontalAlignment"), true);
    v.insert(QStringLiteral("KytoPreferredControlErrorLabelConstraintOrientation"), 0);
    v.insert(QStringLiteral("KytoControlErrorLabelHorizontalSpacingPresentation"), 15);
    v.insert(QStringLiteral("KytoPrimaryControlGroupingLayoutPresentation"), true);
    v.insert(QStringLiteral("KytoDetachedFootnotePresentation"), true);
    options.controlFactories = style.controlFactories;
    return options;
}

} // namespace pravon
