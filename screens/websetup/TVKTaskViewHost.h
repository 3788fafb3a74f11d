// The view host the web-setup screens hand to their plug-ins' tasks (IKytoTaskViewHost): one per
// screen, shared with the tasks it serves, which may outlive the screen. What each screen shows
// its own way (the task's views, progress, alerts, credentials) goes to the screen while it is
// attached; what both show alike is done here, once:
// - informative text in an info window of the application (adjusted as TVKInformativeText
//   says), titled as the screen says; the info windows opened are detached (a completion still
//   waiting is answered by the application) when the screen disappears or goes;
// - informative views in a sheet of the screen's window with an OK button, one at a time: a
//   later view replaces the sheet shown, whose completion runs as for a dismissal; each
//   completion runs once, when the user closes the sheet or the screen goes;
// - the task views handed over: a view the screen took out of its view tree waits, hidden and
//   without a parent, while its task runs (the task may hand it over again); when that task ends
//   (releaseTakenOutViews) or the screen goes, the views taken out are deleted.
// Once the screen is gone (detach) every call is answered at once: a view handed over is
// deleted, a progress handler gets StopResponse, an alert AbortResponse, a presentation its
// completion, a challenge is cancelled.
//
// Main thread only. Made with make_shared; the screen holds it and detaches it in its destructor;
// owns the sheet and the views taken out; the window services outlive it.
#pragma once

#include "websetup/plugins/IKytoTaskController.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>

class QTextDocument;
class QWidget;

namespace pravon {

class ITVKMainWindowManagement;

class TVKTaskViewHost final : public IKytoTaskViewHost {
public:
    // The screen's side: what it shows its own way.
    class Screen {
    public:
        using ProgressHandler = IKytoTaskViewHost::ProgressHandler;
        using AlertCompletion = IKytoTaskViewHost::AlertCompletion;
        using PresentationCompletion = IKytoTaskViewHost::PresentationCompletion;
        static constexpr int FirstButtonResponse = IKytoTaskViewHost::FirstButtonResponse;
        static constexpr int SecondButtonResponse = IKytoTaskViewHost::SecondButtonResponse;
        static constexpr int ThirdButtonResponse = IKytoTaskViewHost::ThirdButtonResponse;
        static constexpr int StopResponse = IKytoTaskViewHost::StopResponse;
        static constexpr int AbortResponse = IKytoTaskViewHost::AbortResponse;

        virtual ~Screen() = default;
        virtual void transitionToView(QWidget *view, const QString &title) = 0;
        virtual void startModalProgress(const QString &text, const QString &title, const QString &stopTitle,
                                        ProgressHandler handler) = 0;
        virtual void stopModalProgress() = 0;
        virtual void startModelessProgress(const QString &text, const QString &title,
                                           const QString &stopTitle, ProgressHandler handler) = 0;
        virtual void stopModelessProgress() = 0;
        virtual void runAlertWithError(const KytoError &error, AlertCompletion completion) = 0;
        virtual void dismissAlert() = 0;
        // The window the informative sheets go on; null while none can be shown.
        virtual QWidget *presentationWindow() = 0;
        // The title of the task's info windows and sheets.
        virtual QString presentationTitle() = 0;
        virtual bool offersUserCredentialsDialog() const { return false; }
        virtual void
        presentUserCredentialsDialog(std::unique_ptr<IKytoPrinterAuthenticationChallenge> challenge) {
            if (challenge)
                challenge->cancelChallenge();
        }
    };

    TVKTaskViewHost(Screen &screen, ITVKMainWindowManagement &windowServices);
    ~TVKTaskViewHost() override;
    TVKTaskViewHost(const TVKTaskViewHost &) = delete;
    TVKTaskViewHost &operator=(const TVKTaskViewHost &) = delete;

    // The screen goes: the sheet ends, the info windows are detached, the views taken out are
    // deleted; from here on every call is answered at once.
    void detach();
    bool isAttached() const { return screen_ != nullptr; }

    // IKytoTaskViewHost.
    void transitionToView(QWidget *view, const QString &title) override;
    void startModalProgress(const QString &text, const QString &title, const QString &stopTitle,
                            ProgressHandler handler) override;
    void stopModalProgress() override;
    void startModelessProgress(const QString &text, const QString &title, const QString &stopTitle,
                               ProgressHandler handler) override;
    void stopModelessProgress() override;
    void runAlertWithError(const KytoError &error, AlertCompletion completion) override;
    void dismissAlert() override;
    void presentInformativeText(const QTextDocument &text, PresentationCompletion completion) override;
    void presentInformativeViewController(QWidget *view, PresentationCompletion completion) override;
    bool offersUserCredentialsDialog() const override;
    void
    presentUserCredentialsDialog(std::unique_ptr<IKytoPrinterAuthenticationChallenge> challenge) override;

    // Info windows.
    void detachInfoWindows();
    const QSet<QString> &infoWindowIdentifiers() const { return infoWindowIdentifiers_; }
    // The informative sheet shown, or null; ending it counts as the user's dismissal.
    QDialog *informativeViewSheet() const { return informativeSheet_; }
    void endInformativeViewSheet();

    // Task views: the screen hands each view it is given here (the host then owns those it took
    // out); a view is taken out by hiding it and taking it out of the view tree (no parent).
    void adopt(QWidget *view);
    static void takeOut(QWidget *view);
    bool keepsTakenOutView(const QWidget *view) const;
    // The task that handed the views ended: those taken out are deleted.
    void releaseTakenOutViews();
    int heldViews() const;

private:
    void sheetEnded();

    Screen *screen_;
    ITVKMainWindowManagement *windowServices_;
    QSet<QString> infoWindowIdentifiers_;
    QPointer<QDialog> informativeSheet_;
    PresentationCompletion informativeCompletion_;
    QList<QPointer<QWidget>> views_;
    // The sheet's completion handler holds this weakly.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace pravon
