// The last screen of every setup road. It shows one of three presentations and offers one way
// out: thank you (Done closes the main window, which quits), the hand-over to the maker's utility
// (the utility launcher opens the launch URL with it while an animated hand-over plays, and the
// program quits once the utility's window has appeared; a failure shows an alert and stays), or
// continue online (the web pages the web-setup flow asked for open in the user's browser and the
// window closes). While it is on screen it is a termination agent, so that the program cannot
// quit in the middle of a hand-over or a Back step.
//
// Callers make it with one of the constructors and may then set the device's URI and the queue
// made for it (updatePrinterURL) before pushing it; the connect screen, after making a queue,
// uses finishConfigurationViewControllerWithPrinter(context, printer, setupIsComplete) and
// updatePrinterURL(deviceURI, queueName). Its logic is TVKFinishConfigurationModel; its view and
// toolbar come from FinishConfigurationView.ui. The utility launcher is the context's (without
// one there is no utility to hand over to). Main thread only; owns its model, views, hand-over view and alert.
#pragma once

#include "base/termination/ITVKTerminationAgent.h"
#include "navigation/TVKAlert.h"
#include "base/termination/TVKAppTerminationManager.h"
#include "navigation/TVKNavigationChildController.h"
#include "screens/setup/model/TVKFinishConfigurationModel.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <functional>
#include <memory>

namespace pravon {

class ITVKPrinter;
class ITVKUtilityLauncher;
class TVKScreenContext;
class TVKTransitionViewController;

class TVKFinishConfigurationViewController : public TVKNavigationChildController,
                                             public ITVKTerminationAgent {
    Q_OBJECT
public:
    using Ptr = std::shared_ptr<TVKFinishConfigurationViewController>;
    static constexpr int TransitionLabelFadeInMs = 300;
    static constexpr int TransitionLabelFadeOutMs = 200;

    // The four constructors: unnamed settings follow setupIsComplete (softwareInstalled) or
    // softwareIsInstalled (shouldLaunchUtility); no URLs to open unless given.
    static Ptr finishConfigurationViewControllerWithPrinter(const TVKScreenContext &context,
                                                            std::shared_ptr<ITVKPrinter> printer,
                                                            bool setupIsComplete, bool softwareIsInstalled,
                                                            bool launchUtility, QList<QUrl> URLsToOpen);
    static Ptr finishConfigurationViewControllerWithPrinter(const TVKScreenContext &context,
                                                            std::shared_ptr<ITVKPrinter> printer,
                                                            bool setupIsComplete, bool launchUtility,
                                                            QList<QUrl> URLsToOpen);
    static Ptr finishConfigurationViewControllerWithPrinter(const TVKScreenContext &context,
                                                            std::shared_ptr<ITVKPrinter> printer,
                                                            bool setupIsComplete, bool softwareIsInstalled);
    static Ptr finishConfigurationViewControllerWithPrinter(const TVKScreenContext &context,
                                                            std::shared_ptr<ITVKPrinter> printer,
                                                            bool setupIsComplete);

    TVKFinishConfigurationViewController(const TVKScreenContext &context,
                                         std::shared_ptr<ITVKPrinter> printer);
    ~TVKFinishConfigurationViewController() override;

    TVKFinishConfigurationModel &model() { return model_; }
    const std::shared_ptr<ITVKPrinter> &printer() const { return model_.printer(); }
    qint64 state() const { return model_.state(); }
    void updatePrinterURL(const QString &printerURL, const QString &queueName) {
        model_.updatePrinterURL(printerURL, queueName);
    }
    // The launch URL for the main window as it is now; nothing without a queue name or URI.
    std::optional<QUrl> launchURL() const;

    QWidget *toolbarView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Actions of the interface file.
    void onDoneRequested(QObject *sender = nullptr);
    void onPreviousStepRequested(QObject *sender = nullptr);
    void openQZUtility(QObject *sender = nullptr);
    void continueOnline(QObject *sender = nullptr);

    // Termination agent: no quit while a hand-over or a Back step runs.
    int terminationManagerShouldTerminate(TVKAppTerminationManager *manager) override;
    bool canTerminate() const override;

    // Test seam: the opener of web pages (the user's browser by default).
    void setURLOpener(std::function<bool(const QUrl &)> opener) { urlOpener_ = std::move(opener); }

    // Outlets.
    QWidget *congratulationsView() const { return congratulationsView_; }
    QWidget *QZUtilityView() const { return QZUtilityView_; }
    QWidget *continueOnlineView() const { return continueOnlineView_; }
    QWidget *doneToolbarView() const { return doneToolbarView_; }
    QPushButton *doneToolbarBackButton() const { return doneToolbarBackButton_; }
    QPushButton *doneToolbarDoneButton() const { return doneToolbarDoneButton_; }
    QWidget *transitionContainer() const { return transitionContainer_; }
    QLabel *transitionLabel() const { return transitionLabel_; }
    TVKTransitionViewController *transitionViewController() const { return transitionViewController_.get(); }
    double transitionLabelAlpha() const;
    // The screen's one failure alert (made at the first failed hand-over, closed when the screen
    // goes), or nothing.
    TVKAlert *failureAlert() const { return failureAlert_; }

protected:
    QWidget *loadView() override;

private:
    ITVKUtilityLauncher &launcher() const;
    void awakeFromNib();
    void updateViews();
    void fadeTransitionLabel(double to, int durationMs);
    void openURLsAndClose();
    void transitionDidChange();
    void handOverDidFinish(bool success);
    // Takes the failure alert off the window when it shows.
    void closeFailureAlert();

    const TVKScreenContext &context_;
    TVKFinishConfigurationModel model_;
    std::function<bool(const QUrl &)> urlOpener_;
    std::unique_ptr<TVKTransitionViewController> transitionViewController_;
    QPointer<QWidget> rootView_;
    QPointer<QWidget> congratulationsView_, QZUtilityView_, continueOnlineView_, doneToolbarView_;
    QPointer<QPushButton> doneToolbarBackButton_, doneToolbarDoneButton_;
    QPointer<QWidget> transitionContainer_;
    QPointer<QLabel> transitionLabel_;
    QPointer<TVKAlert> failureAlert_;
    QPointer<QWidget> failureAlertWindow_;
    QPointer<TVKAppTerminationManager> agentManager_;
};

} // namespace pravon
