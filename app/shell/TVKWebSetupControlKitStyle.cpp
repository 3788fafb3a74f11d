#include "app/shell/TVKWebSetupControlKitStyle.h"

#include "controls/TVKControlColorsCollection.h"
#include "controls/TVKFontsCollection.h"
#include "controls/TVKMouseHoverFlatCellCheckbox.h"
#include "controls/TVKMouseHoverLinkButton.h"
#include "controls/TVKQZStylePopUpButton.h"
#include "controls/TVKQZStyleRadioButton.h"
#include "controls/TVKQZStyleTextField.h"

#include <QObject>

namespace pravon {

namespace {

// The highlight side of a control kit class that has it; a child of the control, so it goes
// with it.
template <typename Control> class HighlightAdapter : public QObject, public IKytoHighlightableControl {
public:
    explicit HighlightAdapter(Control *control) : QObject(control), control_(control) {}
    void setHighlightedForInvalidValue(bool highlighted) override {
        control_->com_qz_kyto_setHighlightedForInvalidValue(highlighted);
    }
    bool isHighlightedForInvalidValue() const override {
        return control_->com_qz_kyto_isHighlightedForInvalidValue();
    }

private:
    Control *control_;
};

template <typename Control> KytoPresentationOptions::ControlFactory plainFactory() {
    return [](QWidget *parent) { return KytoPresentationOptions::Control{new Control(parent), nullptr}; };
}

template <typename Control>
KytoPresentationOptions::ControlFactory highlightableFactory(bool secure = false) {
    return [secure](QWidget *parent) {
        auto *control = new Control(parent);
        if constexpr (std::is_base_of_v<QLineEdit, Control>)
            if (secure)
                control->setEchoMode(QLineEdit::Password);
        return KytoPresentationOptions::Control{control, new HighlightAdapter<Control>(control)};
    };
}

} // namespace

QVariantMap TVKWebSetupControlKitStyle::taskHostStyleAttributes() {
    const TVKFontsCollection &fonts = TVKFontsCollection::sharedCollection();
    return {{QStringLiteral("headerFont"), fonts.headerFont()},
            {QStringLiteral("descriptionRegularFont"), fonts.descriptionRegularFont()},
            {QStringLiteral("contolTitleFont"), fonts.contolTitleFont()},
            {QStringLiteral("secondaryTextColor"),
             TVKControlColorsCollection::sharedCollection().secondaryTextColor()}};
}

TVKPresentationStyle TVKWebSetupControlKitStyle::presentationStyle() {
    const TVKFontsCollection &fonts = TVKFontsCollection::sharedCollection();
    const TVKControlColorsCollection &colors = TVKControlColorsCollection::sharedCollection();
    TVKPresentationStyle style;
    style.headerFont = fonts.headerFont();
    style.descriptionRegularFont = fonts.descriptionRegularFont();
    style.descriptionSmallFont = fonts.descriptionSmallFont();
    style.inlineLinkFont = fonts.inlineLinkFont();
    style.smallInlineLinkFont = fonts.smallInlineLinkFont();
    style.primaryTextColor = colors.primaryTextColor();
    style.disabledBackgroundColor = colors.disabledBackgroundColor();
    style.errorIndicationColor = colors.errorIndicationColor();
    style.linkTextColor = colors.linkTextColor();
    style.controlFactories = {
        {QStringLiteral("KytoPushButtonClassPresentation"), plainFactory<TVKMouseHoverLinkButton>()},
        {QStringLiteral("KytoCheckboxClassPresentation"), plainFactory<TVKMouseHoverFlatCellCheckbox>()},
        {QStringLiteral("KytoPopUpButtonClassPresentation"), highlightableFactory<TVKQZStylePopUpButton>()},
        {QStringLiteral("KytoRadioButtonClassPresentation"), highlightableFactory<TVKQZStyleRadioButton>()},
        {QStringLiteral("KytoTextFieldClassPresentation"), highlightableFactory<TVKQZStyleTextField>()},
        {QStringLiteral("KytoSecureTextFieldClassPresentation"),
         highlightableFactory<TVKQZStyleTextField>(true)},
    };
    return style;
}

} // namespace pravon
