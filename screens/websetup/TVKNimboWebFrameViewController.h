// The web frame: the large panel (1022 x 631) in which the online setup shows the views of its
// "NimboWebFrame" task, laid over the main window's content by the web-setup screen. It shows one
// task view at a time, pinned to its edges, and a progress panel above it; while progress shows,
// the task's page stays visible behind the panel as a frozen image of itself.
//
// While it exists it is the application's quit-confirmation provider: a quit request shows the
// "Setup not complete" sheet (texts in TVKNimboWebFrameModel) on the frame's window instead of
// quitting, when the frame is active. Continue and Skip to Software Download go to the delegate;
// Close stops being the provider and asks the application to terminate by the ordinary quit
// path (the navigation host's terminate()).
//
// Threads: main thread only. Owns its view (from NimboWebFrameView.ui) and the task views it is
// handed: one it takes out is hidden and kept, since its task may show it again, until the frame
// goes away. Holds the delegate, the termination manager and the host unretained; the holder of
// the frame clears the delegate before it goes.
#pragma once

#include "base/termination/ITVKQuitConfirmationDialogProvider.h"
#include "navigation/TVKAlert.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QFrame;
class QLabel;

namespace pravon {

class ITVKNavigationHost;
class TVKAppTerminationManager;
class TVKNimboWebFrameViewController;
class TVKProgressIndicator;

class TVKNimboWebFrameViewControllerDelegate {
public:
    virtual ~TVKNimboWebFrameViewControllerDelegate() = default;
    // Skip to Software Download in the quit sheet.
    virtual void webFrameControllerDidRequestCancel(TVKNimboWebFrameViewController *controller) = 0;
    // Continue in the quit sheet.
    virtual void webFrameControllerDidRequestContinue(TVKNimboWebFrameViewController *controller) = 0;
};

class TVKNimboWebFrameViewController : public QObject, public ITVKQuitConfirmationDialogProvider {
    Q_OBJECT
public:
    static constexpr int ViewWidth = 1022;
    static constexpr int ViewHeight = 631;

    // Loads the view and registers the frame as the quit-confirmation provider of the
    // termination manager (of the screen stack it shows in); without one it is nobody's
    // provider. The host is what Close asks to terminate; without one Close only stops the frame
    // being the provider.
    explicit TVKNimboWebFrameViewController(TVKAppTerminationManager *terminationManager,
                                            ITVKNavigationHost *host = nullptr);
    // Stops being the provider; deletes the view and the task views.
    ~TVKNimboWebFrameViewController() override;

    QWidget *view() const { return view_; }

    // Shows a task view (the frame owns it from here on) in place of the current one; null
    // leaves an empty frame. The current view again changes nothing.
    void transitionToView(QWidget *view);
    void displayProgress(const QString &text);
    void hideProgress();

    bool isActive() const { return active_; }
    void setActive(bool active) { active_ = active; }
    TVKNimboWebFrameViewControllerDelegate *delegate() const { return delegate_; }
    void setDelegate(TVKNimboWebFrameViewControllerDelegate *delegate) { delegate_ = delegate; }

    void
    terminationManagerDidRequestQuitConfirmationDialogPresenting(TVKAppTerminationManager *manager) override;

    // The parts of the view (for the web-setup screen and the tests).
    QLabel *contentViewHost() const { return contentViewHost_; }
    QFrame *progressView() const { return progressView_; }
    TVKProgressIndicator *progressIndicator() const { return progressIndicator_; }
    QLabel *progressText() const { return progressText_; }
    QWidget *contentView() const { return contentView_; }
    // The quit sheet while it is shown, else null.
    TVKAlert *skipSetupAlert() const { return skipSetupAlert_; }
    bool isQuitConfirmationProvider() const { return provider_; }

private:
    void quitSheetEnded(qint64 returnCode);
    void stopBeingProvider();

    TVKAppTerminationManager *terminationManager_;
    ITVKNavigationHost *host_;
    bool active_ = false;
    bool provider_ = false;
    TVKNimboWebFrameViewControllerDelegate *delegate_ = nullptr;
    QPointer<QWidget> view_;
    QLabel *contentViewHost_ = nullptr;
    QFrame *progressView_ = nullptr;
    TVKProgressIndicator *progressIndicator_ = nullptr;
    QLabel *progressText_ = nullptr;
    // Task views taken out of the host wait here, hidden.
    QWidget *retiredViews_ = nullptr;
    QPointer<QWidget> contentView_;
    QPointer<TVKAlert> skipSetupAlert_;
};

} // namespace pravon
