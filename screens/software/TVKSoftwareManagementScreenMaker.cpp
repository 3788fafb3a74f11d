#include "screens/software/TVKSoftwareManagementScreenMaker.h"

#include "base/core/TVKLocalized.h"
#include "controls/TVKFontsCollection.h"
#include "screens/context/view/TVKScreenContext.h"
#include "screens/setup/TVKConnectToDeviceController.h"
#include "screens/setup/TVKFinishConfigurationViewController.h"
#include "screens/setup/TVKScanTestPageController.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pravon {

namespace {

bool missingOrOutdated(const TVKSoftwareComponent &component) {
    return component.state() == TVKComponentState::NotInstalled ||
           component.state() == TVKComponentState::Outdated;
}

QString statusText(TVKComponentState state) {
    switch (state) {
    case TVKComponentState::Outdated:
        return localized(QStringLiteral("Update available"));
    case TVKComponentState::UpToDate:
        return localized(QStringLiteral("Up to date"));
    case TVKComponentState::NotInstalled:
        return localized(QStringLiteral("Not Installed"));
    default:
        return QString();
    }
}

// One check box per component, with its version and status below.
class CheckBoxSelection : public ITVKSoftwareSelection {
public:
    CheckBoxSelection() {
        scroll_ = new QScrollArea;
        scroll_->setObjectName(QStringLiteral("softwareSelectionList"));
        scroll_->setWidgetResizable(true);
        scroll_->setFrameShape(QFrame::NoFrame);
        auto *rows = new QWidget;
        layout_ = new QVBoxLayout(rows);
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(14);
        layout_->addStretch(1);
        scroll_->setWidget(rows);
    }
    ~CheckBoxSelection() override {
        // The container owns the view once it is placed; a view never placed goes with this.
        if (scroll_ && !scroll_->parent())
            delete scroll_.data();
    }

    QWidget *view() override { return scroll_; }

    void setComponents(const QList<TVKSoftwareComponent> &components) override {
        components_ = components;
        for (const QPointer<QCheckBox> &box : std::as_const(boxes_))
            if (box)
                delete box->parentWidget();
        boxes_.clear();
        auto &fonts = TVKFontsCollection::sharedCollection();
        for (const TVKSoftwareComponent &component : components) {
            auto *row = new QWidget;
            auto *rowLayout = new QVBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            rowLayout->setSpacing(2);
            auto *box = new QCheckBox(component.title().isEmpty() ? component.packageIdentifier()
                                                                  : component.title());
            box->setChecked(TVKSoftwareManagementScreenMaker::isInitiallySelected(component));
            box->setEnabled(TVKSoftwareManagementScreenMaker::isSelectionEnabled(component));
            const QString requirement = component.isRequired() ? localized(QStringLiteral("Required"))
                                                               : localized(QStringLiteral("Recommended"));
            auto *info = new QLabel(localized(QStringLiteral("Version: %@"), component.version()) +
                                    QLatin1Char('\n') + requirement + QLatin1Char('\n') +
                                    localized(QStringLiteral("Status: %@"), statusText(component.state())));
            box->setFont(fonts.tableCellMainLabelFont());
            info->setFont(fonts.descriptionSmallFont());
            info->setIndent(24);
            box->setAccessibleDescription(info->text());
            rowLayout->addWidget(box);
            rowLayout->addWidget(info);
            layout_->insertWidget(layout_->count() - 1, row);
            // Shown now, not on the next turn of the event loop, when the list is already visible.
            row->show();
            QObject::connect(box, &QCheckBox::toggled, box, [this] {
                if (handler_)
                    handler_();
            });
            boxes_ << box;
        }
    }

    bool isSelected() const override {
        // The rows go with the view (the container may drop it first).
        for (const QPointer<QCheckBox> &box : boxes_)
            if (box && box->isChecked())
                return true;
        return false;
    }

    QList<TVKSoftwareComponent> selectedComponents() const override {
        QList<TVKSoftwareComponent> selected;
        for (qsizetype i = 0; i < boxes_.size() && i < components_.size(); ++i)
            if (boxes_[i] && boxes_[i]->isChecked())
                selected << components_[i];
        return selected;
    }

