// The reminders screen (RemindersView.ui): the recommended software of the extra tiers, one row
// each (TVKReminderItemController) in a stack from the top (TVKRemindersDocumentView), with the
// time at which the user's task list should remind him of it, or a link to its home or store page
// when he has no task store. Continue saves the chosen reminders and pushes the next screen (the
// given one, else the screen the web-setup manager names for the end of the setup). Its logic is
// TVKRemindersModel; the software management screen makes it with the extra-tier components and
// the finish screen.
//
// Made without a next screen, Continue leads to the screen the web-setup manager names for the end
// of its local stage: the finish screen, or a web-setup screen for the next online task.
//
// Main thread only; owns its model, view and rows; shares the web-setup manager and the next
// screen; the context outlives it.
#pragma once

#include "controls/TVKProgressIndicator.h"
#include "controls/TVKView.h"
#include "navigation/TVKAlert.h"
#include "navigation/TVKNavigationChildController.h"
#include "platform/desktop/DesktopURLOpener.h"
#include "screens/software/TVKReminderItemControllerDelegate.h"
#include "screens/software/TVKRemindersDocumentView.h"
#include "screens/software/model/TVKRemindersModel.h"

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <memory>

namespace pravon {

class TVKNimboSetupManager;
class TVKReminderItemController;
class TVKScreenContext;

class TVKRemindersController : public TVKNavigationChildController,
                               private TVKReminderItemControllerDelegate {
    Q_OBJECT
public:
    static constexpr int FadeDurationMs = 250;
    static constexpr int HeightAnimationMs = 200;

    // The manager and the next screen may be null.
    TVKRemindersController(const TVKScreenContext &context,
                           std::shared_ptr<TVKNimboSetupManager> setupManager,
                           TVKRemindersModel::Components components,
                           TVKNavigationChildControllerPtr nextController);
    TVKRemindersController(const TVKScreenContext &context, TVKRemindersModel::Components components,
                           TVKNavigationChildControllerPtr nextController)
        : TVKRemindersController(context, nullptr, std::move(components), std::move(nextController)) {}
    ~TVKRemindersController() override;

    TVKRemindersModel &model() { return model_; }
    bool canContinue() const override { return model_.canContinue(); }
    bool canGoBack() const override { return model_.canGoBack(); }
    QString screenTitle() const { return model_.screenTitle(); }
    QString screenDescription() const { return model_.screenDescription(); }

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    // Continue.
    void displayNextController() override;
    // The given next screen, else the one the web-setup manager names for the end of its local
    // stage (the finish screen or the next online task's web-setup screen), else null.
    TVKNavigationChildControllerPtr nextControllerToDisplay();

    const TVKNavigationChildControllerPtr &nextController() const { return nextController_; }
    const std::shared_ptr<TVKNimboSetupManager> &NimboSetupManager() const { return setupManager_; }
    const QList<TVKReminderItemController *> &itemControllers() const { return itemControllers_; }

    // Outlets.
    QScrollArea *collectionView() const { return collectionView_; }
    TVKRemindersDocumentView *documentView() const { return documentView_; }
    QLabel *progressTitle() const { return progressTitle_; }
    TVKProgressIndicator *progressIndicator() const { return progressIndicator_; }
    TVKView *borderView() const { return borderView_; }
    QWidget *progressView() const { return progressView_; }
    // The alert of a refused save, while it shows.
    TVKAlert *saveFailureAlert() const { return saveFailureAlert_; }

protected:
    QWidget *loadView() override;

private:
    void awakeFromNib();
    void addItemControllers();
    // The keyboard to the first row's time choice, unless it is on a control of the screen.
    void focusFirstTimeChoice();
    void appendItemController(TVKReminderItemController *controller);
    void removeItemControllers();
    void reminderItemControllerDidChangeContentHeight(TVKReminderItemController &controller) override;
    void setRowsEnabled(bool enabled);
    void pushNext();
    void updateTexts();
    void presentSaveFailureAlert(const TVKRemindersModel::AlertTexts &texts);

    const TVKScreenContext &context_;
    const std::shared_ptr<TVKNimboSetupManager> setupManager_;
    const TVKNavigationChildControllerPtr nextController_;
    TVKRemindersModel model_;
    QList<TVKReminderItemController *> itemControllers_;

    QPointer<QScrollArea> collectionView_;
    QPointer<TVKRemindersDocumentView> documentView_;
    QPointer<QLabel> titleLabel_, descriptionLabel_, progressTitle_;
    QPointer<TVKProgressIndicator> progressIndicator_;
    QPointer<TVKView> borderView_;
    QPointer<QWidget> progressView_;
    QPointer<TVKAlert> saveFailureAlert_;
};

} // namespace pravon
