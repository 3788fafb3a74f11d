// The contract of a setup task as a plug-in hands it to Pravon (the setup sequence's and the
// local setup-task plug-in's task controllers), with the view host a task shows its views,
// progress, alerts and informative texts through, and the printer authentication challenge a
// view host may present. Views cross as QWidget*: a view given to the view host becomes the
// host's (it reparents and deletes it); the plug-in keeps no pointer to it after the task ends.
// Rich text crosses as a QTextDocument the receiver copies. Callbacks are std::function, run on
// the main thread unless a comment says otherwise.
// Threads: the main thread. Owns: nothing; Pravon owns each controller and challenge it is
// handed.
#pragma once

#include "platform/foundation/Error.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <memory>

class QTextDocument;
class QWidget;

namespace pravon {

// An error as the plug-ins hand it to Pravon and to the view host: the error value (domain,
// code, its description under Error::LocalizedDescriptionKey, its recovery suggestion under
// RecoverySuggestionKey), the recovery options an alert offers as its buttons in order, and the
// attempter that, when there is one, gets the alert's return code and takes over when it
// answers true.
struct KytoError {
    static inline const QString Domain = QStringLiteral("com.qz.kyto");
    static inline const QString RecoverySuggestionKey = QStringLiteral("NSLocalizedRecoverySuggestion");
    // A resolve's "no internet connection".
    static constexpr int NoInternetConnectionCode = 9;
    Error error;
    QStringList recoveryOptions;
    std::function<bool(int returnCode)> recoveryAttempter;
};

// A printer's request for a user name and password.
class IKytoPrinterAuthenticationChallenge {
public:
    virtual ~IKytoPrinterAuthenticationChallenge() = default;
    virtual QString proposedUserName() const = 0;
    virtual QString localizedDescriptionText() const = 0;
    // Exactly one of the two is called, once.
    virtual void completeChallenge(const QString &userName, const QString &password) = 0;
    virtual void cancelChallenge() = 0;
};

class IKytoTaskViewHost {
public:
    // The answers an alert's and a progress's handlers get.
    enum Response : int {
        FirstButtonResponse = 1000, // also: the user went back during a progress
        SecondButtonResponse = 1001,
        ThirdButtonResponse = 1002,
        StopResponse = -1000,  // the progress was stopped
        AbortResponse = -1001, // the alert was closed without a button (or could not be shown)
    };
    using ProgressHandler = std::function<void(int response)>;
    using AlertCompletion = std::function<void(int response)>;
    using PresentationCompletion = std::function<void()>;

    // Informative text may mark runs with a text style: the character format property of this
    // id (QTextFormat::UserProperty + 1) holding TitleTextStyle or PrimaryTextStyle.
    static constexpr int TextStyleProperty = 0x100000 + 1;
    static inline const QString TitleTextStyle = QStringLiteral("KytoTitleTextStyle");
    static inline const QString PrimaryTextStyle = QStringLiteral("KytoPrimaryTextStyle");

    virtual ~IKytoTaskViewHost() = default;

    // Shows the task's view (null: removes the current one); the host owns it from here on.
    virtual void transitionToView(QWidget *view, const QString &title) = 0;
    // Shows progress with the text; the handler (may be empty) learns how the progress ended.
    virtual void startModalProgress(const QString &text, const QString &title, const QString &stopTitle,
                                    ProgressHandler handler) = 0;
    virtual void stopModalProgress() = 0;
    virtual void startModelessProgress(const QString &text, const QString &title, const QString &stopTitle,
                                       ProgressHandler handler) = 0;
    virtual void stopModelessProgress() = 0;
    // Shows the error in an alert; the completion (may be empty) gets the return code, once.
    virtual void runAlertWithError(const KytoError &error, AlertCompletion completion) = 0;
    // Closes a shown alert; its completion gets AbortResponse.
    virtual void dismissAlert() = 0;
    // Shows the text (copied) or the view (the host owns it); the completion (may be empty) runs
    // once, when the user has dismissed it.
    virtual void presentInformativeText(const QTextDocument &text, PresentationCompletion completion) = 0;
    virtual void presentInformativeViewController(QWidget *view, PresentationCompletion completion) = 0;
    // Optional: whether the host asks the user for the credentials of a challenge. A host that
    // does not answers every challenge it is handed by cancelling it.
    virtual bool offersUserCredentialsDialog() const { return false; }
    // Answers the challenge exactly once: with what the user enters, or by cancelling it.
    virtual void
    presentUserCredentialsDialog(std::unique_ptr<IKytoPrinterAuthenticationChallenge> challenge) {
        if (challenge)
            challenge->cancelChallenge();
    }
};

// What a completed, returned or cancelled task hands back. The two blocks are run by Pravon
// off the main thread: the conclusion once at shutdown (status 1), the interruption at once
// (status 0 or -1).
struct KytoTaskResults {
    QVariantMap values;
    std::function<void()> conclusion;
    std::function<void()> interruption;
};

class IKytoTaskController {
public:
    enum Status : int { Cancelled = -1, Returned = 0, Completed = 1 };
    // Mode 1: after completing, the task waits for the user's Continue.
    static constexpr int WaitsForContinueMode = 1;
    using Completion = std::function<void(int status, const KytoTaskResults &results)>;
    // Names the property that changed: "canComplete", "canReturn" or "canCancel".
    using Observer = std::function<void(const QString &property)>;

    virtual ~IKytoTaskController() = default;
    // "SetupDeviceSoftware", "NimboWebFrame" or another identifier.
    virtual QString taskIdentifier() const = 0;
    virtual QString taskName() const = 0;
    // The view host may be null (a task without views); the completion runs once.
    virtual void startTask(IKytoTaskViewHost *viewHost, Completion completion) = 0;
    virtual int mode() const = 0;
    virtual bool canComplete() const = 0;
    virtual bool canReturn() const = 0;
    virtual bool canCancelTask() const = 0;
    virtual void setObserver(Observer observer) = 0;
    // True: a next view will come.
    virtual bool performComplete() = 0;
    virtual void performReturn() = 0;
    virtual void finishTask() = 0;
    virtual void cancelTask() = 0;
    virtual void suspendTask() = 0;
};

} // namespace pravon
