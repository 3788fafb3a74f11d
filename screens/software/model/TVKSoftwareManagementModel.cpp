/*
 * Loads the software components offered for a device, decides whether the screen lists them or
 * shows a message, and plans what follows Continue. startLoadingInfo makes a loader and becomes
 * its delegate; the answer is grouped, weighed by decideInstallInfo against the running system and
 * turned by outcomeFor into a state and a text, which go out through signals and, in part, to the
 * setup manager. A failed load ends in CannotLoad instead. The deciding steps read no members; the
 * methods around them collect their inputs. loader_ names the one loader whose answers count.
 */
#include "screens/software/model/TVKSoftwareManagementModel.h"

#include "analytics/usage/ITVKUsageTracker.h"
#include "base/core/TVKFallbackURLs.h"
#include "base/core/TVKLocalized.h"
#include "base/core/TVKSystemVersionHelper.h"
#include "discovery/printer/ITVKPrinter.h"
#include "platform/foundation/Log.h"
#include "screens/context/TVKModelContext.h"
#include "software/listing/TVKDorskComponentsInfoLoader.h"
#include "software/listing/TVKSoftwareLoadingConfiguration.h"
#include "websetup/TVKLocalSetupTask.h"
#include "websetup/TVKNimboSetupManager.h"

#include <algorithm>

