// The connect screen's decisions and its work, without widgets: its texts, the test page's
// title, whether the scan test is offered, the queue type it asks the queue processor for, the
// progress text of a queue creation, the queue usage event's action, and the judging of the
// device's queue that the queue search found (accept it and open the test page step, or open the
// print-queue step).
//
// It owns the screen's workers: the device connection manager (the queue search), the device
// queue processor of a creation in flight (at most one: the queue search pauses meanwhile; its
// progress text, its demand for credentials and the alert its failure brings go to the
// listener), the queue choice of "Switch to the QZ Driver" and "Update..." (the print server's
// queues listed once, on a worker, within a time limit; its failure is told as an alert, and the
// creation starts with the queues it chose), the check whether the service of a queue that
// needs an update is still there, and the reading of the target queue's papers (on the background
// pool). It keeps the queue search's state: searching (step 1 spins), answered (the screen judges
// the queue), or unreadable (the print server refused, dropped the connection or turned the
// request away: the failure text with a Retry, never an endless spinner). Retry looks at the
// print server afresh. Failures arrive as kinds (TVKPrintQueueFailure), which it puts into words.
// A listener (the screen) hears of every change; the screen reads the search's findings through
// the model's values, never through the workers.
//
// The screen itself is TVKConnectToDeviceController. Main thread only; owns the connection
// manager given to it, the processor, the choice and the check in flight, and the set of printer
// URIs whose queue the user accepted with another driver, shared by every connect screen of the
// process. The listener is not owned.
#pragma once

#include "platform/foundation/Duration.h"
#include "printqueues/choice/TVKQueueChoiceOperation.h"
#include "printqueues/connection/TVKDeviceConnectionManager.h"
#include "printqueues/creator/TVKDeviceQueueProcessorDelegate.h"
#include "printqueues/failure/TVKPrintQueueFailure.h"
#include "printqueues/queue/TVKPrinterQueue.h"

#include <QStringList>
#include <functional>
#include <memory>

#include <QSet>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace pravon {

class TVKModelContext;

class TVKConnectToDeviceModel : public TVKDeviceConnectionManagerDelegate,
                                public TVKDeviceQueueProcessorDelegate {
public:
    enum class QueueSearchState {
        Idle,       // not running
        Searching,  // waiting for the first answer (after appearing, or Retry)
        Answered,   // the print server answered: the target queue (or none) is known
        Unreadable, // the print server's queues cannot be read: failure text and Retry
    };
    // The screen's part; every call comes after the model's state changed.
    class Listener {
    public:
        virtual ~Listener() = default;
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

    TVKConnectToDeviceModel() = default;
    ~TVKConnectToDeviceModel() override;
    TVKConnectToDeviceModel(const TVKConnectToDeviceModel &) = delete;
    TVKConnectToDeviceModel &operator=(const TVKConnectToDeviceModel &) = delete;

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
    void chooseQueues(TVKQueueChoice::Purpose purpose, TVKQueueType queueType, std::optional<bool> scanSupported);
    void finishChoice(const TVKQueueChoiceOperation::Outcome &outcome, TVKQueueChoice::Purpose purpose,
                      TVKQueueType queueType, std::optional<bool> scanSupported);
    // Reads the target queue's papers on a worker (a read still under way is dropped).
    void readTargetPapers();

    std::shared_ptr<TVKDeviceConnectionManager> connectionManager_;
    std::shared_ptr<TVKDeviceQueueProcessor> processor_;
    ProcessorMaker makeProcessor_;
    std::function<void(std::function<void()>)> runInBackground_;
    Listener *listener_ = nullptr;
    QueueSearchState searchState_ = QueueSearchState::Idle;
    QString searchFailure_;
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
