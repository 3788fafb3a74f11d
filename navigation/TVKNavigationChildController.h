// The base class of every screen: a controller of one view (made on first use by loadView),
// with the hooks the navigation stack calls as the screen appears and disappears, the values the
// stack asks of it (toolbar, whether Back and Continue are possible, their titles, the factory
// it leaves in its place when covered) and a link back to the stack that holds it.
//
// Screens are held by shared pointers that delete them with deleteLater, so a screen may pop
// itself from within its own handlers. Timers a screen starts with itself as context are cancelled
// when it goes away. Main thread only; owns its view.
//
// The template every screen follows (the welcome screen, screens/setup/
// TVKSmartSetupViewControllerPlus, is the example):
// - a screen belongs to a family, screens/<family>/ (setup, software, websetup), a library that
//   may link another family's only without a cycle; its view (and toolbar, when it has one)
//   comes from a .ui file in resources/ui/<family>/ laid out with Qt layouts; loadView() sets it
//   up with the generated Ui class and only fills in texts, fonts and connections;
// - the model (TVK<Screen>Model, screens/<family>/model, Qt Core only) owns the workers and the state;
// - the view shows it: the screen draws the model's state and hands the user's actions to the model;
// - Continue is a value the model answers, which the screen turns into the next screen.
//   So every failure path and the flow are table tests of the model, without widgets;
// - every screen is made with the screen context (TVKScreenContext, screens/context/view) in its
//   constructor and keeps a reference to it; it hands the context's model half
//   (TVKModelContext: the setup session TVKSetupSession, the makers of the workers a model
//   drives, the usage tracker, the relaunch) to its model. The window services
//   (ITVKMainWindowManagement) come from the context too. Nothing else of the application is
//   reachable from a screen;
// - inside its family a screen makes its successor itself; a screen of another family comes
//   from the context (makeFirstScreen);
// - optional actions (Find, the uninstaller item, say) are virtuals below that a screen
//   overrides; neither the stack nor the application looks at a screen's class or looks its
//   actions up by name.
#pragma once

#include "navigation/ITVKNavigationChildControllerFactory.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

namespace pravon {

class TVKNavigationController;

class TVKNavigationChildController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canContinue READ canContinue NOTIFY canContinueChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY canGoBackChanged)
    Q_PROPERTY(QString continueActionTitle READ continueActionTitle NOTIFY continueActionTitleChanged)
    Q_PROPERTY(QString goBackActionTitle READ goBackActionTitle NOTIFY goBackActionTitleChanged)
public:
    ~TVKNavigationChildController() override;

    // Makes a screen held the way the stack holds screens.
    template <typename T, typename... Args>
    static std::shared_ptr<T> make(Args &&...args) {
        return std::shared_ptr<T>(new T(std::forward<Args>(args)...), [](T *screen) { screen->deleteLater(); });
    }

    // The screen's view, loaded on first use (null when the screen has none).
    QWidget *view();
    bool isViewLoaded() const { return viewWasLoaded_; }

    TVKNavigationController *navigationController() const { return navigationController_; }
    // The window the screen's sheets and alerts go on: its navigation controller's, else the one
    // holding its view (loaded for this), else none.
    QWidget *hostWindow() const;
    void setNavigationController(TVKNavigationController *controller) { navigationController_ = controller; }
    bool isVisible() const { return visible_; }

    // Values a screen overrides.
    virtual QWidget *toolbarView() { return nullptr; }
    virtual bool canContinue() const { return true; }
    virtual bool canGoBack() const { return true; }
    virtual QString goBackActionTitle() const;
    virtual QString continueActionTitle() const;
    virtual std::shared_ptr<ITVKNavigationChildControllerFactory> replacementControllerFactory() { return nullptr; }

    // Hooks the stack calls; screens that override one call the base form.
    virtual void viewDidLoad() {}
    virtual void viewWillBeRemoved() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated);
    virtual void viewWillDisappear(bool animated);
    virtual void viewDidDisappear(bool animated) {}
    // Continue on this screen.
    virtual void displayNextController() {}
    // True when the screen handled Back itself (nothing is popped).
    virtual bool handleBackButtonPressed(QObject *sender) { return false; }
    virtual void prepareForAppTermination() {}
    // Optional actions. Find (Edit menu): enabled while the top screen answers true here.
    virtual bool canPerformFindPanelAction() const { return false; }
    virtual void performFindPanelAction(QObject *sender) {}
    // The uninstaller item (application menu): enabled while the top screen answers true here.
    virtual bool runUninstallerItemAvailable() const { return false; }

signals:
    void canContinueChanged();
    void canGoBackChanged();
    // A screen whose button titles change emits these; the stack retitles its buttons.
    void continueActionTitleChanged();
    void goBackActionTitleChanged();

protected:
    TVKNavigationChildController() = default;
    // Builds the screen's view (from its interface file); the screen owns it.
    virtual QWidget *loadView() = 0;

private:
    QPointer<QWidget> view_;
    bool viewWasLoaded_ = false;
    TVKNavigationController *navigationController_ = nullptr;
    bool visible_ = false;
};

using TVKNavigationChildControllerPtr = std::shared_ptr<TVKNavigationChildController>;

} // namespace pravon