namespace pravon {

namespace {

// Extra-tier components are shut out here and collected separately by groupComponents, so no
// component lands in both lists. Types other than these two do not enter the main list.
bool isMainListKind(const TVKSoftwareComponent &component) {
    const TVKComponentType type = component.componentType();
    return (type == TVKComponentType::SingleBundlePackage || type == TVKComponentType::InstallerPackage) &&
           !component.isExtraTier();
}

QString describeSchemes(const std::optional<QStringList> &schemes) {
    // Keeps a list that is not known, written (null), apart from an empty one, written ().
    if (!schemes)
        return QStringLiteral("(null)");
    return QLatin1Char('(') + schemes->join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace

// --- The list ---

bool TVKSoftwareManagementModel::listsBefore(const TVKSoftwareComponent &a, const TVKSoftwareComponent &b) {
    // Required components come first, and among them the essential ones; the essential flag of an
    // optional component is ignored. Titles decide the rest without regard to case. A required
    // "Alpha", a required and essential "Zeta" and an optional "Beta" are listed as Zeta, Alpha,
    // Beta.
    if (a.isRequired() != b.isRequired())
        return a.isRequired();
    if (a.isRequired() && a.isEssentialSoftware() != b.isEssentialSoftware())
        return a.isEssentialSoftware();
    return a.title().compare(b.title(), Qt::CaseInsensitive) < 0;
}

// Splits the loader's answer into the components offered for selection, the extra-tier ones that
// chainPlan turns into reminders, and the install-info entry that decideInstallInfo judges. A
// component that fits none of these is left out.
TVKSoftwareManagementModel::Grouping
TVKSoftwareManagementModel::groupComponents(const QList<TVKSoftwareComponent> &components) {
    Grouping grouping;
    for (const TVKSoftwareComponent &component : components) {
        if (isMainListKind(component))
            grouping.mainList << component;
        if (component.isExtraTier())
            grouping.extraTierComponents << component;
        // The first install-info entry wins; later ones are ignored.
        if (!grouping.installInfo && component.componentType() == TVKComponentType::InstallInformation)
            grouping.installInfo = component;
    }
    // Both sorts are stable: components that compare equal, such as titles differing only in case,
    // keep the order in which the loader gave them.
    std::stable_sort(grouping.mainList.begin(), grouping.mainList.end(),
                     &TVKSoftwareManagementModel::listsBefore);
    std::stable_sort(grouping.extraTierComponents.begin(), grouping.extraTierComponents.end(),
                     [](const TVKSoftwareComponent &a, const TVKSoftwareComponent &b) {
                         return a.solutionTypeOrder() < b.solutionTypeOrder();
                     });
    return grouping;
}

// --- The install-info decision ---

TVKSoftwareManagementModel::DeviceTraits
TVKSoftwareManagementModel::traitsOfDevice(const ITVKPrinter *device) {
    DeviceTraits traits;
    traits.airPrintSupported = TVKSoftwareComponentsInfoLoader::printerSupportsAirPrint(device);
    // Without a device these two are false. They are kept apart from airPrintSupported because the
    // decision asks them in different places: support picks the baseline row, capability the
    // update row.
    traits.printCapable = device && device->isPrintCapable();
    traits.airPrintCapable = device && device->isAirPrintCapable();
    return traits;
}

// Picks at most one row from the install-info entry. The tests run from a baseline that needs a
// newer system, through an update that needs one, to a device that does not print and has nothing
// to install; the first match decides. Without an entry or a match the default decision goes back,
// and the main list alone settles what is shown.
TVKSoftwareManagementModel::InstallInfoDecision
TVKSoftwareManagementModel::decideInstallInfo(const std::optional<TVKSoftwareComponent> &installInfo,
                                              const QString &runningVersion, const DeviceTraits &device,
                                              bool mainListEmpty, const QString &modelName) {
    InstallInfoDecision decision;
    if (!installInfo)
        return decision;
    const QString minVersion = installInfo->minVersion();
    // A result of 1 is read as the minimum lying above the running version: a minimum of 14.0 on a
    // system 13.2 needs a newer system, while equal versions do not.
    const bool newerSystemNeeded = TVKSystemVersionHelper::compareVersion(minVersion, runningVersion) == 1;
    const TVKSolutionType solution = installInfo->solutionType();
    // Shared by the six rows that need a newer system. In each of them the lists are dropped, even
    // if the loader sent components. BaselineAirPrint differs from the rest: its text invites the
    // user to go on with AirPrint, so it has its own state and no support link.
    auto needsNewer = [&](InstallInfoRow row, QString message, QString logLine) {
        decision.row = row;
        decision.message = std::move(message);
        decision.logLine = std::move(logLine);
        decision.supportLinkShown = row != InstallInfoRow::BaselineAirPrint;
        decision.state = row == InstallInfoRow::BaselineAirPrint ? AirPrintMessage : NoSoftwareMessage;
        decision.dropsLists = true;
    };
    if (solution == TVKSolutionType::Baseline && newerSystemNeeded) {
        const QString unsupported =
            QStringLiteral("MSR baseline requires newer OS version. There is no support for the "
                           "current OS version. Suggest to upgrade to the baseline version %1")
                .arg(minVersion);
        // AirPrint is asked first: a device that supports it can be set up without the software,
        // so it gets this row even when it is print-capable as well.
        if (device.airPrintSupported)
            needsNewer(InstallInfoRow::BaselineAirPrint,
                       infoMessageNoSoftwareForAirPrintDevice(modelName, minVersion),
                       QStringLiteral(
                           "MSR baseline requires newer OS version %1. Proceed to configure the device for "
                           "use of AirPrint driver.")
                           .arg(minVersion));
        else if (device.printCapable)
            needsNewer(InstallInfoRow::BaselinePrinter, infoMessageNoSoftwareForDevice(modelName, minVersion),
                       unsupported);
        else
            needsNewer(InstallInfoRow::BaselineScanner,
                       infoMessageNoSoftwareForScanner(modelName, minVersion), unsupported);
        return decision;
    }
    if (solution == TVKSolutionType::Update && newerSystemNeeded) {
        const QString line = QStringLiteral("MSR update requires newer OS version %1.").arg(minVersion);
        // For an update, AirPrint offers no way round the newer system. Print capability is asked
        // first, and AirPrint capability only chooses between the two texts for devices that do
        // not print.
        if (device.printCapable)
            needsNewer(InstallInfoRow::UpdatePrinter, infoMessageNoSoftwareForDevice(modelName, minVersion),
                       line);
        else if (device.airPrintCapable)
            needsNewer(InstallInfoRow::UpdateAirScan,
                       infoMessageForNotSupportedAirScanDevice(modelName, minVersion), line);
        else
            needsNewer(InstallInfoRow::UpdateScanner, infoMessageNoSoftwareForScanner(modelName, minVersion),
                       line);
        return decision;
    }
    // An update gets here only when the system is new enough, since the branch above returns
    // otherwise. dropsLists stays unset: the main list is empty anyway, and extra-tier components
    // remain available for the reminders.
    if (solution == TVKSolutionType::Update && !device.printCapable && device.airPrintSupported &&
        mainListEmpty) {
        decision.row = InstallInfoRow::ScannerWithoutSoftware;
        decision.message = infoMessageNoSoftware(modelName);
        decision.supportLinkShown = true;
        decision.state = NoSoftwareMessage;
        decision.switchesToScanTest = true;
    }
    return decision;
}

TVKSoftwareManagementModel::Outcome
TVKSoftwareManagementModel::outcomeFor(const InstallInfoDecision &decision, bool mainListEmpty,
                                       const QString &modelName) {
    Outcome outcome;
    // The selection needs entries in the main list and a decision that does not drop them.
    // Extra-tier components do not count: with nothing but those, the screen shows a message.
    if (!mainListEmpty && !decision.dropsLists) {
        outcome.state = SelectionShown;
        outcome.showsSelection = true;
        return outcome;
    }
    // A decision without a row brings no text, so an empty list with no install info gets the
    // general no-software text together with the support link.
    outcome.message = decision.message.isEmpty() ? infoMessageNoSoftware(modelName) : decision.message;
    const bool airPrint = decision.row == InstallInfoRow::BaselineAirPrint;
    outcome.supportLinkShown = !airPrint;
    outcome.state = airPrint ? AirPrintMessage : NoSoftwareMessage;
    return outcome;
}

// --- Continue ---

TVKSoftwareManagementModel::ContinueKind TVKSoftwareManagementModel::continueKindFor(quint64 state,
                                                                                     bool hasManager) {
    // Only NoSoftwareMessage leaves the chain: with a manager it leads to the manager's
    // completion, without one to an incomplete finish. AirPrintMessage follows the chain just as a
    // selection does, because setup goes on from there.
    if (state == NoSoftwareMessage)
        return hasManager ? ContinueKind::ManagerCompletion : ContinueKind::FinishIncomplete;
    return ContinueKind::Chain;
}

// Turns plain facts into the steps after Continue. With a manager, the local setup task and the
// start of its resolving exclude each other: installed software and a Kyto-capable printer
// together give localSetupTask, while either one missing gives startLocalTaskResolve. Without a
// manager both are false and a finish screen is planned instead.
TVKSoftwareManagementModel::ChainPlan TVKSoftwareManagementModel::planChain(const ChainFacts &facts) {
    ChainPlan plan;
    plan.finishScreen = !facts.hasManager;
    // The manager's flag (false without one); with a manager no finish screen is made.
    plan.finishSoftwareInstalled = plan.finishScreen && facts.softwareInstalled;
    plan.reminders = facts.hasReminderCandidates;
    // A missing device counts as not print-capable in chainPlan, so it gets the scan test.
    plan.testScreen = facts.printCapable ? ChainPlan::TestScreen::Connect : ChainPlan::TestScreen::ScanTest;
    plan.localSetupTask = facts.hasManager && facts.softwareInstalled && facts.kytoCapable;
    plan.startLocalTaskResolve = facts.hasManager && !plan.localSetupTask;
    plan.downloadAndInstall = facts.hasTickedComponents;
    return plan;
}

// --- Texts ---

QString TVKSoftwareManagementModel::screenTitle() {
    return localized(QStringLiteral("Install"));
}
QString TVKSoftwareManagementModel::screenDescription() {
    return localized(QStringLiteral("Download and install the recommended software for your QZ product."));
}
QString TVKSoftwareManagementModel::infoLoadingStatusTitle() {
    return localized(QStringLiteral("Searching for software..."));
}
bool TVKSoftwareManagementModel::credentialsRequiredTextVisible() const {
    // Needs both a selection on the screen and an installation that will ask for the password;
    // while loading or beside a message the hint stays hidden.
    return state_ == SelectionShown && context_.installationAsksForPassword();
}

QString TVKSoftwareManagementModel::credentialsRequiredString() {
    return localized(QStringLiteral("Your login password is required to complete this step."));
}
QString TVKSoftwareManagementModel::installTitle() {
    return localized(QStringLiteral("Install"));
}
QString TVKSoftwareManagementModel::continueTitle() {
    return localized(QStringLiteral("Continue"));
}

// The numbered places %1$@ and %2$@ take modelName and OSVersion in that order, so a translation
// may place them differently in its sentence. Swapping the arguments would break each translation;
// the same holds for the next three texts.
QString TVKSoftwareManagementModel::infoMessageNoSoftwareForDevice(const QString &modelName,
                                                                   const QString &OSVersion) {
    return localized(
        TVKTextKey{QStringLiteral("TVKInfoMessageNoSoftwareForDevice"),
                   QStringLiteral("QZ printer drivers for your %1$@ printer are only available for system "
                                  "version %2$@ or later. Please update your computer's operating system and "
                                  "then install the latest QZ drivers."),
                   {}},
        modelName, OSVersion);
}

QString TVKSoftwareManagementModel::infoMessageNoSoftwareForAirPrintDevice(const QString &modelName,
                                                                           const QString &OSVersion) {
    return localized(
        TVKTextKey{QStringLiteral("TVKInfoMessageNoSoftwareForAirPrintDevice"),
                   QStringLiteral("QZ software for your AirPrint-compatible %1$@ is only available for "
                                  "system version %2$@ or later. Click Continue to proceed with setup using "
                                  "AirPrint."),
                   {}},
        modelName, OSVersion);
}

QString TVKSoftwareManagementModel::infoMessageForNotSupportedAirScanDevice(const QString &modelName,
                                                                            const QString &OSVersion) {
    return localized(
        QStringLiteral("Your %1$@ device is supported for use on system version %2$@ or later. Please update your "
                       "computer's operating system."),
        modelName, OSVersion);
}

QString TVKSoftwareManagementModel::infoMessageNoSoftwareForScanner(const QString &modelName,
                                                                    const QString &OSVersion) {
    return localized(
        QStringLiteral("QZ scanner drivers for your %1$@ device are only available for system version %2$@ or "
                       "later. Please update your computer's operating system and then install the "
                       "latest QZ drivers."),
        modelName, OSVersion);
}

// The model name is accepted but unused: the text reads the same for any product.
QString TVKSoftwareManagementModel::infoMessageNoSoftware(const QString &) {
    return localized(
        QStringLiteral("We were not able to automatically locate any software options for this product. "
                       "Please go to the QZ Website and search for product solutions there."));
}

QString TVKSoftwareManagementModel::cannotConnectToServerText() {
    return localized(QStringLiteral("Cannot connect to server"));
}

TVKSoftwareManagementModel::AlertText TVKSoftwareManagementModel::loadingErrorAlert() {
    return {localized(QStringLiteral("Cannot obtain software information.")),
            localized(QStringLiteral(
                "Cannot obtain software information. Check your network connection, and then try again.")),
            {localized(QStringLiteral("Try Again")), localized(QStringLiteral("Cancel"))}};
}

// Chooses the text by the error code alone, whatever the domain. Codes without a case of their
// own, such as the installation model's 1 for a package that was not accepted, get the general
// text under the general headline.
TVKSoftwareManagementModel::AlertText TVKSoftwareManagementModel::installationErrorAlert(const Error &error) {
    AlertText alert;
    alert.message = localized(QStringLiteral("Cannot install software."));
    alert.buttons = {localized(QStringLiteral("OK"))};
    switch (error.code) {
    // The installation model makes its disk-space error from the required and the free size, so
    // the error's own description is shown instead of a fixed text.
    case 11:
        alert.informativeText = error.localizedDescription();
        break;
    case 10:
        alert.informativeText = localized(
            QStringLiteral("There is not enough free space on this computer to download the selected "
                           "software. Please make more space available by deleting files and try again."));
        break;
    // The one case that replaces the headline too: the user can put this right by authorizing and
    // trying again.
    case 2:
        alert.message = localized(QStringLiteral("Software installation requires authorization."));
        alert.informativeText = localized(QStringLiteral(
            "Your login credentials are required to grant Pravon permission to install software on this "
            "computer. Click OK and then try again."));
        break;
    default:
        alert.informativeText =
            localized(QStringLiteral("The software cannot be installed. Try again later."));
        break;
    }
    return alert;
}

// --- Usage labels ---

QString TVKSoftwareManagementModel::notAvailableLabel(const QString &modelName,
                                                      const QString &systemVersion) {
    // Both values go in with one arg call, so a percent sign followed by a digit in the model name
    // is not taken for a place to fill.
    return QStringLiteral("Model:%1; OSX:%2").arg(modelName, systemVersion);
}

// Follows the underlying errors inwards, so the label names the cause and not its wrappers. An
// error without an underlying one comes back unchanged. The depth limit bounds the walk; on a
// longer chain the error reached by then is returned.
Error TVKSoftwareManagementModel::lastUnderlyingError(const Error &error) {
    Error last = error;
    for (int depth = 0; depth < MaxUnderlyingErrorDepth; ++depth) {
        std::optional<Error> underlying = last.underlyingError();
        if (!underlying)
            break;
        last = std::move(*underlying);
    }
    return last;
}

// Starts with the service address, or with the model name when no address is known. For an
// innermost error of code -1009 in NSURLErrorDomain it then adds " Err:(-1009 NSURLED)", the
// domain being shortened by the replacement below.
QString TVKSoftwareManagementModel::loadingErrorLabel(const QUrl &serviceURL, const QString &modelName,
                                                      const std::optional<Error> &error) {
    QString label = serviceURL.isEmpty() ? modelName : QString::fromUtf8(serviceURL.toEncoded());
    if (error) {
        const Error last = lastUnderlyingError(*error);
        QString domain = last.domain;
        domain.replace(QStringLiteral("ErrorDomain"), QStringLiteral("ED"));
        label += QStringLiteral(" Err:(%1 %2)").arg(last.code).arg(domain);
    }
    return label;
}

// --- The model of one screen ---

TVKSoftwareManagementModel::TVKSoftwareManagementModel(TVKModelContext &context,
                                                       std::shared_ptr<ITVKPrinter> device,
                                                       std::shared_ptr<TVKNimboSetupManager> manager,
                                                       LoaderMaker makeLoader, QObject *parent)
    : QObject(parent), context_(context), printer_(std::move(device)), manager_(std::move(manager)),
      makeLoader_(std::move(makeLoader)) {
    // A device given explicitly wins over the manager's. The model name is read once, here, and
    // does not follow a later change; without a device it is empty.
    if (!printer_ && manager_)
        printer_ = manager_->printer();
    modelName_ = printer_ ? printer_->modelName() : QString();
}

TVKSoftwareManagementModel::~TVKSoftwareManagementModel() {
    if (loader_) {
        // Detached before cancelling, so that nothing the cancel sets off calls back into an
        // object being destroyed.
        loader_->setDelegate(nullptr);
        loader_->cancelLoading();
    }
}

QString TVKSoftwareManagementModel::logName() const {
    // The address in hexadecimal tells several models apart in the log.
    return QStringLiteral("<TVKSoftwareManagementViewControllerPlus: 0x%1>")
        .arg(reinterpret_cast<quintptr>(this), 0, 16);
}

// A change sends both signals, because the navigation values depend on the state too; setting the
// same state again sends none.
void TVKSoftwareManagementModel::setState(quint64 state) {
    if (state_ == state)
        return;
    state_ = state;
    emit stateChanged();
    emit navigationValuesChanged();
}

void TVKSoftwareManagementModel::setMessage(const QString &message, bool supportLinkShown) {
    // Unlike setState this does not compare: the text and the link flag are stored together,
    // before the one signal that announces both.
    message_ = message;
    supportLinkShown_ = supportLinkShown;
    emit messageChanged();
}

void TVKSoftwareManagementModel::setSelectionHasTicks(bool ticked) {
    if (selectionHasTicks_ == ticked)
        return;
    // The title of the Continue action follows the ticks, so it is announced here and not with the
    // navigation values.
    selectionHasTicks_ = ticked;
    emit continueActionTitleChanged();
}

void TVKSoftwareManagementModel::setInstallationPreparationInProgress(bool inProgress) {
    if (preparationInProgress_ == inProgress)
        return;
    preparationInProgress_ = inProgress;
    emit navigationValuesChanged();
}

void TVKSoftwareManagementModel::sendEvent(const QString &action, const QString &label) const {
    // Without a tracker the event is dropped silently, so callers need no check of their own.
    if (ITVKUsageTracker *tracker = context_.usageTracker())
        tracker->sendEvent(UsageCategory, action, label);
}

void TVKSoftwareManagementModel::dispatch() const {
    if (ITVKUsageTracker *tracker = context_.usageTracker())
        tracker->dispatch();
}

void TVKSoftwareManagementModel::prepareForLoading() {
    // Clears the ticks and the message of an earlier load and shows Loading, but starts nothing;
    // startLoadingInfo does that.
    setSelectionHasTicks(false);
    setMessage(QString(), false);
    setState(Loading);
}

void TVKSoftwareManagementModel::startLoadingInfo() {
    const QStringList schemes = TVKFallbackURLs::supportedFallbackSchemes();
    // Written before the loader is replaced: the schemes shown are those of the previous loader,
    // or (null) when there is none.
    Log::write(LogLevel::Debug,
               QStringLiteral("%1. Start loading components info {schemes=%2}")
                   .arg(logName(),
                        describeSchemes(loader_ ? std::optional<QStringList>(loader_->fallbackURLSchemes())
                                                : std::nullopt)));
    setMessage(QString(), false);
    setState(Loading);
    // An earlier load must not answer any more, so it is detached and cancelled before its
    // successor takes its place.
    if (loader_) {
        loader_->setDelegate(nullptr);
        loader_->cancelLoading();
    }
    // A maker given to the constructor takes precedence over the context's own listing. Either may
    // answer null.
    loader_ = makeLoader_ ? makeLoader_(modelName_, schemes, printer_)
                          : context_.makeComponentsListing(modelName_, schemes, std::nullopt, printer_);
    if (!loader_) {
        // No model name: nothing can be listed, which is a load failure.
        componentsInfoLoaderDidReportError(nullptr,
                                           Error::make(TVKSoftwareComponent::ErrorDomain, 12,
                                                       QStringLiteral("The device has no model name.")));
        return;
    }
    // Set before the start, so that an answer given during the start call itself is received too.
    loader_->setDelegate(this);
    loader_->startLoadingWithConfiguration(
        TVKSoftwareLoadingConfiguration::configurationForCurrentUserSettings(), true);
}

void TVKSoftwareManagementModel::cancelLoading() {
    if (!loader_)
        return;
    // The loader object is kept; dropLoader releases it as well. With the delegate gone this load
    // reports nothing more, and the state stays as it is until someone sets it.
    loader_->setDelegate(nullptr);
    loader_->cancelLoading();
}

void TVKSoftwareManagementModel::dropLoader() {
    cancelLoading();
    loader_.reset();
}

void TVKSoftwareManagementModel::viewWillBeRemoved() {
    if (manager_)
        manager_->cancelSetupDeviceSoftware();
}

void TVKSoftwareManagementModel::componentsInfoLoaderDidLoadComponents(
    TVKSoftwareComponentsInfoLoader *loader, const std::optional<QList<TVKSoftwareComponent>> &components) {
    // A late answer from a loader that has since been replaced or dropped must not overwrite the
    // result of the current one.
    if (!loader_ || loader != loader_.get())
        return;
    Log::write(LogLevel::Debug,
               QStringLiteral("%1. Did finish loading components info {supported schemes=%2}")
                   .arg(logName(), describeSchemes(loader_->supportedFallbackURLSchemes())));
    supportedFallbackURLSchemes_ = loader_->supportedFallbackURLSchemes();
    // The loader may be released from here on: nothing of it is used below.
    const std::shared_ptr<TVKDorskComponentsInfoLoader> finished = std::move(loader_);
    finished->setDelegate(nullptr);

    // No list at all is treated like an empty one and ends in a message.
    Grouping grouping = groupComponents(components.value_or(QList<TVKSoftwareComponent>()));
    extraTierComponents_ = grouping.extraTierComponents;
    const InstallInfoDecision decision =
        decideInstallInfo(grouping.installInfo, TVKSystemVersionHelper::shortSystemVersionString(),
                          traitsOfDevice(printer_.get()), grouping.mainList.isEmpty(), modelName_);
    if (!decision.logLine.isEmpty())
        Log::write(LogLevel::Debug, decision.logLine);
    // The main list is cleared in the grouping itself, because outcomeFor is asked about it below.
    // The extra-tier list becomes unset, so chainPlan finds no reminder candidates either.
    if (decision.dropsLists) {
        grouping.mainList.clear();
        extraTierComponents_.reset();
    }
    mainList_ = grouping.mainList;
    if (decision.switchesToScanTest) {
        if (manager_) {
            manager_->completeSetupDeviceSoftware();
            manager_->setQZSoftwareInstalled(false);
        }
        setState(NoSoftwareMessage);
        emit switchToScanTestRequested();
    }

    const Outcome outcome = outcomeFor(decision, grouping.mainList.isEmpty(), modelName_);
    if (outcome.showsSelection) {
        // The manager is told as the list is offered. chainPlan and needToPerformLocalSetup read
        // the installed flag back later, so it decides whether the local setup task is planned.
        if (manager_) {
            manager_->setQZSoftwareInstalled(true);
            manager_->addInstalledComponents(grouping.mainList);
        }
        setMessage(QString(), false);
        // The request goes out first, so the selection can be built before the state says that it
        // is shown.
        emit selectionRequested();
        setState(SelectionShown);
        return;
    }
    // Text before state, so that whoever reacts to the state change already reads the new message.
    setMessage(outcome.message, outcome.supportLinkShown);
    setState(outcome.state);
    if (outcome.state == NoSoftwareMessage && manager_)
        manager_->completeSetupDeviceSoftware();
    // Sent for the AirPrint message as well as for missing software: in both cases the recommended
    // software was not available for this system.
    sendEvent(NotAvailableAction,
              notAvailableLabel(modelName_, TVKSystemVersionHelper::systemVersionString()));
    dispatch();
    if (manager_) {
        manager_->completeSetupDeviceSoftware();
        manager_->setQZSoftwareInstalled(false);
    }
}

void TVKSoftwareManagementModel::componentsInfoLoaderDidReportError(TVKSoftwareComponentsInfoLoader *loader,
                                                                    const Error &error) {
    // A null loader is accepted, as startLoadingInfo passes it when no loader could be made. Any
    // other must be the current one.
    if (loader && (!loader_ || loader != loader_.get()))
        return;
    // Read while the loader is still held, since the usage label further down needs it. Without a
    // loader the address is empty and the label falls back to the model name.
    const QUrl serviceURL = loader_ ? loader_->currentServiceURL() : QUrl();
    if (loader_) {
        loader_->setDelegate(nullptr);
        loader_.reset();
    }
    setState(CannotLoad);
    // The state is set in either case, but a screen that is not visible gets no message, no
    // loadFailed signal and no usage event.
    if (!visible_)
        return;
    setMessage(cannotConnectToServerText(), false);
    emit loadFailed();
    sendEvent(LoadingErrorAction, loadingErrorLabel(serviceURL, modelName_, error));
    context_.trackNetworkSettingsForErrorEvent(LoadingErrorAction);
    dispatch();
}

// --- Continue ---

bool TVKSoftwareManagementModel::needToPerformLocalSetup() const {
    // The same condition as localSetupTask in planChain; the two must be changed together.
    return manager_ && manager_->isQZSoftwareInstalled() && manager_->isPrinterKytoCapable();
}

// Collects the current facts for planChain. A missing manager, device or extra-tier list simply
// makes the matching facts false, so planChain needs no null checks. The ticks are the caller's to
// supply, as the model keeps only whether there are any.
TVKSoftwareManagementModel::ChainPlan TVKSoftwareManagementModel::chainPlan(bool hasTickedComponents) const {
    ChainFacts facts;
    facts.hasManager = manager_ != nullptr;
    facts.softwareInstalled = manager_ && manager_->isQZSoftwareInstalled();
    facts.kytoCapable = manager_ && manager_->isPrinterKytoCapable();
    facts.printCapable = printer_ && printer_->isPrintCapable();
    facts.hasReminderCandidates = extraTierComponents_ && !extraTierComponents_->isEmpty();
    facts.hasTickedComponents = hasTickedComponents;
    return planChain(facts);
}

void TVKSoftwareManagementModel::startLocalTaskResolve() {
    if (!manager_)
        return;
    // The manager may have no task, and then nothing is started.
    if (const std::shared_ptr<TVKLocalSetupTask> task = manager_->localSetupTask())
        task->startResolveTask({}, {});
}

} // namespace pravon
