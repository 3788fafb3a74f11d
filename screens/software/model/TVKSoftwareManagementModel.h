// The logic of the software management screen, without widgets. Each time the screen shows it
// asks the software-listing service for the device model's component list through a loader,
// splits the answer into the installable packages (the main list, sorted) and the reminder
// candidates (extra tier), decides from the install-information component whether the running
// system is new enough for the device's software, and ends in one of the screen states: the
// selection list, a message, or a load failure. It keeps what Continue needs (the state, the
// reminder candidates, the download schemes the loader still reports) and answers where
// Continue leads as a value (a ContinueKind, and for the chain of later screens a ChainPlan),
// which the screen turns into screens. It sends the screen's usage events and tells the device's
// web-setup manager, when there is one, whether the maker's software is being installed.
//
// The pure parts (grouping and order, the install-info decision, the outcome, the chain plan,
// the texts and usage labels) are static, so that they are tested as tables.
//
// Main thread only (the loader answers on the main queue). Owns its loader while one runs and
// is its delegate until it ends or is dropped; holds the device and the manager shared.
#pragma once

#include "platform/foundation/Error.h"
#include "software/components/TVKSoftwareComponent.h"
#include "software/listing/TVKSoftwareComponentsInfoLoaderDelegate.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class ITVKPrinter;
class TVKDorskComponentsInfoLoader;
class TVKModelContext;
class TVKNimboSetupManager;

class TVKSoftwareManagementModel : public QObject, private TVKSoftwareComponentsInfoLoaderDelegate {
    Q_OBJECT
public:
    // The screen states.
    enum State : quint64 {
        CannotLoad = 0,       // the list cannot be loaded (after a loader error)
        Loading = 1,          // the list is loading
        SelectionShown = 2,   // the selection list is shown
        AirPrintMessage = 3,  // a message without the support link; setup goes on with AirPrint
        NoSoftwareMessage = 4 // a message with the support link; no software for device and system
    };

    // --- The list ---

    struct Grouping {
        // Installer packages (kinds 1 and 4) that are not extra tier, in the screen's order.
        QList<TVKSoftwareComponent> mainList;
        // Every extra-tier component, ascending by its tier order.
        QList<TVKSoftwareComponent> extraTierComponents;
        // The first install-information component (kind 5) of the unsorted list.
        std::optional<TVKSoftwareComponent> installInfo;
    };
    static Grouping groupComponents(const QList<TVKSoftwareComponent> &components);
    // The main list's order: required before not required; of two required ones the essential
    // software first; all other pairs by title, ignoring case.
    static bool listsBefore(const TVKSoftwareComponent &a, const TVKSoftwareComponent &b);

    // --- The install-info decision ---

    struct DeviceTraits {
        bool airPrintSupported = false; // AirPrint-capable, and on USB only with IPP over USB
        bool printCapable = false;
        bool airPrintCapable = false;
    };
    static DeviceTraits traitsOfDevice(const ITVKPrinter *device);

    enum class InstallInfoRow {
        None,             // no install-info component, or no row applies: the lists decide
        BaselineAirPrint, // baseline needs a newer system; setup goes on with AirPrint
        BaselinePrinter,
        BaselineScanner,
        UpdatePrinter,
        UpdateAirScan,
        UpdateScanner,
        ScannerWithoutSoftware, // an update the system meets, a scanner with AirPrint, no packages
    };
    struct InstallInfoDecision {
        InstallInfoRow row = InstallInfoRow::None;
        QString message;              // empty: none chosen
        bool supportLinkShown = true; // hidden only in the AirPrint row
        State state = NoSoftwareMessage;
        QString logLine;         // empty: nothing is logged
        bool dropsLists = false; // both lists are dropped: no component is offered
        bool switchesToScanTest = false;
    };
    // `runningVersion` is the running system's short version.
    static InstallInfoDecision decideInstallInfo(const std::optional<TVKSoftwareComponent> &installInfo,
                                                 const QString &runningVersion, const DeviceTraits &device,
                                                 bool mainListEmpty, const QString &modelName);

