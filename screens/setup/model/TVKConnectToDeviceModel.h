// The connect screen's decisions and its work, without widgets. The screen
// (TVKConnectToDeviceController) forwards its moments (appearing, appeared, leaving, Back,
// Continue) and the user's actions (Add, Update, Switch, Keep, Retry, the credentials sheet's
// answer, an alert's button) and draws the values below each time the listener hears
// connectModelChanged(); it decides nothing.
//
// Set up for a screen (setUp) the model reads the setup task host's device attributes over the
// setup session's device URIs (whether the device scans, and for a device that asks for them its
// printing protocols, which it gives the device), decides the queue type, the texts and whether
// the scan test is offered, and makes its workers with the context's makers. It then keeps the
// screen's state: step 1's progress (StepProgress) and content, which step is open (step 2 opens
// a second after step 1 completes; Continue is on while it is open), whether step 1's buttons are
// on (after a successful creation they come back three seconds later, so that the queue search
// can find the new queue first), the progress text under them, the text beside step 1's spinner
// while it waits (the first look at the print server's queues, Retry), the one alert shown, and
// whether the credentials sheet is wanted. It writes the queue found into the setup session and
// hands it to the web-setup manager, drives that manager through the screen's life, and sends
// the queue usage event once per queue.
//
// Its workers: the device connection manager (the queue search), the device queue processor of a
// creation in flight (at most one: the queue search pauses meanwhile), the queue choice of
// "Switch to the QZ Driver" and "Update..." (the print server's queues listed once, on a worker,
// within a time limit), the check whether the service of a queue that needs an update is still
// there, and the reading of the target queue's papers (on the background pool). The queue search
// is searching (step 1 spins and says so), answered, or unreadable (the print server refused,
// dropped the connection, did not answer, or did not answer its driver files: the failure text
// with a Retry, never an endless spinner). Failures arrive as kinds (TVKPrintQueueFailure), which
// it puts into words (TVKConnectToDeviceModelTexts.cpp; the screen's course is
// TVKConnectToDeviceModelScreen.cpp).
//
// Main thread only; owns the connection manager, the processor, the choice and the check in
// flight and its timers, and the set of printer URIs whose queue the user accepted with another
// driver, shared by every connect screen of the process. The context outlives the model; the
// listener is not owned.
#pragma once

#include "platform/foundation/Duration.h"
#include "printqueues/choice/TVKQueueChoiceOperation.h"
#include "printqueues/connection/TVKDeviceConnectionManager.h"
#include "printqueues/creator/TVKDeviceQueueProcessorDelegate.h"
#include "printqueues/failure/TVKPrintQueueFailure.h"
#include "printqueues/queue/TVKPrinterQueue.h"
#include "websetup/TVKNimboSetupManager.h"

#include <QSet>
#include <QVariant>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace pravon {

class TVKModelContext;
class TVKNimboSetupManager;

