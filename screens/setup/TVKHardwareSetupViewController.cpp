#include "screens/setup/TVKHardwareSetupViewController.h"

#include "controls/TVKControlColorsCollection.h"
#include "controls/TVKFontsCollection.h"
#include "navigation/TVKNavigationController.h"
#include "screens/context/view/TVKScreenContext.h"

#include "ui_OfflineHWSetupView.h"

#include <QGuiApplication>
#include <QLabel>
#include <QTextDocument>

namespace pravon {

TVKHardwareSetupViewController::TVKHardwareSetupViewController(const TVKScreenContext &context,
                                                               TVKNavigationChildControllerPtr nextController)
    : context_(context), nextController_(std::move(nextController)), model_(nextController_ != nullptr) {}

TVKHardwareSetupViewController::~TVKHardwareSetupViewController() = default;

QWidget *TVKHardwareSetupViewController::loadView() {
    auto *view = new QWidget;
    Ui::OfflineHWSetupView ui;
    ui.setupUi(view);
    screenTitleLabel_ = ui.screenTitleLabel;
    actionTitleLabel_ = ui.actionTitleLabel;
    actionDescriptionLabel_ = ui.actionDescriptionLabel;
    auto &fonts = TVKFontsCollection::sharedCollection();
    screenTitleLabel_->setFont(fonts.headerFont());
    actionTitleLabel_->setFont(fonts.checkGroupFont());
    actionDescriptionLabel_->setFont(fonts.descriptionRegularFont());
    return view;
}

TVKAttributedString TVKHardwareSetupViewController::styledActionDescription() const {
    const TVKHardwareSetupModel::Description description = model_.actionDescription();
    TVKAttributedString styled;
    styled.string = description.text;
    if (!description.styled)
        return styled;
    auto &fonts = TVKFontsCollection::sharedCollection();
    auto range = [](qsizetype start, qsizetype end, const QFont &font, const QColor &colour) {
        QTextLayout::FormatRange format;
        format.start = int(start);
        format.length = int(end - start);
        format.format.setFont(font);
        format.format.setForeground(colour);
        return format;
    };
    const QColor colour = TVKControlColorsCollection::sharedCollection().primaryTextColor();
    const qsizetype length = description.text.size();
    styled.formats.append(range(0, description.boldStart, fonts.descriptionRegularFont(), colour));
    styled.formats.append(
        range(description.boldStart, description.boldEnd, fonts.descriptionBoldFont(), colour));
    if (description.boldEnd < length) {
        QFont system = QGuiApplication::font();
        system.setPointSizeF(TrailingTextPointSize);
        styled.formats.append(range(description.boldEnd, length, system, colour));
    }
    return styled;
}

void TVKHardwareSetupViewController::viewDidLoad() {
    TVKNavigationChildController::viewDidLoad();
    screenTitleLabel_->setText(TVKHardwareSetupModel::screenTitle());
    actionTitleLabel_->setText(TVKHardwareSetupModel::actionTitle());
    const TVKAttributedString styled = styledActionDescription();
    if (styled.formats.isEmpty()) {
        actionDescriptionLabel_->setTextFormat(Qt::PlainText);
        actionDescriptionLabel_->setText(styled.string);
    } else {
        QTextDocument document;
        styled.applyTo(document);
        actionDescriptionLabel_->setTextFormat(Qt::RichText);
        actionDescriptionLabel_->setText(document.toHtml());
    }
    actionDescriptionLabel_->setAccessibleName(styled.string);
}

void TVKHardwareSetupViewController::displayNextController() {
    switch (model_.nextStep()) {
    case TVKHardwareSetupModel::NextStep::None:
        break;
    case TVKHardwareSetupModel::NextStep::NextController:
        if (navigationController())
            navigationController()->pushChildController(nextController_, true);
        break;
    }
}

} // namespace pravon