    struct Outcome {
        State state = NoSoftwareMessage;
        bool showsSelection = false;
        QString message; // shown instead of the list when not empty
        bool supportLinkShown = false;
    };
    static Outcome outcomeFor(const InstallInfoDecision &decision, bool mainListEmpty,
                              const QString &modelName);

    // --- Continue ---

    enum class ContinueKind {
        // State 4 with a manager: the manager's completion screen, else the finish screen with
        // the setup incomplete.
        ManagerCompletion,
        // State 4 without a manager: the finish screen with the setup incomplete.
        FinishIncomplete,
        // Any other state: the chain of later screens.
        Chain,
    };
    static ContinueKind continueKindFor(quint64 state, bool hasManager);

    // What the chain is built from.
    struct ChainFacts {
        bool hasManager = false;
        bool softwareInstalled = false; // the manager's flag; false without a manager
        bool kytoCapable = false;       // the manager's answer; false without a manager
        bool printCapable = false;      // the device's
        bool hasReminderCandidates = false;
        bool hasTickedComponents = false;
    };
    // The chain, in the order the screens show: [download and install] -> [local setup task] ->
    // connect or scan test -> [reminders] -> [finish screen].
    struct ChainPlan {
        enum class TestScreen { Connect, ScanTest };
        bool downloadAndInstall = false;
        bool localSetupTask = false;
        // Without the local setup screen the manager's local task starts its resolve.
        bool startLocalTaskResolve = false;
        TestScreen testScreen = TestScreen::Connect;
        bool reminders = false;
        // The finish screen (only without a manager), setup complete, with this flag.
        bool finishScreen = false;
        bool finishSoftwareInstalled = false;
        bool operator==(const ChainPlan &) const = default;
    };
    static ChainPlan planChain(const ChainFacts &facts);

    // --- Texts ---

    static QString screenTitle();
    static QString screenDescription();
    static QString infoLoadingStatusTitle();
    static QString credentialsRequiredString();
    static QString installTitle();
    static QString continueTitle();
    static QString infoMessageNoSoftwareForDevice(const QString &modelName, const QString &OSVersion);
    static QString infoMessageNoSoftwareForAirPrintDevice(const QString &modelName, const QString &OSVersion);
    static QString infoMessageForNotSupportedAirScanDevice(const QString &modelName,
                                                           const QString &OSVersion);
    static QString infoMessageNoSoftwareForScanner(const QString &modelName, const QString &OSVersion);
    static QString infoMessageNoSoftware(const QString &modelName);
    static QString cannotConnectToServerText();

    struct AlertText {
        QString message;
        QString informativeText;
        QStringList buttons;
    };
    // The load failure: Try Again (1000) or Cancel.
    static AlertText loadingErrorAlert();
    // A failed installation preparation, by the error's code; one button, OK.
    static AlertText installationErrorAlert(const Error &error);

    // --- Usage labels ---

    static inline const QString UsageCategory = QStringLiteral("SoftwareInstallation");
    static inline const QString NotAvailableAction = QStringLiteral("SoftwareIsNotAvailable");
    static inline const QString LoadingErrorAction = QStringLiteral("SoftwareInfoLoadingError");
    static QString notAvailableLabel(const QString &modelName, const QString &systemVersion);
    // The service URL (the model name when there is none), then " Err:(<code> <domain>)" of the
    // last error of the error's underlying chain, its domain with every "ErrorDomain" as "ED".
    static QString loadingErrorLabel(const QUrl &serviceURL, const QString &modelName,
                                     const std::optional<Error> &error);
    // Underlying errors followed at most this far (a longer chain ends there).
    static constexpr int MaxUnderlyingErrorDepth = 32;
    static Error lastUnderlyingError(const Error &error);

    // --- The model of one screen ---

    // Makes the not yet started loader of a model (model name, download schemes, device);
    // without one the listing is the context's.
    using LoaderMaker = std::function<std::shared_ptr<TVKDorskComponentsInfoLoader>(
        const QString &modelName, const QStringList &fallbackURLSchemes,
        const std::shared_ptr<ITVKPrinter> &device)>;

    // For a device (no manager), or for a manager's device (`device` is then the manager's).
    TVKSoftwareManagementModel(TVKModelContext &context, std::shared_ptr<ITVKPrinter> device,
                               std::shared_ptr<TVKNimboSetupManager> manager, LoaderMaker makeLoader = {},
                               QObject *parent = nullptr);
    ~TVKSoftwareManagementModel() override;

