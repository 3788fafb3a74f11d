// The main window's controller: the stack of screens shown in the window's content area, the
// toolbar area under it with the default Back and Continue toolbar, the transitions between
// screens (a view flipper over the content area), the guard against running from a moved
// bundle, the quit guard of the window's close button, and the scrollable-content mode for
// screens larger than the screen.
//
// The window's keyboard focus stays on a control of the top screen that takes keys: when a
// screen has appeared, when the control that held the focus is disabled or hidden (a step of the
// screen closing), and when the window has the keyboard again after a sheet or alert, a focus
// left outside the top screen's view (on a toolbar, in the screen that left, or nowhere) or on a
// container of controls goes to the screen's own default button, else to its first control that
// Tab reaches, else to the window's default button (the enabled Continue); a screen with none yet
// takes it when a control shows or is enabled, or its Continue changes. A focus the screen gives
// a control itself, or one the user moves to the toolbar, stays where it is (after a sheet, Back
// does not keep it). Where the user did not put it, the screen's default button takes it when the
// screen has one: after a sheet or alert when the focus was moved while the window had not the
// keyboard (a step that changed under the sheet), and when Qt passed it on from a control that was
// disabled or hidden. A push button that is only auto-default (it counts as default while it has
// the focus) is not the screen's default button.
//
// A stack entry is a screen or, below the top only, a factory standing for a covered screen that
// makes a fresh screen on Back. Main thread only. Owns the main window, the stack's screens and
// factories, the flipper and the toolbar constraints; the screens own their views.
#pragma once

#include "controls/TVKLayoutConstraint.h"
#include "navigation/ITVKNavigationChildControllerFactory.h"
#include "navigation/ITVKNavigationHost.h"
#include "navigation/TVKAlert.h"
#include "navigation/TVKMainWindow.h"
#include "navigation/TVKNavigationChildController.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

class QAction;
class QAbstractButton;
class QPushButton;
class QMenuBar;
class QScrollArea;

namespace pravon {

class TVKAppTerminationManager;
class TVKViewFlipper;

class TVKNavigationController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *topController READ topControllerObject NOTIFY topControllerChanged)
    Q_PROPERTY(bool canTerminate READ canTerminate NOTIFY canTerminateChanged)
public:
    static constexpr int NavigationBarHeight = 66;
    static constexpr int BackRetryMs = 200;
    static constexpr int ToolbarFadeMs = 200;

    struct Entry {
        TVKNavigationChildControllerPtr screen;
        std::shared_ptr<ITVKNavigationChildControllerFactory> factory;
    };

    // Builds the main window from its interface file and sets it up. The termination manager is
    // the shared one unless another is given (tests).
    explicit TVKNavigationController(TVKAppTerminationManager *terminationManager = nullptr, QObject *parent = nullptr);
    ~TVKNavigationController() override;

    TVKMainWindow *window() const { return window_; }
    QMenuBar *mainMenu() const;
    QWidget *contentView() const { return contentView_; }
    QWidget *toolbarContentView() const { return toolbarContentView_; }
    QWidget *defaultNavigationToolbar() const { return defaultNavigationToolbar_; }
    QPushButton *defaultBackButton() const { return backButton_; }
    QPushButton *defaultContinueButton() const { return continueButton_; }
    TVKViewFlipper *viewFlipper() const { return viewFlipper_; }
    QString windowTitle() const;

    // Stack operations.
    void pushChildController(const TVKNavigationChildControllerPtr &screen, bool animated);
    void popChildControllerAimated(bool animated);
    void replaceTopWithChildController(const TVKNavigationChildControllerPtr &screen);
    void forgetChildController(const TVKNavigationChildControllerPtr &screen);
    void applyInitialControllersStack(const std::vector<TVKNavigationChildControllerPtr> &screens);
    TVKNavigationChildControllerPtr topController() const;
    const std::vector<Entry> &childControllers() const { return childControllers_; }

    // Continue and Back (the default toolbar's actions; screens may call them too).
    void onNextStepRequested(QObject *sender = nullptr);
    void onPreviousStepRequested(QObject *sender = nullptr);

    bool checkNavigationAvailability();
    void displayApplicationDidMoveAlert();
    TVKAlert *applicationDidMoveAlert() const { return applicationDidMoveAlert_; }

    void displayToolbar(QWidget *toolbar, bool animated);
    void applyToolbarConstrains(QWidget *toolbar);
    void removeToolbarConstraints(QWidget *toolbar);
    void removeViewConstraints(QWidget *view, QWidget *parentView);
    QWidget *currentToolbar() const { return currentToolbar_; }

    // The two transitions between screens.
    void replaceController(const TVKNavigationChildControllerPtr &oldScreen,
                           const TVKNavigationChildControllerPtr &newScreen);
    void replaceController(const TVKNavigationChildControllerPtr &oldScreen,
                           const TVKNavigationChildControllerPtr &newScreen, int animationDirection);
    bool isTransitionInProgress() const;

    bool isNavigationBarHidden() const { return navigationBarHidden_; }
    void hideNavigationBarAimated(bool animated);
    void showNavigationBarAimated(bool animated);

    // Scrollable-content mode: on when the window does not fit the screen's available area.
    bool scrollableContent() const { return scrollView_ != nullptr; }
    QScrollArea *scrollView() const { return scrollView_; }
    void enterScrollableContentMode();
    void scrollToTopIfNeeded();

    // The Find menu item is shown and enabled only while the top screen handles it.
    bool validateFindPanelAction() const;
    void performFindPanelAction(QObject *sender);
    // Shows or hides the Find item for the top screen.
    void updateFindItem();

    // The quit guard of the window.
    TVKAppTerminationManager &terminationManager() const { return *terminationManager_; }
    // The application hosting the stack (none in tests that drive the stack alone); the host
    // outlives the controller.
    ITVKNavigationHost *host() const { return host_; }
    void setHost(ITVKNavigationHost *host) { host_ = host; }
    bool canTerminate() const;
    bool isCloseButtonEnabled() const;
    void setCloseButtonEnabled(bool enabled);
    // Whether the main window may close now; a close refused because a busy part cannot be
    // interrupted asks the host to quit, whose quit guard refuses with the busy alert.
    bool windowShouldClose();