    void setSelectionChangedHandler(std::function<void()> handler) override { handler_ = std::move(handler); }

private:
    QPointer<QScrollArea> scroll_;
    QVBoxLayout *layout_ = nullptr;
    QList<TVKSoftwareComponent> components_;
    QList<QPointer<QCheckBox>> boxes_;
    std::function<void()> handler_;
};

} // namespace

bool TVKSoftwareManagementScreenMaker::isInitiallySelected(const TVKSoftwareComponent &component) {
    return (component.isRequired() || component.isEssentialOptional()) && missingOrOutdated(component);
}

bool TVKSoftwareManagementScreenMaker::isSelectionEnabled(const TVKSoftwareComponent &component) {
    return !(component.isRequired() && missingOrOutdated(component));
}

std::unique_ptr<ITVKSoftwareSelection> TVKSoftwareManagementScreenMaker::makeSelection() {
    return std::make_unique<CheckBoxSelection>();
}

std::optional<TVKInstallationScreen> TVKSoftwareManagementScreenMaker::makeDownloadAndInstall(
    const TVKScreenContext &, const std::shared_ptr<ITVKPrinter> &,
    const std::shared_ptr<TVKNimboSetupManager> &, const QList<TVKSoftwareComponent> &,
    TVKNavigationChildControllerPtr, const QStringList &) {
    return std::nullopt;
}

TVKNavigationChildControllerPtr
TVKSoftwareManagementScreenMaker::makeLocalSetupTask(const TVKScreenContext &,
                                                     const std::shared_ptr<TVKNimboSetupManager> &,
                                                     std::function<TVKNavigationChildControllerPtr()>) {
    return nullptr;
}

TVKNavigationChildControllerPtr TVKSoftwareManagementScreenMaker::makeConnect(
    const TVKScreenContext &context, const std::shared_ptr<ITVKPrinter> &device,
    const std::shared_ptr<TVKNimboSetupManager> &, TVKNavigationChildControllerPtr nextController) {
    return TVKNavigationChildController::make<TVKConnectToDeviceController>(context, device,
                                                                            std::move(nextController));
}

TVKNavigationChildControllerPtr TVKSoftwareManagementScreenMaker::makeScanTest(
    const TVKScreenContext &context, const std::shared_ptr<ITVKPrinter> &device,
    const std::shared_ptr<TVKNimboSetupManager> &, TVKNavigationChildControllerPtr nextController) {
    return TVKNavigationChildController::make<TVKScanTestPageController>(context, device,
                                                                         std::move(nextController));
}

TVKNavigationChildControllerPtr TVKSoftwareManagementScreenMaker::makeReminders(
    const TVKScreenContext &, const std::shared_ptr<TVKNimboSetupManager> &,
    const QList<TVKSoftwareComponent> &, TVKNavigationChildControllerPtr) {
    return nullptr;
}

TVKNavigationChildControllerPtr
TVKSoftwareManagementScreenMaker::makeFinish(const TVKScreenContext &context,
                                             const std::shared_ptr<ITVKPrinter> &device, bool setupIsComplete,
                                             std::optional<bool> softwareIsInstalled) {
    if (softwareIsInstalled)
        return TVKFinishConfigurationViewController::finishConfigurationViewControllerWithPrinter(
            context, device, setupIsComplete, *softwareIsInstalled);
    return TVKFinishConfigurationViewController::finishConfigurationViewControllerWithPrinter(
        context, device, setupIsComplete);
}

TVKNavigationChildControllerPtr
TVKSoftwareManagementScreenMaker::makeSetupCompletion(const TVKScreenContext &context,
                                                      const std::shared_ptr<TVKNimboSetupManager> &manager,
                                                      const TVKSetupCompletionStep &step) {
    if (!manager || step.kind != TVKSetupCompletionStep::Kind::Finish)
        return nullptr;
    auto finish = TVKFinishConfigurationViewController::finishConfigurationViewControllerWithPrinter(
        context, manager->printer(), step.setupIsComplete, step.softwareIsInstalled, step.launchUtility,
        step.URLsToOpen);
    if (step.printerURL)
        finish->updatePrinterURL(QString::fromUtf8(step.printerURL->toEncoded()), step.queueName);
    return finish;
}

} // namespace pravon