    const std::shared_ptr<ITVKPrinter> &printer() const { return printer_; }
    const QString &modelName() const { return modelName_; }
    const std::shared_ptr<TVKNimboSetupManager> &setupManager() const { return manager_; }
    const std::shared_ptr<TVKDorskComponentsInfoLoader> &infoLoader() const { return loader_; }
    quint64 state() const { return state_; }
    const std::optional<QList<TVKSoftwareComponent>> &extraTierComponents() const {
        return extraTierComponents_;
    }
    // The installable packages of the last list, in the screen's order.
    const QList<TVKSoftwareComponent> &mainList() const { return mainList_; }
    const QStringList &supportedFallbackURLSchemes() const { return supportedFallbackURLSchemes_; }
    // The message shown instead of the list (empty: none) and whether the support link shows.
    const QString &message() const { return message_; }
    bool supportLinkShown() const { return supportLinkShown_; }

    bool progressWheelVisible() const { return state_ == Loading; }
    // "Your login password is required..." shows with the selection, and only when the
    // installation will ask for the password.
    bool credentialsRequiredTextVisible() const;
    bool canContinue() const { return state_ != Loading && !preparationInProgress_; }
    bool canGoBack() const { return !preparationInProgress_; }
    QString continueActionTitle() const { return selectionHasTicks_ ? installTitle() : continueTitle(); }

    // What the screen tells the model.
    void setVisible(bool visible) { visible_ = visible; }
    void setSelectionHasTicks(bool ticked);
    void setInstallationPreparationInProgress(bool inProgress);
    bool isInitialInstallationActivityInProgress() const { return preparationInProgress_; }

    // Appearing: state 1 and no message, until the load starts.
    void prepareForLoading();
    void startLoadingInfo();
    // Disappearing: the loader stops reporting and is cancelled; dropLoader lets it go.
    void cancelLoading();
    void dropLoader();
    // The screen leaves the stack for good: the manager's software task is cancelled.
    void viewWillBeRemoved();

    ContinueKind continueKind() const { return continueKindFor(state_, manager_ != nullptr); }
    bool needToPerformLocalSetup() const;
    ChainPlan chainPlan(bool hasTickedComponents) const;
    // Without the local setup screen: the manager's local task resolves without handlers.
    void startLocalTaskResolve();

signals:
    void stateChanged();
    // The values derived from the state and the preparation (canContinue, canGoBack, ...).
    void navigationValuesChanged();
    void continueActionTitleChanged();
    // A loaded main list (mainList()) to show in a new selection view.
    void selectionRequested();
    // The message (or none) and the support link changed.
    void messageChanged();
    // A load failed while the screen is visible: the screen shows the alert.
    void loadFailed();
    // The device goes on without software: the screen replaces itself by the next screen.
    void switchToScanTestRequested();

private:
    void componentsInfoLoaderDidLoadComponents(
        TVKSoftwareComponentsInfoLoader *loader,
        const std::optional<QList<TVKSoftwareComponent>> &components) override;
    void componentsInfoLoaderDidReportError(TVKSoftwareComponentsInfoLoader *loader,
                                            const Error &error) override;
    void setState(quint64 state);
    void setMessage(const QString &message, bool supportLinkShown);
    void sendEvent(const QString &action, const QString &label) const;
    void dispatch() const;
    QString logName() const;

    TVKModelContext &context_;
    std::shared_ptr<ITVKPrinter> printer_;
    QString modelName_;
    std::shared_ptr<TVKNimboSetupManager> manager_;
    LoaderMaker makeLoader_;
    std::shared_ptr<TVKDorskComponentsInfoLoader> loader_;
    quint64 state_ = Loading;
    std::optional<QList<TVKSoftwareComponent>> extraTierComponents_;
    QList<TVKSoftwareComponent> mainList_;
    QStringList supportedFallbackURLSchemes_;
    QString message_;
    bool supportLinkShown_ = false;
    bool visible_ = false;
    bool selectionHasTicks_ = false;
    bool preparationInProgress_ = false;
};

} // namespace pravon