signals:
    void topControllerChanged();
    void canTerminateChanged();

private:
    void awakeFromNib();
    // The window's minimum size follows its content: the content area is at least as large as
    // the top screen's view needs, the toolbar area as wide as its toolbar needs.
    void applyContentMinimumSize();
    void announceTopChange(const std::function<void()> &change);
    void bindToolbarButtons();
    // Gives the focus to the top screen when it is outside the top screen's view or on a
    // container there (see above); with preferDefaultButton, also from a control of the screen
    // to the screen's default button when it has one.
    void focusTopScreen(bool preferDefaultButton = false);
    // The window has the keyboard again (a sheet or alert over it ended): a focus on nothing, on
    // a container or on Back goes to the top screen.
    void windowDidBecomeActive();
    // The focus moved from `old` to `now`: when it was forced off a control of the window (the
    // control disabled or hidden) and left the top screen's view, the top screen takes it.
    void focusDidMove(QWidget *old, QWidget *now);
    // While the focus is owed, an application-wide filter looks for controls that show or are
    // enabled.
    void setFocusOwed(bool owed);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void windowWillClose();
    QObject *topControllerObject() const { return topController().get(); }
    void lowResolutionModeScrollerDidReceiveEvent();

    TVKAppTerminationManager *terminationManager_;
    ITVKNavigationHost *host_ = nullptr;
    QPointer<TVKMainWindow> window_;
    QPointer<QAction> findAction_;
    QPointer<QAction> findSeparator_;
    QWidget *contentView_ = nullptr;
    QWidget *toolbarContentView_ = nullptr;
    QPointer<QWidget> defaultNavigationToolbar_;
    QPushButton *backButton_ = nullptr;
    QPushButton *continueButton_ = nullptr;
    TVKViewFlipper *viewFlipper_ = nullptr;
    std::vector<Entry> childControllers_;
    std::vector<TVKLayoutConstraintPtr> activeConstraints_;
    QPointer<QWidget> currentToolbar_;
    bool navigationBarHidden_ = false;
    QPointer<TVKAlert> applicationDidMoveAlert_;
    QScrollArea *scrollView_ = nullptr;
    QMetaObject::Connection topContinueConnection_, topBackConnection_, topContinueTitleConnection_, topBackTitleConnection_;
    quint64 scrollerObserver_ = 0;
    // The top screen found nothing to take the focus when it should have (see focusTopScreen).
    bool focusOwed_ = false;
    bool focusRetryPosted_ = false;
    bool focusCheckPosted_ = false;
    // Where the focus was when another window (a sheet, an alert) took the keyboard.
    QPointer<QWidget> focusWhenKeyboardLeft_;
    const QObject *windowObject_ = nullptr; // the main window, to recognise its events by
    bool keyboardLeft_ = false;
    bool focusMovedWhileAway_ = false; // found as the keyboard came back, until it is acted on
};

} // namespace pravon