class TVKConnectToDeviceModel : public TVKDeviceConnectionManagerDelegate,
                                public TVKDeviceQueueProcessorDelegate {
public:
    enum class QueueSearchState {
        Idle,       // not running
        Searching,  // waiting for the first answer (after appearing, or Retry)
        Answered,   // the print server answered: the target queue (or none) is known
        Unreadable, // the print server's queues cannot be read: failure text and Retry
    };
    // A step's progress indicator.
    enum class StepProgress : unsigned { NotStarted = 0, InProgress = 1, Completed = 2 };
    // The step the screen shows open (at most one).
    enum class OpenStep { None, QueueStep, TestPageStep };
    // What step 1 shows when it opens: the device's queue as the search saw it, or the failure
    // text with Retry.
    struct QueueStepContent {
        TVKDriverOrigin driverOrigin = TVKDriverOriginNone;
        TVKQueueMatchResult matchResult = TVKQueueMatchNone;
        QString searchFailure;
        bool operator==(const QueueStepContent &) const = default;
    };
    // The delays of the screen's course.
    static constexpr int kTestPageExpandDelayMs = 1000;
    static constexpr int kEnableControlsDelayMs = 3000;
    // The setup task host's device attribute with the printing protocols a device serves.
    static inline const QString PrintingProtocolsAttribute = QStringLiteral("KytoPrintingProtocols");

    // The screen's part; every call comes after the model's state changed.
    class Listener {
    public:
        virtual ~Listener() = default;
        // Any value the screen draws changed.
        virtual void connectModelChanged(TVKConnectToDeviceModel &model) {}
        // The test page step forgets the tests done (the device's queue is gone, or Back).
        virtual void connectModelDidResetTestPage(TVKConnectToDeviceModel &model) {}
        virtual void connectModelDidUpdateQueueSearchResult(TVKConnectToDeviceModel &model) {}
        virtual void connectModelDidResolveScanCapabilities(TVKConnectToDeviceModel &model) {}
        // Once per fall into the unreadable state (not for every failed poll after it).
        virtual void connectModelQueueSearchDidFail(TVKConnectToDeviceModel &model) {}
        // The creation's progress text changed (creationProgressMessage()).
        virtual void connectModelCreationDidChangeProgress(TVKConnectToDeviceModel &model) {}
        // The print server wants an administrator: answer with continueCreation() or
        // cancelQueueCreation().
        virtual void connectModelCreationNeedsCredentials(TVKConnectToDeviceModel &model) {}
        // The creation ended (it is dropped and the queue search goes on); the alert its failure
        // brings, None after a success.
        virtual void connectModelCreationDidFinish(TVKConnectToDeviceModel &model, bool succeeded,
                                                   int /*CreationAlert*/ alert) {}
        // The queue choice for Switch or Update could not read the print server: tell
        // queueChoiceFailureText(); nothing was removed or made.
        virtual void connectModelQueueChoiceDidFail(TVKConnectToDeviceModel &model) {}
        // The check of the target queue's service ended (see checkTargetQueueAccessibility).
        virtual void connectModelQueueAccessibilityDidEnd(TVKConnectToDeviceModel &model, bool accessible) {}
        // The target queue's papers were read (targetPapers()).
        virtual void connectModelDidReadPapers(TVKConnectToDeviceModel &model) {}
    };

    // What the queue search found, and what the screen knows of the device.
    struct QueueFacts {
        bool devicePrints = true;
        // The device is a queue shared by another computer with a generic or AirPrint driver.
        bool airPrintOrGenericSharedQueue = false;
        TVKDriverOrigin driverOrigin = TVKDriverOriginNone;
        TVKQueueMatchResult matchResult = TVKQueueMatchNone;
        bool useAirPrintDriver = false;
        TVKDeviceScanCapabilities scanCapability = TVKDeviceScanCapabilitiesUndecided;
        bool queueNamesScanner = false;
        bool airScanSupported = true;
        QString printerURI; // empty: none
    };
    enum class Judgement {
        AcceptQueue,     // step 1 completed, the test page step opens
        ReloadQueueStep, // step 1 opens (for a queue needing an update: after its reachability check)
    };
    struct Verdict {
        Judgement judgement = Judgement::ReloadQueueStep;
        bool offerScanTest = false;
        bool operator==(const Verdict &) const = default;
    };

    static QString screenTitle(bool devicePrints);
    static QString screenDescription(bool devicePrints);
    static QString testPageTitle(bool hasSetupManagerOrNextScreen);
    // The scan test at construction: never for a device found by WS-Discovery only (16) or typed
    // in (8); else when the device scans or the setup reported scanning, and for an AirPrint
    // queue (type 1) only where the system supports AirScan.
    static bool offersScanTest(TVKPrinterLocationType locationType, bool deviceScans,
                               std::optional<bool> scanReported, TVKQueueType queueType, bool airScanSupported);
    // A shared queue for a queue shared by another computer; the maker's driver where the
    // maker's software is installed or for a USB print server; else AirPrint.
    static TVKQueueType queueType(bool sharedNetworkPrinter, bool makersSoftwareInstalled, bool usbPrintServer);
    // The queue asked for by "Switch to the QZ Driver": the maker's driver, whatever the
    // screen's own type, except for a queue shared by another computer, which keeps its type.
    // (Asking for the screen's AirPrint type made the same AirPrint queue again.)
    static TVKQueueType switchQueueType(TVKQueueType screenQueueType);
    static QString progressMessage(qint64 processorState);
    static QString queueUsageAction(TVKDriverOrigin driverOrigin, bool userRequestedNewQueue);

    // The alert that a failed queue creation brings.
    enum class CreationAlert {
        None,                      // an error of another domain
        ProblemsWithConnection,    // the device: "Unable to communicate with the device."
        SoftwareInstalledImproper, // no usable PPD: "Cannot configure the device software."
        CredentialsNotAccepted,    // the print server refused the administrator's name and password
        PrintServerProblem,        // the print server is unreachable, refused or forbade the work
    };
    struct AlertText {
        QString message;
        QString information;
        bool operator==(const AlertText &) const = default;
    };
    // The alert for a failure kind (none: an error of another domain).
    static CreationAlert creationFailureAlert(const std::optional<TVKPrintQueueFailure> &failure);
    // The same for a queue processor's error.
    static CreationAlert creationFailureAlert(const Error &processorError);
    // A failed Switch or Update's alert, with what became of the queues it was to replace: the
    // new queue was made but `left` could not be removed (`made`), or nothing changed and the
    // device keeps `left`.
    static AlertText withQueuesLeft(AlertText text, bool made, const QStringList &left);
    // The alert's texts; a print server's problem words its failure's reason.
    static AlertText alertText(CreationAlert alert, const std::optional<TVKPrintQueueFailure> &failure = {});
    // What is wrong with the print server, in a sentence: it does not answer (with the system's
    // words for the connection, where there are some), turned the request away (the reason in
    // words; a status without words is named beside words), forbids it, or wants a name and
    // password. Empty for a failure of the device or its driver.
    static QString printServerReason(const TVKPrintQueueFailure &failure);
    // The text shown with Retry for a print server whose queues cannot be read.
    static QString queueSearchFailureMessage(const TVKPrintQueueFailure &failure);
    // The alert of a queue choice that could not read the print server.
    static AlertText queueChoiceFailureText(const TVKPrintQueueFailure &failure);
    // What step 1 says while it waits: for the first look at the queues (and Retry), and for the
    // queue list that Switch and Update choose from.
    static QString searchingText();
    static QString choosingText();

    TVKConnectToDeviceModel();
    ~TVKConnectToDeviceModel() override;
    TVKConnectToDeviceModel(const TVKConnectToDeviceModel &) = delete;
    TVKConnectToDeviceModel &operator=(const TVKConnectToDeviceModel &) = delete;

    // ---- The screen ----

    // For the screen of this device: the web-setup manager (may be null) and whether a next
    // screen was given. Reads the task host's attributes, gives a device that asks for them its
    // printing protocols, and makes the workers with the context's makers.
    void setUp(TVKModelContext &models, std::shared_ptr<ITVKPrinter> device,
               std::shared_ptr<TVKNimboSetupManager> setupManager, bool hasNextScreen);
    const std::shared_ptr<ITVKPrinter> &device() const { return device_; }
    bool devicePrints() const;
    QString title() const { return screenTitle(devicePrints()); }
    QString description() const { return screenDescription(devicePrints()); }
    const QString &testPageLabel() const { return testPageLabel_; }
    // Scan support the setup task host reported, or learned later; none when not known.
    const std::optional<bool> &scanIsSupported() const { return scanIsSupported_; }
    // The queue type asked of the queue processor for this device.
    TVKQueueType queueTypeForDevice() const;

    // The screen's moments.
    void appearing();
    void appeared();
    void leaving();
    void disappeared();
    void backPressed();
    // The screen Continue pushes: the one given at construction, else the one the web-setup
    // manager names for the end of its local stage (setupCompletionStep; none without a
    // manager), else a finish screen for finishScreenDevice() (the device the queue search knew).
    enum class NextScreen { Given, WebSetupCompletion, Finish };
    NextScreen nextScreen() const;
    std::optional<TVKSetupCompletionStep> setupCompletionStep() const;
    std::shared_ptr<ITVKPrinter> finishScreenDevice() const;
    // Continue pushed the next screen.
    void continued();

    // The user's actions.
    void addDevice();
    void switchToMakersDriverRequested();
    void useCurrentDriver();
    void retry();
    void credentialsEntered(const QString &login, const QString &password);
    void credentialsCancelled();
    // The alert shown was answered.
    void alertAnswered();

    // What the screen draws.
    StepProgress queueStepProgress() const { return queueStepProgress_; }
    OpenStep openStep() const { return openStep_; }
    bool canContinue() const { return openStep_ == OpenStep::TestPageStep; }
    const QueueStepContent &queueStepContent() const { return queueStepContent_; }
    bool areQueueStepControlsEnabled() const { return controlsEnabled_; }
    // The text beside the spinner under step 1's buttons; none: hidden.
    const std::optional<QString> &queueStepProgressMessage() const { return progressMessage_; }
    // Beside step 1's spinner in its header while it waits for the print server; empty otherwise.
    QString waitingText() const;
    // The test page step's values: whether it offers the scan test, and its queue.
    bool offersScanTestPage() const { return offersScanTest_; }
    const QString &testPagePrinter() const { return testPagePrinter_; }
    // The alert shown (None: none) and its texts.
    CreationAlert alert() const { return alert_; }
    const AlertText &shownAlertText() const { return shownAlertText_; }
    // The credentials sheet is wanted, for this user.
    bool credentialsWanted() const { return credentialsWanted_; }
    QString credentialsUserName() const;
    bool credentialsUserIsAdministrator() const;
    // Queues for which the queue usage event was sent; whether the user asked for a queue on
    // this visit.
    const QStringList &loggedQueuesIDs() const { return loggedQueuesIDs_; }
    bool userRequestedNewQueueCreation() const { return userRequestedNewQueueCreation_; }

    // The workers themselves (the connection manager, queueProcessor()) are for tests: the screen
    // reads what they know through the values below (searchedDevice() and after).
    const std::shared_ptr<TVKDeviceConnectionManager> &connectionManager() const {
        return connectionManager_;
    }
    void setConnectionManager(std::shared_ptr<TVKDeviceConnectionManager> manager);
    // The screen's workers from the program's makers: the device's connection manager (none
    // without a device) and, for each creation, a queue processor for the device; the target
    // queue's papers are read on the context's background pool. The context outlives the model.
    void makeWorkers(const TVKModelContext &models, std::shared_ptr<ITVKPrinter> device, bool useAirPrintDriver,
                     std::optional<bool> scanSupportReported);
    // Where work that waits on the print server runs (never the main thread); without one the
    // papers are not read.
    void setBackgroundRunner(std::function<void(std::function<void()> work)> runInBackground) {
        runInBackground_ = std::move(runInBackground);
    }
    void setListener(Listener *listener) { listener_ = listener; }
    // The model becomes the manager's delegate and runs it: searching.
    void runQueueSearch();
    // Detaches from the manager and stops it: idle.
    void stopQueueSearch();
    // Forgets what the queue search knew and asks the print server again: searching.
    void retryQueueSearch();
    // Makes the processor of a creation (the queue type, the queues to remove first); a null
    // answer fails the creation as one that cannot reach the device.
    using ProcessorMaker = std::function<std::shared_ptr<TVKDeviceQueueProcessor>(
        int queueType, const QStringList &queuesToRemove)>;
    void setProcessorMaker(ProcessorMaker maker) { makeProcessor_ = std::move(maker); }
    // Starts a creation: the queue search pauses (forgetting its target), the processor starts.
    // Nothing while one runs. Without a processor the creation fails at once (reported).
    void startQueueCreation(TVKQueueType queueType, const QStringList &queuesToRemove,
                            std::optional<bool> scanSupported);
    // "Switch to the QZ Driver" and "Update...": the queue choice runs first (nothing while a
    // choice or a creation runs); then the creation starts with the queues chosen (Switch asks
    // for switchQueueType() of the screen's type, and makes the queue even when none of the
    // device's queues is to be removed), or the listener hears that the choice failed. Update
    // with nothing to make again makes the queue as "Add Device..." does.
    void switchToMakersDriver(TVKQueueType screenQueueType, std::optional<bool> scanSupported);
    void updateQueues(TVKQueueType screenQueueType, std::optional<bool> scanSupported);
    bool isChoosingQueues() const { return choice_ != nullptr; }
    // The print server's queue choice waits at most this long (tests shorten it).
    void setQueueChoiceTimeLimit(Seconds limit) { choiceTimeLimit_ = limit; }
    const std::optional<TVKPrintQueueFailure> &queueChoiceFailure() const { return choiceFailure_; }
    // The alert of the last failed creation (its failure's words for a print server's problem).
    const AlertText &creationAlertText() const { return creationAlertText_; }
    // The target queue of the queue search, null without one.
    TVKPrinterQueueRef targetQueue() const;
    // The target queue's papers, as last read: the print server is asked off the main thread
    // each time the queue search reports, and the listener hears when they are in. Empty
    // without a target or before the first answer.
    const QList<std::shared_ptr<TVKPaper>> &targetPapers() const { return papers_; }
    // Whether the target queue's service can still be found; the answer goes to the listener
    // (connectModelQueueAccessibilityDidEnd), once, unless stopped or another check starts.
    void checkTargetQueueAccessibility();
    void stopAccessibilityCheck();
    void setQueueAccessibilityTimeout(Seconds timeout) { accessibilityTimeout_ = timeout; }
    // Stops and drops the creation or the queue choice before it, if any; the queue search goes
    // on while it runs.
    void cancelQueueCreation();
    // The answer to connectModelCreationNeedsCredentials (absent values become empty).
    void continueCreation(const QString &login, const QString &password);
    const std::shared_ptr<TVKDeviceQueueProcessor> &queueProcessor() const { return processor_; }
    // A creation runs, or the queue choice that leads to one: the queue's controls stay off.
    bool isCreatingQueue() const { return processor_ != nullptr || choice_ != nullptr; }
    QString creationProgressMessage() const;

    // What the queue search knows, for the screen. The device it searches for (null without a
    // search).
    std::shared_ptr<ITVKPrinter> searchedDevice() const;
    // The target queue's printer (the print system's name of the queue); none without a target,
    // for a device that cannot print, or without a search.
    std::optional<QString> targetPrinter() const;
    // How the target queue matches the device (none without a search).
    TVKQueueMatchResult targetMatchResult() const;
    // Whether the device scans (undecided without a search).
    TVKDeviceScanCapabilities scanCapability() const;
    // Whether the search wants the AirPrint driver (no without a search).
    bool usesAirPrintDriver() const;
    // The queue type of the creation in flight; none without one.
    std::optional<TVKQueueType> creationQueueType() const;

    QueueSearchState queueSearchState() const { return searchState_; }
    // The failure text while unreadable, else empty.
    const QString &queueSearchFailure() const { return searchFailure_; }

    // TVKDeviceConnectionManagerDelegate
    void deviceConnectionManagerDidUpdateQueueSearchResult(TVKDeviceConnectionManager &manager) override;
    void deviceConnectionManagerDidResolveScanCapabilities(TVKDeviceConnectionManager &manager) override;
    void deviceConnectionManagerDidFailToReadQueues(TVKDeviceConnectionManager &manager,
                                                    const TVKPrintQueueFailure &failure) override;

    // TVKDeviceQueueProcessorDelegate
    void deviceQueueProcessorDidFinishWithError(TVKDeviceQueueProcessor &processor,
                                                const std::optional<Error> &error,
                                                const std::optional<Error> &faxQueueError) override;
    void deviceQueueProcessorDidReceiveAuthenticationChallenge(TVKDeviceQueueProcessor &processor) override;
    void deviceQueueProcessorDidChangeProgressState(TVKDeviceQueueProcessor &processor) override;

    Verdict judge(const QueueFacts &facts) const;
    void markPrinterAsAlreadyWarned(const QString &printerURI);
    bool isPrinterAlreadyWarned(const QString &printerURI) const;

private:
    static QSet<QString> &alreadyWarnedPrintersURLs();
    // The steps of the screen's course.
    void changed();
    QVariant firstDeviceAttribute(const QString &name) const;
    void announceQueue(const QString &deviceURI, const QString &queueIdentifier);
    void handleDeviceQueueDiscovered();
    void reloadQueueStep();
    void openQueueStep();
    void expandTestPageStep();
    void updateStateOnPrinterChange();
    void cancelCreationAndHideProgress();
    void trackQueueCreationWithOrigin(TVKDriverOrigin origin);
    void showAlert(CreationAlert alert, const AlertText &text);
    void dismissAlert();
    void resetTestPage();
    void cancelEnableControls();
    void accessibilityCheckEnded(bool accessible);
    void creationFinished(bool succeeded, CreationAlert alert, const AlertText &text);
    TVKDriverOrigin existedQueueOrigin() const;
    TVKQueueMatchResult existedQueueMatchResult() const;
    void chooseQueues(TVKQueueChoice::Purpose purpose, TVKQueueType queueType, std::optional<bool> scanSupported);
    void finishChoice(const TVKQueueChoiceOperation::Outcome &outcome, TVKQueueChoice::Purpose purpose,
                      TVKQueueType queueType, std::optional<bool> scanSupported);
    // Reads the target queue's papers on a worker (a read still under way is dropped).
    void readTargetPapers();

    // The screen's.
    TVKModelContext *models_ = nullptr;
    std::shared_ptr<ITVKPrinter> device_;
    std::shared_ptr<TVKNimboSetupManager> setupManager_;
    QStringList deviceURIs_;
    QString testPageLabel_;
    bool hasNextScreen_ = false;
    std::optional<bool> scanIsSupported_;
    StepProgress queueStepProgress_ = StepProgress::NotStarted;
    OpenStep openStep_ = OpenStep::None;
    QueueStepContent queueStepContent_;
    bool controlsEnabled_ = true;
    std::optional<QString> progressMessage_;
    bool offersScanTest_ = false;
    QString testPagePrinter_;
    CreationAlert alert_ = CreationAlert::None;
    AlertText shownAlertText_;
    bool credentialsWanted_ = false;
    QStringList loggedQueuesIDs_;
    bool userRequestedNewQueueCreation_ = false;
    std::unique_ptr<QTimer> testPageExpandTimer_;
    std::unique_ptr<QTimer> enableControlsTimer_;

    std::shared_ptr<TVKDeviceConnectionManager> connectionManager_;
    std::shared_ptr<TVKDeviceQueueProcessor> processor_;
    ProcessorMaker makeProcessor_;
    std::function<void(std::function<void()>)> runInBackground_;
    Listener *listener_ = nullptr;
    QueueSearchState searchState_ = QueueSearchState::Idle;
    QString searchFailure_;
    // A Retry is under way since the last good answer: a failure after it says it was tried again.
    bool searchRetried_ = false;
    std::shared_ptr<TVKQueueChoiceOperation> choice_;
    Seconds choiceTimeLimit_ = TVKQueueChoiceOperation::kDefaultTimeLimit;
    std::optional<TVKPrintQueueFailure> choiceFailure_;
    AlertText creationAlertText_;
    TVKPrinterQueueRef checkedQueue_;
    Seconds accessibilityTimeout_ = TVKPrinterQueue::kAccessibilityTimeout;
    QList<std::shared_ptr<TVKPaper>> papers_;
    // Counts the paper reads; an answer of an older one, or one after the model is gone, is dropped.
    std::shared_ptr<quint64> papersRead_ = std::make_shared<quint64>(0);
};

} // namespace pravon
