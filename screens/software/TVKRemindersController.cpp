/*
 * Shows the list of recommended software and leads on to the next screen. The model drives it: its
 * rowsReady signal builds one item controller per row and fades the rows in over the progress
 * view, and its saving signals lock the rows, then push the next screen or show an alert.
 * Continuing gathers the rows' choices and passes them to the model, which decides whether to push
 * at once. Leaving happens in two stages: the web pages are closed when the screen is about to
 * disappear, and the rows are removed once it has gone.
 */
#include "screens/software/TVKRemindersController.h"

#include "base/core/TVKLocalized.h"
#include "controls/TVKControlColorsCollection.h"
#include "controls/TVKFontsCollection.h"
#include "controls/TVKProgressIndicator.h"
#include "controls/TVKView.h"
#include "navigation/TVKAlert.h"
#include "navigation/TVKNavigationController.h"
#include "screens/context/view/TVKScreenContext.h"
#include "screens/software/TVKReminderItemController.h"
#include "screens/software/TVKRemindersDocumentView.h"
#include "screens/websetup/TVKNimboSetupViewController.h"
#include "websetup/TVKNimboSetupManager.h"

#include "ui_RemindersView.h"

#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QTimer>

namespace pravon {

namespace {

// Returns the widget's opacity effect, installing one on first use; the widget owns it, and an
// effect of another class would be replaced. A new effect does not start fully opaque (Qt's
// default is 0.7), so callers set the opacity before relying on it.
QGraphicsOpacityEffect *opacityOf(QWidget *widget) {
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    return effect;
}

} // namespace

TVKRemindersController::TVKRemindersController(const TVKScreenContext &context,
                                               std::shared_ptr<TVKNimboSetupManager> setupManager,
                                               TVKRemindersModel::Components components,
                                               TVKNavigationChildControllerPtr nextController)
    : context_(context), setupManager_(std::move(setupManager)), nextController_(std::move(nextController)),
      model_(context.models(), std::move(components)) {
    connect(&model_, &TVKRemindersModel::canContinueChanged, this,
            &TVKRemindersController::canContinueChanged);
    connect(&model_, &TVKRemindersModel::canGoBackChanged, this, &TVKRemindersController::canGoBackChanged);
    connect(&model_, &TVKRemindersModel::screenTitleChanged, this, &TVKRemindersController::updateTexts);
    connect(&model_, &TVKRemindersModel::screenDescriptionChanged, this,
            &TVKRemindersController::updateTexts);
    connect(&model_, &TVKRemindersModel::rowsReady, this, &TVKRemindersController::addItemControllers);
    connect(&model_, &TVKRemindersModel::savingStarted, this, [this] { setRowsEnabled(false); });
    // The rows are unlocked before the push, so they are usable again if the user comes back to
    // this screen or if there is nothing to push.
    connect(&model_, &TVKRemindersModel::savingFinished, this, [this] {
        setRowsEnabled(true);
        pushNext();
    });
    connect(&model_, &TVKRemindersModel::savingFailed, this,
            [this](const TVKRemindersModel::AlertTexts &texts) {
                setRowsEnabled(true);
                presentSaveFailureAlert(texts);
            });
}

void TVKRemindersController::presentSaveFailureAlert(const TVKRemindersModel::AlertTexts &texts) {
    QWidget *window = navigationController() ? navigationController()->window() : nullptr;
    // One alert at a time: a further failure while one is set adds no second sheet. Without a
    // window there is nothing to attach it to, so none is shown.
    if (saveFailureAlert_ || !window)
        return;
    saveFailureAlert_ = presentAlert(
        window, TVKAlertContent{texts.message, texts.informativeText, {localized(QStringLiteral("OK"))}});
}

TVKRemindersController::~TVKRemindersController() {
    // The rows are children of this object and are destroyed after its own members, so they must
    // not be left with a delegate that is already partly gone.
    for (TVKReminderItemController *row : std::as_const(itemControllers_))
        row->setDelegate(nullptr);
}

QWidget *TVKRemindersController::loadView() {
    auto *view = new QWidget;
    Ui::RemindersView ui;
    ui.setupUi(view);
    collectionView_ = ui.collectionView;
    titleLabel_ = ui.titleLabel;
    descriptionLabel_ = ui.descriptionLabel;
    progressTitle_ = ui.progressTitle;
    progressIndicator_ = ui.progressIndicator;
    borderView_ = ui.borderView;
    progressView_ = ui.progressView;
    awakeFromNib();
    return view;
}

void TVKRemindersController::awakeFromNib() {
    auto &fonts = TVKFontsCollection::sharedCollection();
    titleLabel_->setFont(fonts.headerFont());
    descriptionLabel_->setFont(fonts.descriptionRegularFont());
    // A thin frame around the list.
    borderView_->setStyleSheet(
        QStringLiteral("pravon--TVKView#borderView { border: 1px solid %1; }")
            .arg(TVKControlColorsCollection::sharedCollection().borderDefaultColor().name()));
    // A plain QWidget subclass does not paint a style sheet's border by itself; this attribute
    // makes it do so. In the selector above, "--" stands for the "::" of the namespace.
    borderView_->setAttribute(Qt::WA_StyledBackground, true);
    auto *document = new TVKRemindersDocumentView;
    documentView_ = document;
    collectionView_->setWidget(document);
    collectionView_->setAccessibleName(localized(QStringLiteral("Recommended software")));
    progressTitle_->setFont(fonts.descriptionSmallFont());
    progressTitle_->setText(TVKRemindersModel::progressTitle());
    model_.setUp();
    // Called directly so the labels are filled even if setUp() emits no change signal.
    updateTexts();
}

void TVKRemindersController::updateTexts() {
    // The model's signals are connected in the constructor, so they can arrive before the view is
    // loaded and the labels exist.
    if (!titleLabel_)
        return;
    titleLabel_->setText(model_.screenTitle());
    descriptionLabel_->setText(model_.screenDescription());
    descriptionLabel_->setVisible(!model_.screenDescription().isEmpty());
}

void TVKRemindersController::viewWillAppear(bool animated) {
    TVKNavigationChildController::viewWillAppear(animated);
    // Makes sure the view is loaded, since the progress widgets used below are set in loadView.
    view();
    QString applicationName = QGuiApplication::applicationDisplayName();
    if (navigationController() && navigationController()->host())
        applicationName = navigationController()->host()->applicationDisplayName();
    model_.viewWillAppear(applicationName);
    // An earlier appearance may have ended with the progress faded to 0 and hidden, so both are
    // reset here.
    opacityOf(progressView_)->setOpacity(1.0);
    progressView_->show();
    progressIndicator_->setState(1);
}

void TVKRemindersController::viewDidAppear(bool animated) {
    TVKNavigationChildController::viewDidAppear(animated);
    model_.viewDidAppear();
}

void TVKRemindersController::addItemControllers() {
    const QList<TVKRemindersModel::Row> rows = model_.rowsToShow();
    if (rows.isEmpty() || !documentView_)
        return;
    const bool hasStore = model_.remindersManager() != nullptr;
    for (const TVKRemindersModel::Row &row : rows) {
        auto *controller = new TVKReminderItemController(row.item, row.homePageURL, unsigned(row.totalItemsCount),
                                                         hasStore, context_.webPageViews(),
                                                         context_.urlOpener(), this);
        // Comes first because it loads the row's view, adds it to the document and puts the
        // controller in the list that the fade below walks through.
        appendItemController(controller);
        controller->setEnabled(row.remindersAllowed);
        // A code of 0 means no stored choice; the popup then keeps the entry it had when it was
        // filled.
        if (row.timeout != 0)
            controller->setReminderTimeout(row.timeout);
    }
    // The rows fade in as the progress fades out.
    auto *group = new QParallelAnimationGroup(this);
    // No start values are set, so each fade begins at the current opacity: 0 for the new rows, as
    // appendItemController left them, and 1 for the progress view, as viewWillAppear left it.
    for (TVKReminderItemController *controller : std::as_const(itemControllers_)) {
        auto *fade = new QPropertyAnimation(opacityOf(controller->view()), "opacity", group);
        fade->setEndValue(1.0);
        fade->setDuration(FadeDurationMs);
        group->addAnimation(fade);
    }
    auto *fadeOut = new QPropertyAnimation(opacityOf(progressView_), "opacity", group);
    fadeOut->setEndValue(0.0);
    fadeOut->setDuration(FadeDurationMs);
    group->addAnimation(fadeOut);
    connect(group, &QAbstractAnimation::finished, this, [this] {
        // The model may be loading again by the time the fade ends, and then the progress has to
        // stay visible.
        if (!progressView_ || model_.isLoading())
            return;
        progressIndicator_->setState(0);
        progressView_->hide();
    });
    group->start(QAbstractAnimation::DeleteWhenStopped);
    // Once the rows show (a widget added to a shown one shows on the next turn of the event loop).
    QTimer::singleShot(0, this, &TVKRemindersController::focusFirstTimeChoice);
}

void TVKRemindersController::focusFirstTimeChoice() {
    // The rows are the screen's question: a keyboard user arriving here (the focus on the
    // toolbar, on the list's frame that took it while the rows loaded, or on nothing) starts on the
    // first time choice, so Space opens it. A focus the user put on a row's control stays.
    QWidget *screen = isVisible() ? view() : nullptr;
    // The window remembers its focus widget even while it is not the active window, so this also
    // works when the rows arrive in the background.
    QWidget *focus = screen ? screen->window()->focusWidget() : nullptr;
    if (!screen || (focus && documentView_ && documentView_->isAncestorOf(focus) && focus->isVisible() &&
                    focus->isEnabled()))
        return;
    for (TVKReminderItemController *row : std::as_const(itemControllers_)) {
        QComboBox *time = row->reminderTimePopup();
        // With the first row's popup disabled and the second's enabled, the second takes the
        // focus. Without a task store every popup is hidden, and the focus stays where it was.
        if (time && time->isVisibleTo(screen) && time->isEnabled()) {
            time->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void TVKRemindersController::appendItemController(TVKReminderItemController *controller) {
    QWidget *row = controller->view();
    // Made transparent before joining the document, so the row cannot flash up ahead of its fade.
    opacityOf(row)->setOpacity(0.0);
    documentView_->addSubview(row);
    // Read after view(), because loading the view is what measures the texts and sets the height.
    row->setFixedHeight(int(controller->contentHeight()));
    controller->setDelegate(this);
    itemControllers_.append(controller);
    // The row is already counted here: the first gives 1 and stays plain, the second gives 2 and
    // is set off.
    controller->setHasGrayBackground(itemControllers_.size() % 2 == 0);
}

void TVKRemindersController::reminderItemControllerDidChangeContentHeight(
    TVKReminderItemController &controller) {
    QWidget *row = controller.view();
    const int height = int(controller.contentHeight());
    auto *group = new QParallelAnimationGroup(row);
    // A fixed height is an equal minimum and maximum, so both must move together. A row going from
    // 84 to 400 runs both limits from 84 to 400; moving only one would leave the other holding the
    // row back or letting it stretch.
    for (const char *property : {"minimumHeight", "maximumHeight"}) {
        auto *animation = new QPropertyAnimation(row, property, group);
        animation->setEndValue(height);
        animation->setDuration(HeightAnimationMs);
        group->addAnimation(animation);
    }
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void TVKRemindersController::setRowsEnabled(bool enabled) {
    for (TVKReminderItemController *row : std::as_const(itemControllers_))
        row->setEnabled(enabled);
}

void TVKRemindersController::displayNextController() {
    QList<TVKRemindersModel::RowChoice> choices;
    // The choices are gathered before the model is called, because savingStarted disables the
    // popups and a disabled popup no longer reports its time-out.
    for (TVKReminderItemController *row : std::as_const(itemControllers_))
        choices.append({row->reminderItem(), row->homePageURL(), row->reminderTimeout()});
    // On any other step nothing is pushed here; savingFinished does it once the choices are saved.
    if (model_.continueWithChoices(choices) == TVKRemindersModel::ContinueStep::PushNext)
        pushNext();
}

void TVKRemindersController::pushNext() {
    TVKNavigationChildControllerPtr next = nextControllerToDisplay();
    if (next && navigationController())
        navigationController()->pushChildController(next, true);
}

TVKNavigationChildControllerPtr TVKRemindersController::nextControllerToDisplay() {
    // A controller given at construction is returned each time; otherwise a setup screen is asked
    // for on every call. pushNext checks the result for null.
    if (nextController_)
        return nextController_;
    return TVKNimboSetupViewController::makeControllerForSetupCompletion(context_, setupManager_);
}

void TVKRemindersController::viewWillDisappear(bool animated) {
    TVKNavigationChildController::viewWillDisappear(animated);
    model_.viewWillDisappear();
    // Only the pages are stopped at this point; the rows stay in the list so they can still be
    // seen while the screen goes away.
    for (TVKReminderItemController *row : std::as_const(itemControllers_))
        row->close();
}

void TVKRemindersController::viewDidDisappear(bool animated) {
    TVKNavigationChildController::viewDidDisappear(animated);
    removeItemControllers();
    model_.viewDidDisappear();
}

void TVKRemindersController::removeItemControllers() {
    for (TVKReminderItemController *row : std::as_const(itemControllers_)) {
        // deleteLater leaves the controller alive until the event loop runs, so the delegate is
        // cleared now to prevent a late height change from reaching this screen.
        row->setDelegate(nullptr);
        // If the document is gone, its row views went with it, and calling view() would build a
        // new one for nothing.
        if (documentView_)
            documentView_->removeSubview(row->view());
        row->deleteLater();
    }
    itemControllers_.clear();
}

} // namespace pravon
