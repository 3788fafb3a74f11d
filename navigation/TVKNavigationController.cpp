#include "navigation/TVKNavigationController.h"

#include "base/core/TVKLocalized.h"
#include "base/logging/TVKShellLogging.h"
#include "base/termination/TVKAppTerminationManager.h"
#include "controls/TVKLowResolutionPrivateScroller.h"
#include "controls/TVKViewExtensions.h"
#include "controls/TVKViewFlipper.h"
#include "navigation/TVKFocusRing.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPushButton>
#include <algorithm>
#include <utility>
#include <QCursor>
#include <QGraphicsOpacityEffect>
#include <QMenuBar>
#include <QMouseEvent>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWindow>

namespace pravon {

using namespace TVKViewExtensions;
using Attr = TVKLayoutConstraint::Attribute;

namespace {

// A button's text with its first letter as the mnemonic (Alt+letter presses it); an ampersand of
// the title itself stays a character.
QString withMnemonic(const QString &title) {
    QString escaped = title;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return QLatin1Char('&') + escaped;
}

// The first control inside `view` that Tab reaches (in the window's focus chain) and that takes
// keys (not a container of controls), or null.
QWidget *firstTabControl(QWidget *view) {
    if (!view || !view->isVisible())
        return nullptr;
    // Once around the window's focus chain, which is a ring through the view.
    for (QWidget *w = view->nextInFocusChain(); w && w != view; w = w->nextInFocusChain()) {
        if (view->isAncestorOf(w) && w->isEnabled() && w->isVisible() && TVKFocusRing::takesKeys(w))
            return w;
    }
    return nullptr;
}

// The screen's own default button inside `view` (the choice it offers for Return, while the
// toolbar's Continue is off), or null. An auto-default button counts itself as default while it
// has the focus: the one marked default is meant, so the focused one counts only when no other is.
QPushButton *screenDefaultButton(QWidget *view) {
    if (!view || !view->isVisible())
        return nullptr;
    const QList<QPushButton *> buttons = view->findChildren<QPushButton *>();
    QPushButton *focused = nullptr;
    for (QPushButton *button : buttons) {
        if (!button->isDefault() || !button->isEnabled() || !button->isVisible() || !TVKFocusRing::takesKeys(button))
            continue;
        if (button->hasFocus() && button->autoDefault())
            focused = button;
        else
            return button;
    }
    return focused;
}

} // namespace

TVKNavigationController::TVKNavigationController(TVKAppTerminationManager *terminationManager, QObject *parent)
    : QObject(parent),
      terminationManager_(terminationManager ? terminationManager : &TVKAppTerminationManager::sharedTerminationManager()),
      window_(new TVKMainWindow) {
    Ui::MainWindow ui;
    ui.setupUi(window_);
    // Where the keyboard focus is, once the user moves it by keyboard.
    new TVKFocusRing(window_);
    contentView_ = ui.contentView;
    toolbarContentView_ = ui.toolbarContentView;
    defaultNavigationToolbar_ = ui.defaultNavigationToolbar;
    backButton_ = ui.backButton;
    continueButton_ = ui.continueButton;
    connect(ui.actionClose, &QAction::triggered, window_, [this] { window_->close(); });
    connect(ui.actionFind, &QAction::triggered, this, [this] { performFindPanelAction(this); });
    // Find is in the Edit menu, with its shortcut, only while the top screen handles it; the
    // separator under it goes with it.
    findAction_ = ui.actionFind;
    const QList<QAction *> editItems = ui.editMenu->actions();
    if (const qsizetype at = editItems.indexOf(ui.actionFind); at >= 0 && at + 1 < editItems.size() &&
                                                              editItems.at(at + 1)->isSeparator())
        findSeparator_ = editItems.at(at + 1);
    connect(ui.editMenu, &QMenu::aboutToShow, this, &TVKNavigationController::updateFindItem);
    connect(this, &TVKNavigationController::topControllerChanged, this, &TVKNavigationController::updateFindItem);
    updateFindItem();
    awakeFromNib();
}

void TVKNavigationController::awakeFromNib() {
    viewFlipper_ = new TVKViewFlipper(contentView_, this);
    window_->setWindowTitle(windowTitle());
    // The default toolbar is shown (and pinned) by the first displayToolbar.
    defaultNavigationToolbar_->hide();
    TVKButtonAccessibility::setCom_qz_tarvik_accessibilityTitle(backButton_, localized("Back"));
    TVKButtonAccessibility::setCom_qz_tarvik_accessibilityTitle(continueButton_, localized("Continue"));
    connect(backButton_, &QPushButton::clicked, this, [this] { onPreviousStepRequested(backButton_); });
    connect(continueButton_, &QPushButton::clicked, this, [this] { onNextStepRequested(continueButton_); });

    // The close button follows the quit guard.
    connect(terminationManager_, &TVKAppTerminationManager::canTerminateChanged, this, [this](bool value) {
        setCloseButtonEnabled(value);
        emit canTerminateChanged();
    });
    setCloseButtonEnabled(canTerminate());
    window_->setCloseRequestHandler([this] { return windowShouldClose(); });
    connect(window_, &TVKMainWindow::windowWillClose, this, &TVKNavigationController::windowWillClose);
    connect(qApp, &QApplication::focusChanged, this, &TVKNavigationController::focusDidMove);
    // The keyboard comes back to the window (a sheet or alert over it ended): the focus the
    // window kept may be on nothing a key works on by then.
    window_->installEventFilter(this);
    windowObject_ = window_;

    if (QScreen *screen = window_->screen()) {
        const QRect available = screen->availableGeometry();
        if (window_->frameGeometry().width() > available.width() || window_->frameGeometry().height() > available.height())
            enterScrollableContentMode();
    }
}

TVKNavigationController::~TVKNavigationController() {
    if (window_)
        disconnect(window_, nullptr, this, nullptr);
    // The screens' views go first: the focus they leave is nobody's to keep.
    disconnect(qApp, &QApplication::focusChanged, this, &TVKNavigationController::focusDidMove);
    setFocusOwed(false);
    for (const Entry &entry : childControllers_) {
        if (!entry.screen)
            continue;
        if (entry.screen->isViewLoaded() && entry.screen->view() && entry.screen->view()->parentWidget()) {
            entry.screen->viewWillDisappear(false);
            viewFlipper_->removeView(entry.screen->view());
            entry.screen->viewDidDisappear(false);
        }
        entry.screen->setNavigationController(nullptr);
    }
    delete viewFlipper_;
    viewFlipper_ = nullptr;
    for (QWidget *toolbar : toolbarContentView_->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        removeToolbarConstraints(toolbar);
        toolbar->hide();
        toolbar->setParent(nullptr);
        if (toolbar != defaultNavigationToolbar_)
            continue;
    }
    if (scrollerObserver_)
        NotificationCenter::defaultCenter().removeObserver({scrollerObserver_});
    delete defaultNavigationToolbar_.data();
    delete window_.data();
}

QMenuBar *TVKNavigationController::mainMenu() const { return window_->menuBar(); }

QString TVKNavigationController::windowTitle() const { return localized("Pravon"); }

TVKNavigationChildControllerPtr TVKNavigationController::topController() const {
    return childControllers_.empty() ? nullptr : childControllers_.back().screen;
}

void TVKNavigationController::announceTopChange(const std::function<void()> &change) {
    const auto before = topController();
    change();
    bindToolbarButtons();
    emit topControllerChanged();
    Q_UNUSED(before);
}

void TVKNavigationController::bindToolbarButtons() {
    disconnect(topContinueConnection_);
    disconnect(topBackConnection_);
    disconnect(topContinueTitleConnection_);
    disconnect(topBackTitleConnection_);
    const auto top = topController();
    auto update = [this, weak = std::weak_ptr<TVKNavigationChildController>(top)] {
        const auto screen = weak.lock();
        backButton_->setEnabled(screen && screen->canGoBack());
        continueButton_->setEnabled(screen && screen->canContinue());
        // The buttons carry the top screen's titles ("Install" in place of "Continue", say),
        // for the eye and for a screen reader alike.
        const QString back = screen ? screen->goBackActionTitle() : localized("Back");
        const QString next = screen ? screen->continueActionTitle() : localized("Continue");
        if (backButton_->text() != withMnemonic(back)) {
            backButton_->setText(withMnemonic(back));
            TVKButtonAccessibility::setCom_qz_tarvik_accessibilityTitle(backButton_, back);
        }
        if (continueButton_->text() != withMnemonic(next)) {
            continueButton_->setText(withMnemonic(next));
            TVKButtonAccessibility::setCom_qz_tarvik_accessibilityTitle(continueButton_, next);
        }
    };
    update();
    setFocusOwed(false);
    if (top) {
        topContinueConnection_ = connect(top.get(), &TVKNavigationChildController::canContinueChanged, this,
                                         [this, update] {
                                             update();
                                             if (focusOwed_)
                                                 focusTopScreen();
                                         });
        topBackConnection_ = connect(top.get(), &TVKNavigationChildController::canGoBackChanged, this, update);
        topContinueTitleConnection_ =
            connect(top.get(), &TVKNavigationChildController::continueActionTitleChanged, this, update);
        topBackTitleConnection_ = connect(top.get(), &TVKNavigationChildController::goBackActionTitleChanged, this, update);
    }
}

void TVKNavigationController::pushChildController(const TVKNavigationChildControllerPtr &screen, bool animated) {
    if (!screen || !screen->view())
        return;
    screen->setNavigationController(this);
    const auto previous = topController();
    announceTopChange([&] { childControllers_.push_back({screen, nullptr}); });
    if (childControllers_.size() > 1 && previous)
        if (auto factory = previous->replacementControllerFactory())
            childControllers_[childControllers_.size() - 2] = {nullptr, factory};
    if (previous && animated && !scrollableContent()) {
        replaceController(previous, screen, 1);
    } else {
        replaceController(previous, screen);
        scrollToTopIfNeeded();
    }
}

void TVKNavigationController::popChildControllerAimated(bool animated) {
    if (!checkNavigationAvailability())
        return;
    if (childControllers_.size() <= 1)
        return;
    const auto top = topController();
    if (top) {
        top->setNavigationController(nullptr);
        top->viewWillBeRemoved();
    }
    Entry &below = childControllers_[childControllers_.size() - 2];
    if (!below.screen && below.factory) {
        auto fresh = below.factory->makeChildController();
        if (fresh)
            fresh->setNavigationController(this);
        below = {fresh, nullptr};
    }
    announceTopChange([&] { childControllers_.pop_back(); });
    const auto newTop = topController();
    if (animated && !scrollableContent()) {
        replaceController(top, newTop, 2);
    } else {
        replaceController(top, newTop);
        scrollToTopIfNeeded();
    }
}

void TVKNavigationController::replaceTopWithChildController(const TVKNavigationChildControllerPtr &screen) {
    if (host_ && host_->isApplicationMoved()) {
        displayApplicationDidMoveAlert();
        return;
    }
    if (!screen || childControllers_.empty() || !screen->view())
        return;
    const auto old = topController();
    if (old) {
        old->setNavigationController(nullptr);
        old->viewWillBeRemoved();
        old->viewWillDisappear(true);
    }
    screen->setNavigationController(this);
    screen->viewWillAppear(true);
    announceTopChange([&] { childControllers_.back() = {screen, nullptr}; });
    QWidget *oldView = old && old->isViewLoaded() ? old->view() : nullptr;
    QPointer<TVKNavigationController> self = this;
    viewFlipper_->replaceView(oldView, screen->view(), [self, old, screen] {
        if (old)
            old->viewDidDisappear(true);
        screen->viewDidAppear(true);
        if (self) {
            self->displayToolbar(screen->toolbarView(), true);
            self->focusTopScreen();
        }
    });
    applyContentMinimumSize();
}

void TVKNavigationController::forgetChildController(const TVKNavigationChildControllerPtr &screen) {
    if (!screen || screen == topController())
        return;
    std::erase_if(childControllers_, [&](const Entry &e) { return e.screen == screen; });
}

void TVKNavigationController::applyInitialControllersStack(const std::vector<TVKNavigationChildControllerPtr> &screens) {
    if (screens.empty())
        return;
    announceTopChange([&] {
        for (const auto &screen : screens) {
            if (!screen)
                continue;
            screen->setNavigationController(this);
            childControllers_.push_back({screen, nullptr});
        }
    });
}

void TVKNavigationController::replaceController(const TVKNavigationChildControllerPtr &oldScreen,
                                                const TVKNavigationChildControllerPtr &newScreen) {
    // The new screen's view is loaded before its appearance hooks (a screen that Back makes
    // afresh has none yet), so that the hooks find what the view holds.
    QWidget *newView = newScreen ? newScreen->view() : nullptr;
    if (oldScreen)
        oldScreen->viewWillDisappear(false);
    if (newScreen)
        newScreen->viewWillAppear(false);
    QWidget *oldView = oldScreen && oldScreen->isViewLoaded() ? oldScreen->view() : nullptr;
    viewFlipper_->replaceView(oldView, newView);
    applyContentMinimumSize();
    if (oldScreen)
        oldScreen->viewDidDisappear(false);
    if (newScreen) {
        newScreen->viewDidAppear(false);
        displayToolbar(newScreen->toolbarView(), false);
        focusTopScreen();
    }
}

void TVKNavigationController::replaceController(const TVKNavigationChildControllerPtr &oldScreen,
                                                const TVKNavigationChildControllerPtr &newScreen, int animationDirection) {
    // Loaded before the appearance hooks, as above.
    QWidget *newView = newScreen ? newScreen->view() : nullptr;
    if (oldScreen)
        oldScreen->viewWillDisappear(true);
    if (newScreen)
        newScreen->viewWillAppear(true);
    QWidget *oldView = oldScreen && oldScreen->isViewLoaded() ? oldScreen->view() : nullptr;
    QPointer<TVKNavigationController> self = this;
    viewFlipper_->replaceView(
        oldView, newView, animationDirection,
        [self, newScreen] {
            if (self && newScreen)
                self->displayToolbar(newScreen->toolbarView(), true);
        },
        [self, oldScreen, newScreen] {
            if (oldScreen)
                oldScreen->viewDidDisappear(true);
            if (newScreen)
                newScreen->viewDidAppear(true);
            if (self)
                self->focusTopScreen();
        });
    applyContentMinimumSize();
}

void TVKNavigationController::focusTopScreen(bool preferDefaultButton) {
    const auto top = topController();
    QWidget *view = top && top->isViewLoaded() ? top->view() : nullptr;
    if (!window_ || !view || !view->isVisible())
        return;
    QWidget *focus = window_->focusWidget();
    QWidget *defaultButton = screenDefaultButton(view);
    if (focus && (focus == view || view->isAncestorOf(focus)) && focus->isVisible() && focus->isEnabled() &&
        TVKFocusRing::takesKeys(focus) && (!preferDefaultButton || !defaultButton)) {
        setFocusOwed(false);
        return;
    }
    // The screen's default button, its first control, the window's default button (Continue).
    QWidget *target = defaultButton;
    if (!target)
        target = firstTabControl(view);
    if (!target)
        target = window_->defaultButton();
    // Nothing to take it yet (the screen still loading): the screen takes it once a control of
    // the window shows or is enabled, or its Continue changes, unless the user moves it first.
    setFocusOwed(!target);
    if (target && target != focus)
        target->setFocus(Qt::OtherFocusReason);
}

void TVKNavigationController::setFocusOwed(bool owed) {
    if (owed == focusOwed_)
        return;
    focusOwed_ = owed;
    if (owed)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool TVKNavigationController::eventFilter(QObject *watched, QEvent *event) {
    // The event's type is read first: while the focus is owed, the filter sees every object of
    // the application.
    // Compared as objects: the window may be in its destruction, no main window any more. Once
    // per absence: the window system may tell it again while another window has the keyboard.
    if (event->type() == QEvent::WindowDeactivate && watched == windowObject_ && !keyboardLeft_) {
        focusWhenKeyboardLeft_ = static_cast<QWidget *>(watched)->focusWidget();
        keyboardLeft_ = true;
    }
    if (event->type() == QEvent::WindowActivate && watched == windowObject_ && keyboardLeft_) {
        // The focus the window kept through the absence, as against where it was at its start.
        keyboardLeft_ = false;
        focusMovedWhileAway_ = static_cast<QWidget *>(watched)->focusWidget() != focusWhenKeyboardLeft_.data();
    }
    if (event->type() == QEvent::WindowActivate && watched == window_ && !focusCheckPosted_) {
        // Once Qt has given the window's kept focus back.
        focusCheckPosted_ = true;
        QTimer::singleShot(0, this, [this] {
            focusCheckPosted_ = false;
            windowDidBecomeActive();
        });
    }
    if (focusOwed_ && !focusRetryPosted_ &&
        (event->type() == QEvent::Show || event->type() == QEvent::EnabledChange)) {
        focusRetryPosted_ = true;
        QTimer::singleShot(0, this, [this] {
            focusRetryPosted_ = false;
            if (focusOwed_)
                focusTopScreen();
        });
    }
    return false;
}

void TVKNavigationController::windowDidBecomeActive() {
    if (!window_ || !window_->isActiveWindow())
        return;
    QWidget *focus = window_->focusWidget();
    // Moved while another window had the keyboard, the focus is not where the user left it: the
    // program moved it (a screen's step that changed under a sheet, Qt passing it on from a
    // control that went), so the screen's default button takes it, the choice Return would make.
    const bool movedMeanwhile = std::exchange(focusMovedWhileAway_, false);
    // A control of the screen or of the toolbar keeps it; Back does not (the next Space would
    // leave the screen), nor nothing, nor a container.
    if (!movedMeanwhile && focus && focus->isVisible() && focus->isEnabled() && focus != backButton_ &&
        TVKFocusRing::takesKeys(focus))
        return;
    focusTopScreen(movedMeanwhile);
}

void TVKNavigationController::focusDidMove(QWidget *old, QWidget *now) {
    if (!window_ || !now || now->window() != window_)
        return;
    if (!old || old->window() != window_ || (old->isEnabled() && old->isVisible())) {
        // The user's own move, or the program's, stays; onto a container of the screen (a step
        // holding it while its buttons are off), the screen's next control takes it once one shows.
        if (TVKFocusRing::takesKeys(now)) {
            setFocusOwed(false);
            return;
        }
        // Handed on at once, the focus would go to a control the screen is about to turn off,
        // and from there Qt passes it on along the chain (to Back, where Space leaves the screen).
        const auto top = topController();
        QWidget *view = top && top->isViewLoaded() ? top->view() : nullptr;
        if (view && (now == view || view->isAncestorOf(now))) {
            setFocusOwed(true);
            return;
        }
    }
    // Forced off its control, the focus Qt passed on along the chain goes to the screen's default
    // button where it has one.
    focusTopScreen(true);
}

void TVKNavigationController::applyContentMinimumSize() {
    QSize content(0, 0);
    const auto top = topController();
    if (QWidget *view = top && top->isViewLoaded() ? top->view() : nullptr) {
        content = content.expandedTo(view->minimumSizeHint()).expandedTo(view->minimumSize());
        // Wrapped text needs more height the narrower it is: the height at the narrowest width.
        if (view->hasHeightForWidth())
            content.setHeight(std::max(content.height(), view->heightForWidth(content.width())));
    }
    contentView_->setMinimumSize(content);
    const int toolbarWidth = currentToolbar_ ? std::max(0, currentToolbar_->minimumSizeHint().width()) : 0;
    toolbarContentView_->setMinimumWidth(toolbarWidth);
}

bool TVKNavigationController::isTransitionInProgress() const {
    return viewFlipper_ && viewFlipper_->isTransitionInProgress();
}

void TVKNavigationController::onNextStepRequested(QObject *) {
    // Pending delayed Back retries aimed at this controller are dropped.
    for (QTimer *timer : findChildren<QTimer *>(QStringLiteral("backRetry"), Qt::FindDirectChildrenOnly))
        timer->deleteLater();
    if (!checkNavigationAvailability())
        return;
    if (auto top = topController(); top && top->isVisible())
        top->displayNextController();
}

void TVKNavigationController::onPreviousStepRequested(QObject *sender) {
    if (isTransitionInProgress())
        return;
    const auto top = topController();
    if (!top)
        return;
    if (top->isVisible()) {
        for (QTimer *timer : findChildren<QTimer *>(QStringLiteral("backRetry"), Qt::FindDirectChildrenOnly))
            timer->deleteLater();
        if (!top->handleBackButtonPressed(sender))
            popChildControllerAimated(true);
        return;
    }
    auto *retry = new QTimer(this);
    retry->setObjectName(QStringLiteral("backRetry"));
    retry->setSingleShot(true);
    QPointer<QObject> senderRef = sender;
    connect(retry, &QTimer::timeout, this, [this, retry, senderRef] {
        retry->deleteLater();
        onPreviousStepRequested(senderRef);
    });
    retry->start(BackRetryMs);
}

bool TVKNavigationController::checkNavigationAvailability() {
    if (host_ && host_->isApplicationMoved()) {
        displayApplicationDidMoveAlert();
        return false;
    }
    return true;
}

void TVKNavigationController::displayApplicationDidMoveAlert() {
    if (applicationDidMoveAlert_)
        return;
    const QString name = host_ ? host_->applicationDisplayName() : QCoreApplication::applicationName();
    auto shown = std::make_shared<QPointer<TVKAlert>>();
    *shown = presentAlert(
        window_,
        TVKAlertContent{
            localized("Cannot complete operation"),
            localized("%1$@ may have been deleted or moved to another location. Quit and then reopen "
                      "%1$@, and try again.",
                      name),
            {localized("OK")}},
        [this, shown](qint64) {
            if (applicationDidMoveAlert_ == *shown)
                applicationDidMoveAlert_ = nullptr;
        });
    applicationDidMoveAlert_ = *shown;
}

void TVKNavigationController::applyToolbarConstrains(QWidget *toolbar) {
    if (!toolbar)
        return;
    std::vector<TVKLayoutConstraintPtr> made{
        TVKLayoutConstraint::make(toolbar, Attr::Height, toolbarContentView_, Attr::Height),
        TVKLayoutConstraint::make(toolbar, Attr::Bottom, toolbarContentView_, Attr::Bottom),
        TVKLayoutConstraint::make(toolbar, Attr::Width, toolbarContentView_, Attr::Width),
        TVKLayoutConstraint::make(toolbar, Attr::Left, toolbarContentView_, Attr::Left),
    };
    com_qz_tarvik_addConstraints(toolbarContentView_, made);
    activeConstraints_.insert(activeConstraints_.end(), made.begin(), made.end());
}

void TVKNavigationController::removeToolbarConstraints(QWidget *toolbar) {
    removeViewConstraints(toolbar, toolbarContentView_);
}

void TVKNavigationController::removeViewConstraints(QWidget *view, QWidget *parentView) {
    std::vector<TVKLayoutConstraintPtr> found;
    for (const auto &c : activeConstraints_)
        if ((c->firstItem() == view && c->secondItem() == parentView) ||
            (c->firstItem() == parentView && c->secondItem() == view))
            found.push_back(c);
    com_qz_tarvik_removeConstraints(parentView, found);
    std::erase_if(activeConstraints_, [&](const TVKLayoutConstraintPtr &c) {
        return std::find(found.begin(), found.end(), c) != found.end();
    });
}

void TVKNavigationController::displayToolbar(QWidget *toolbar, bool animated) {
    QWidget *next = toolbar ? toolbar : defaultNavigationToolbar_.data();
    QPointer<QWidget> current = currentToolbar_;
    if (!next || next == current)
        return;
    auto remove = [this](QWidget *old) {
        if (!old || old == currentToolbar_)
            return;
        removeToolbarConstraints(old);
        old->setGraphicsEffect(nullptr);
        old->hide();
        old->setParent(nullptr);
    };
    next->setParent(toolbarContentView_);
    applyToolbarConstrains(next);
    currentToolbar_ = next;
    applyContentMinimumSize();
    if (animated && current) {
        auto *in = new QGraphicsOpacityEffect(next);
        in->setOpacity(0.0);
        next->setGraphicsEffect(in);
        auto *out = new QGraphicsOpacityEffect(current);
        current->setGraphicsEffect(out);
        next->show();
        auto *group = new QParallelAnimationGroup(this);
        auto *fadeIn = new QPropertyAnimation(in, "opacity");
        fadeIn->setDuration(ToolbarFadeMs);
        fadeIn->setEndValue(1.0);
        auto *fadeOut = new QPropertyAnimation(out, "opacity");
        fadeOut->setDuration(ToolbarFadeMs);
        fadeOut->setEndValue(0.0);
        group->addAnimation(fadeIn);
        group->addAnimation(fadeOut);
        QPointer<QWidget> nextRef = next;
        // Finished or stopped early, the fade ends with the new toolbar alone and opaque.
        connect(group, &QAbstractAnimation::stateChanged, this,
                [remove, current, nextRef](QAbstractAnimation::State s, QAbstractAnimation::State) {
                    if (s != QAbstractAnimation::Stopped)
                        return;
                    if (nextRef)
                        nextRef->setGraphicsEffect(nullptr);
                    remove(current);
                });
        group->start(QAbstractAnimation::DeleteWhenStopped);
        return;
    }
    next->show();
    remove(current);
}

void TVKNavigationController::hideNavigationBarAimated(bool animated) {
    if (navigationBarHidden_)
        return;
    navigationBarHidden_ = true;
    auto apply = [this](int h) { toolbarContentView_->setFixedHeight(h); };
    if (!animated) {
        apply(0);
        return;
    }
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(toolbarContentView_->height());
    animation->setEndValue(0);
    animation->setDuration(500);
    connect(animation, &QVariantAnimation::valueChanged, this, [apply](const QVariant &v) { apply(v.toInt()); });
    connect(animation, &QAbstractAnimation::stateChanged, this, [apply](QAbstractAnimation::State s, QAbstractAnimation::State) {
        if (s == QAbstractAnimation::Stopped)
            apply(0);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void TVKNavigationController::showNavigationBarAimated(bool animated) {
    if (!navigationBarHidden_)
        return;
    navigationBarHidden_ = false;
    auto apply = [this](int h) { toolbarContentView_->setFixedHeight(h); };
    if (!animated) {
        apply(NavigationBarHeight);
        return;
    }
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(toolbarContentView_->height());
    animation->setEndValue(NavigationBarHeight);
    animation->setDuration(500);
    connect(animation, &QVariantAnimation::valueChanged, this, [apply](const QVariant &v) { apply(v.toInt()); });
    connect(animation, &QAbstractAnimation::stateChanged, this, [apply](QAbstractAnimation::State s, QAbstractAnimation::State) {
        if (s == QAbstractAnimation::Stopped)
            apply(NavigationBarHeight);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void TVKNavigationController::enterScrollableContentMode() {
    if (scrollView_)
        return;
    QWidget *former = window_->takeCentralWidget();
    const QSize documentSize = former->size().expandedTo(former->sizeHint());
    auto *container = new QWidget;
    auto *layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    scrollView_ = new QScrollArea(container);
    scrollView_->setVerticalScrollBar(new TVKLowResolutionPrivateScroller(Qt::Vertical));
    scrollView_->setHorizontalScrollBar(new TVKLowResolutionPrivateScroller(Qt::Horizontal));
    scrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(scrollView_);
    window_->setCentralWidget(container);
    former->resize(documentSize);
    scrollView_->setWidget(former);
    window_->setScrollableContent(true);
    scrollerObserver_ = NotificationCenter::defaultCenter()
                            .addObserver(TVKLowResolutionPrivateScroller::Notification, nullptr,
                                         [this](const Notification &) { lowResolutionModeScrollerDidReceiveEvent(); })
                            .id;
    if (QScreen *screen = window_->screen()) {
        window_->setSizeChangeAllowed(true);
        window_->setFrame(screen->availableGeometry(), false, false);
        window_->setSizeChangeAllowed(false);
    }
    scrollToTopIfNeeded();
}

void TVKNavigationController::scrollToTopIfNeeded() {
    if (!scrollView_)
        return;
    scrollView_->verticalScrollBar()->setValue(0);
    scrollView_->horizontalScrollBar()->setValue(0);
}

void TVKNavigationController::lowResolutionModeScrollerDidReceiveEvent() {
    if (!window_ || !window_->mouseDownDelegate())
        return;
    const QPointF position = window_->mapFromGlobal(QCursor::pos());
    QMouseEvent event(QEvent::MouseButtonPress, position, QCursor::pos(), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    window_->mouseDownDelegate()->mainWindowDidSendEvent(window_, &event);
}

bool TVKNavigationController::validateFindPanelAction() const {
    const auto top = topController();
    return top && top->canPerformFindPanelAction();
}

void TVKNavigationController::updateFindItem() {
    const bool available = validateFindPanelAction();
    if (findAction_) {
        findAction_->setVisible(available);
        findAction_->setEnabled(available);
    }
    if (findSeparator_)
        findSeparator_->setVisible(available);
}

void TVKNavigationController::performFindPanelAction(QObject *sender) {
    if (validateFindPanelAction())
        topController()->performFindPanelAction(sender);
}

bool TVKNavigationController::canTerminate() const { return terminationManager_->canTerminate(); }

bool TVKNavigationController::isCloseButtonEnabled() const {
    return window_->windowFlags().testFlag(Qt::WindowCloseButtonHint);
}

void TVKNavigationController::setCloseButtonEnabled(bool enabled) {
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint;
    if (enabled)
        flags |= Qt::WindowCloseButtonHint;
    if (window_->windowFlags() == flags)
        return;
    // Once the window exists, its flags change in place: setWindowFlags would hide and re-create
    // it, which flickers each time quitting becomes allowed or refused.
    if (QWindow *handle = window_->windowHandle()) {
        window_->overrideWindowFlags(flags);
        handle->setFlags(flags);
        return;
    }
    window_->setWindowFlags(flags);
}

bool TVKNavigationController::windowShouldClose() {
    TVKShellLog(LogLevel::Info, QStringLiteral("[Application] - Quit requested by closing the main window"));
    if (!canTerminate()) {
        // Window managers may still offer the close button (or Alt+F4) while it is disabled: the
        // application's quit guard refuses the close as it refuses Quit, with the busy alert that
        // says why.
        if (host_)
            host_->terminate();
        return false;
    }
    if (terminationManager_->isConfirmationForAppQuitRequired()) {
        // The host's quit guard asks for the confirmation (and logs it), as for Quit.
        if (host_)
            host_->terminate();
        else
            terminationManager_->presentConfirmationDialogForApplicationQuit();
        return false;
    }
    return true;
}

void TVKNavigationController::windowWillClose() {
    if (host_)
        host_->terminate();
}

} // namespace pravon
