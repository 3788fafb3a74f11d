// The connect screen's decisions, without widgets: its texts, the test page's title, whether
// the scan test is offered, the queue type it asks the queue processor for, the progress text of
// a queue creation, the queue usage event's action, and the judging of the device's queue that
// the queue search found (accept it and open the test page step, or open the print-queue step).
//
// It is the delegate of the device connection manager and of the device queue processor (a queue
// creation in flight, at most one: the queue search pauses meanwhile; its progress text, its
// demand for credentials and the alert its failure brings go to the listener). It keeps the
// queue search's state:
// searching (step 1 spins), answered (the screen judges the queue), or unreadable (the print
// server refused, dropped the connection or turned the request away: the failure text with a
// Retry, never an endless spinner). Retry looks at the print server afresh. A listener (the
// screen) hears of every change.
//
// The screen itself is TVKConnectToDeviceController. Main thread only; owns the connection
// manager given to it, and the set of printer URIs whose queue the user accepted with another
// driver, shared by every connect screen of the process. The listener is not owned.
#pragma once

#include "printqueues/connection/TVKDeviceConnectionManager.h"
#include "printqueues/creator/TVKDeviceQueueProcessorDelegate.h"

#include <QStringList>
#include <functional>
#include <memory>

#include <QSet>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace pravon {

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
    };

    // What the queue search found, and what the screen knows of the device.
    struct QueueFacts {
        bool devicePrints = true;
        // The device is a queue shared by another computer with a generic or AirPrint driver.
        bool airPrintOrGenericSharedQueue = false;
        unsigned driverOrigin = 0; // 0 no PPD, 1 generic, 2 AirPrint, 3 the maker's driver
        qint64 matchResult = 0;    // 0 none, 1 likely, 2 the device's, 3 the device's needing an update
        bool useAirPrintDriver = false;
        int scanCapability = 0; // 0 unknown, 1 supported, 2 not supported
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
    static bool offersScanTest(quint64 locationType, bool deviceScans, std::optional<bool> scanReported,
                               int queueType, bool airScanSupported);
    // 3 for a queue shared by another computer, 0 where the maker's software is installed or for
    // a USB print server, else 1.
    static int queueType(bool sharedNetworkPrinter, bool makersSoftwareInstalled, bool usbPrintServer);
    // The queue asked for by "Switch to the QZ Driver": the maker's driver (0), whatever the
    // screen's own type, except for a queue shared by another computer (3), which keeps its
    // type. (Asking for the screen's AirPrint type made the same AirPrint queue again.)
    static int switchQueueType(int screenQueueType);
    static QString progressMessage(qint64 processorState);
    static QString queueUsageAction(unsigned driverOrigin, bool userRequestedNewQueue);

    // The alert that a failed queue creation brings.
    enum class CreationAlert {
        None,                      // an error of another domain
        ProblemsWithConnection,    // "Unable to communicate with the device."
        SoftwareInstalledImproper, // no usable PPD: "Cannot configure the device software."
        CredentialsNotAccepted,    // the print server refused the administrator's name and password
    };
    struct AlertText {
        QString message;
        QString information;
        bool operator==(const AlertText &) const = default;
    };
    static CreationAlert creationFailureAlert(const Error &processorError);
    static AlertText alertText(CreationAlert alert);
    // The text shown with Retry for a print server whose queues cannot be read.
    static QString queueSearchFailureMessage(const Error &error);

    TVKConnectToDeviceModel() = default;
    ~TVKConnectToDeviceModel() override;
    TVKConnectToDeviceModel(const TVKConnectToDeviceModel &) = delete;
    TVKConnectToDeviceModel &operator=(const TVKConnectToDeviceModel &) = delete;

    const std::shared_ptr<TVKDeviceConnectionManager> &connectionManager() const {
        return connectionManager_;
    }
    void setConnectionManager(std::shared_ptr<TVKDeviceConnectionManager> manager);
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
    void startQueueCreation(int queueType, const QStringList &queuesToRemove,
                            std::optional<bool> scanSupported);
    // Stops and drops the creation, if any; the queue search goes on while it runs.
    void cancelQueueCreation();
    // The answer to connectModelCreationNeedsCredentials (absent values become empty).
    void continueCreation(const QString &login, const QString &password);
    const std::shared_ptr<TVKDeviceQueueProcessor> &queueProcessor() const { return processor_; }
    bool isCreatingQueue() const { return processor_ != nullptr; }
    QString creationProgressMessage() const;

    QueueSearchState queueSearchState() const { return searchState_; }
    // The failure text while unreadable, else empty.
    const QString &queueSearchFailure() const { return searchFailure_; }

    // TVKDeviceConnectionManagerDelegate
    void deviceConnectionManagerDidUpdateQueueSearchResult(TVKDeviceConnectionManager &manager) override;
    void deviceConnectionManagerDidResolveScanCapabilities(TVKDeviceConnectionManager &manager) override;
    void deviceConnectionManagerDidFailToReadQueues(TVKDeviceConnectionManager &manager,
                                                    const Error &error) override;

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

    std::shared_ptr<TVKDeviceConnectionManager> connectionManager_;
    std::shared_ptr<TVKDeviceQueueProcessor> processor_;
    ProcessorMaker makeProcessor_;
    Listener *listener_ = nullptr;
    QueueSearchState searchState_ = QueueSearchState::Idle;
    QString searchFailure_;
};

} // namespace pravon
