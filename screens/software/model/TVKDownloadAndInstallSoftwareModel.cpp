/*
 * Drives one installation run from its preparation to its reported end.
 * performInitialInstallationActivityWithCompletion() builds the installation model and keeps the
 * start block it delivers; screenDidAppear() makes this object the delegate and runs that block
 * once. Control then comes back two ways: stateChanged moves installationStep_, which logFailure()
 * prints, and the delegate calls end the run with state 2, the usage event and finished() or
 * failed(). installationController_ is null before the preparation and after
 * dropInstallationController(), so the screen and quit handlers test it first.
 */
#include "screens/software/model/TVKDownloadAndInstallSoftwareModel.h"

#include "analytics/usage/ITVKUsageTracker.h"
#include "base/core/TVKLocalized.h"
#include "base/logging/TVKLog.h"
#include "discovery/printer/ITVKPrinter.h"
#include "screens/context/TVKModelContext.h"

#include <QPointer>

namespace pravon {

namespace {

// The package tool's reason as the alert shows it: its opening lines, where dpkg names the cause.
// A maintainer script may print without end; an alert taller than the screen shows nothing.
constexpr qsizetype MaxReasonLines = 20;
// Counted in QString's UTF-16 units, so a character outside the basic plane takes two of them.
constexpr qsizetype MaxReasonCharacters = 1500;

// Cuts by lines first, then by length, and marks a cut with an ellipsis on its own line. A text
// within both limits comes back unchanged. The callers pass trimmed text, so a newline at the very
// end does not count as one more line.
QString shownReason(const QString &reason) {
    QString shown = reason;
    qsizetype cut = -1;
    qsizetype at = -1;
    for (qsizetype line = 0; line < MaxReasonLines; ++line) {
        at = shown.indexOf(QLatin1Char('\n'), at + 1);
        if (at < 0)
            break;
    }
    // Only a 20th newline leaves `at` set: 20 lines hold 19 newlines and stay whole, while 21
    // lines are cut at the end of the 20th.
    if (at >= 0)
        cut = at;
    // Covers both a text with too few lines to cut and one whose first 20 lines are too long.
    // Three lines of 1000 characters each give no line cut but are cut at 1500; 20 lines ending at
    // 900 keep the cut at 900.
    if (cut < 0 || cut > MaxReasonCharacters)
        cut = shown.size() > MaxReasonCharacters ? MaxReasonCharacters : -1;
    if (cut < 0)
        return shown;
    // Never half a character.
    if (cut > 0 && shown.at(cut - 1).isHighSurrogate())
        --cut;
    shown.truncate(cut);
    return shown.trimmed() + QStringLiteral("\n\u2026");
}

} // namespace

// The codes are matched by number alone. Code 2 is also the one deletesDownloadsAfterError()
// compares with, so the two must change together.
TVKDownloadAndInstallSoftwareModel::AlertTexts
TVKDownloadAndInstallSoftwareModel::alertTextsForError(const Error &error) {
    const QString cannotInstall = localized(QStringLiteral("Cannot install software."));
    switch (error.code) {
    case 2:
        return {localized(QStringLiteral("Software installation requires authorization.")),
                localized(QStringLiteral(
                    "Your login credentials are required to grant Pravon permission to install "
                    "software on this computer. Click OK and then try again."))};
    case 6:
    case 9:
    case 12:
        return {cannotInstall,
                localized(TVKTextKey{QStringLiteral("TVKSentencesJoinFormat"), QStringLiteral("%@ %@")},
                          localized(QStringLiteral("Cannot download the software.")),
                          localized(QStringLiteral("Check your network connection, and then try again.")))};
    case 10:
        return {cannotInstall,
                localized(QStringLiteral(
                    "There is not enough free space on this computer to download the selected "
                    "software. Please make more space available by deleting files and try again."))};
    // The only case that shows the error's own description as the explanation.
    case 11:
        return {cannotInstall, error.localizedDescription()};
    default: {
        // The package tool's own reason (dpkg's, or Pakrun's) says what to mend; without one,
        // trying again is all there is to say.
        const QString reason =
            error.userInfo.value(QStringLiteral("InstallerErrorMessage")).toString().trimmed();
        if (!reason.isEmpty())
            return {cannotInstall,
                    localized(
                        TVKTextKey{QStringLiteral("TVKInstallerFailureFormat"), QStringLiteral("%@\n\n%@")},
                        localized(QStringLiteral("The software cannot be installed.")), shownReason(reason))};
        return {cannotInstall,
                localized(QStringLiteral("The software cannot be installed. Try again later."))};
    }
    }
}

// modelName_ is read from printer_, not from the parameter, which has been moved from by then;
// this relies on printer_ being declared before modelName_. A null printer gives an empty name.
// The context is kept by reference and must outlive this object.
TVKDownloadAndInstallSoftwareModel::TVKDownloadAndInstallSoftwareModel(
    const TVKModelContext &context, std::shared_ptr<ITVKPrinter> printer,
    std::shared_ptr<TVKNimboSetupManager> setupManager, QList<TVKSoftwareComponentRef> selectedComponents)
    : context_(context), printer_(std::move(printer)), setupManager_(std::move(setupManager)),
      modelName_(printer_ ? printer_->modelName() : QString()),
      selectedComponents_(std::move(selectedComponents)) {
    // A quit ends the installation's activity and its downloads.
    context_.whenQuitting(this, [this] { applicationWillTerminate(); });
}

// The installation model is a member and is destroyed after this body, so the delegate is cleared
// while this object can still be called.
TVKDownloadAndInstallSoftwareModel::~TVKDownloadAndInstallSoftwareModel() {
    if (installationController_)
        installationController_->setDelegate(nullptr);
}

ITVKUsageTracker *TVKDownloadAndInstallSoftwareModel::usageTracker() const {
    return context_.usageTracker();
}

void TVKDownloadAndInstallSoftwareModel::setState(State state) {
    if (state_ == state)
        return;
    state_ = state;
    emit installationInProgressChanged();
}

// During a run, leaving is allowed only as long as the installation model can still cancel. The
// answer can therefore change while state_ stays the same. canTerminate() gives the same answer
// for quitting.
bool TVKDownloadAndInstallSoftwareModel::canGoBack() const {
    return !isInstallationInProgress() || (installationController_ && installationController_->canCancel());
}

QString TVKDownloadAndInstallSoftwareModel::localizedTerminationDenialDescription() const {
    return localized(QStringLiteral(
        "You cannot quit the application during installation. Wait until the installation is completed."));
}

QString TVKDownloadAndInstallSoftwareModel::screenTitle() const {
    return localized(QStringLiteral("Install"));
}

QString TVKDownloadAndInstallSoftwareModel::screenDescription() const {
    return localized(QStringLiteral("Download and install the recommended software for your QZ product."));
}

// The fallback URL schemes are handed over here, and their setter does not touch an existing
// installation model, so they must be set before this call.
void TVKDownloadAndInstallSoftwareModel::performInitialInstallationActivityWithCompletion(
    std::function<void(const std::optional<Error> &)> completion) {
    initialInstallationActivityCompletion_ = std::move(completion);
    // The installation uses the system through the context.
    TVKSoftwareInstallationDependencies dependencies;
    dependencies.makePackageRunner = [this](QObject *parent) { return context_.makePackageRunner(parent); };
    dependencies.installer.usageTracker = context_.usageTracker();
    dependencies.installer.downloadCache = context_.downloadCache();
    dependencies.installer.packageSignature = context_.packageSignatureRequirement();
    dependencies.inhibitor = context_.idleSleepInhibitor();
    dependencies.freeSpace = context_.freeSpaceProbe();
    installationController_ = TVKSoftwareInstallationModel::installationControllerForComponents(
        selectedComponents_, supportedFallbackURLSchemes_, std::move(dependencies));
    // Signal to signal: canGoBack() depends on the installation model's state too, so listeners
    // must ask again even when state_ has not changed.
    connect(installationController_.get(), &TVKSoftwareInstallationModel::stateChanged, this,
            &TVKDownloadAndInstallSoftwareModel::installationInProgressChanged);
    connect(installationController_.get(), &TVKSoftwareInstallationModel::stateChanged, this,
            &TVKDownloadAndInstallSoftwareModel::installationStateChanged);
    // Set before the preparation starts, so that a failure reported at once is logged under the
    // right step.
    installationStep_ = QStringLiteral("preparing");
    // The completion may arrive after this object is gone; the QPointer is null then and the
    // result is dropped.
    const QPointer<TVKDownloadAndInstallSoftwareModel> self(this);
    installationController_->prepareForInstallationWithCompletion(
        [self](TVKSoftwareInstallationModel::StartBlock start, const std::optional<Error> &error) {
            if (!self)
                return;
            // The software management screen tells this one.
            if (error)
                self->logFailure(*error);
            // Stored before the completion runs, so its receiver already sees hasStartBlock()
            // answer for this preparation.
            self->startInstallationBlock_ = std::move(start);
            if (self->initialInstallationActivityCompletion_)
                self->initialInstallationActivityCompletion_(error);
        });
}

// The cancel comes first: should it report back at once, a start block delivered by that report is
// still cleared below. A report that comes later finds no completion to call.
void TVKDownloadAndInstallSoftwareModel::cancelInitialInstallationActivity() {
    if (installationController_)
        installationController_->cancelPreparingForInstallation();
    initialInstallationActivityCompletion_ = nullptr;
    startInstallationBlock_ = nullptr;
}

void TVKDownloadAndInstallSoftwareModel::screenWillAppear() {
    setState(Shown);
}

void TVKDownloadAndInstallSoftwareModel::screenDidAppear() {
    // The delegate is set before the run starts, so a run that ends at once is still heard. It is
    // also set when no start block is waiting.
    if (installationController_)
        installationController_->setDelegate(this);
    if (!startInstallationBlock_)
        return;
    // Moved to a local and then nulled, because a moved-from std::function has no specified
    // content. hasStartBlock() must be false before the run starts, and a second appearance must
    // not start it again.
    const TVKSoftwareInstallationModel::StartBlock start = std::move(startInstallationBlock_);
    startInstallationBlock_ = nullptr;
    // The state goes first: a run that fails at once ends in state 2, not 1.
    setState(InProgress);
    // Taken before start(), since the finish handler may run inside that call and measures from
    // this time.
    installationStartDate_ = QDateTime::currentDateTimeUtc();
    start();
}

void TVKDownloadAndInstallSoftwareModel::screenWillDisappear() {
    if (!installationController_)
        return;
    // Cleared before the cancel, so that the end of a cancelled download is not reported as
    // finished() or failed(). state_ therefore does not move to Ended here; the next
    // screenWillAppear() sets it back to Shown.
    installationController_->setDelegate(nullptr);
    installationController_->cancelDownloading(false);
}

// release() empties the pointer at once, so the other methods see no installation model, while the
// object itself lives until the event loop deletes it. That lets a slot of failed() call this
// while the installation model is still further up the call stack. The disconnect stops its
// signals in between.
void TVKDownloadAndInstallSoftwareModel::dropInstallationController() {
    if (!installationController_)
        return;
    installationController_->setDelegate(nullptr);
    disconnect(installationController_.get(), nullptr, this, nullptr);
    installationController_.release()->deleteLater();
}

void TVKDownloadAndInstallSoftwareModel::applicationWillTerminate() {
    if (installationController_)
        installationController_->applicationWillTerminate();
}

void TVKDownloadAndInstallSoftwareModel::installationControllerDidFinishInstallation(
    TVKSoftwareInstallationModel &) {
    setState(Ended);
    // Copied and cleared, so that the time of one run is not counted for the next. Without a start
    // time the event reports 0 seconds.
    const std::optional<QDateTime> start = installationStartDate_;
    installationStartDate_.reset();
    ITVKUsageTracker *tracker = usageTracker();
    if (tracker && tracker->isAppDataCollectionEnabled()) {
        const qint64 seconds = start ? start->secsTo(QDateTime::currentDateTimeUtc()) : 0;
        QStringList entries;
        for (const TVKSoftwareComponentRef &component : selectedComponents_)
            entries << QStringLiteral("%1 v%2").arg(component->packageIdentifier(), component->version());
        // Two components give, for example, "Model: M1; Components: a v1.0, b v2.3". The
        // two-argument arg() fills both places in one pass, so a percent sign in a name is not
        // taken for a placeholder.
        const QString label =
            QStringLiteral("Model: %1; Components: %2").arg(modelName_, entries.join(QStringLiteral(", ")));
        tracker->sendEvent(QStringLiteral("SoftwareInstallation"), QStringLiteral("InstallationDidComplete"),
                           label, std::int64_t(seconds));
        tracker->dispatch();
    }
    // Emitted last, when the state is Ended and the usage event has been handed over.
    emit finished();
}

// A usual run goes Idle (preparing), Busy (still preparing), Downloading (downloading), Busy
// (installing). If it then fails, the step stays "installing" for logFailure().
void TVKDownloadAndInstallSoftwareModel::installationStateChanged() {
    if (!installationController_)
        return;
    // The step a failure ends is the one before the failed state.
    switch (installationController_->state()) {
    case TVKSoftwareInstallationModel::Idle:
        installationStep_ = QStringLiteral("preparing");
        break;
    case TVKSoftwareInstallationModel::Downloading:
        installationStep_ = QStringLiteral("downloading");
        break;
    case TVKSoftwareInstallationModel::Busy:
        // Busy before the first download is only the run's start.
        if (installationStep_ == QLatin1String("downloading"))
            installationStep_ = QStringLiteral("installing");
        break;
    case TVKSoftwareInstallationModel::Finished:
    case TVKSoftwareInstallationModel::Failed:
        break;
    }
}

// The reason is cut as in the alert, so a script that prints without end does not fill the log
// either.
void TVKDownloadAndInstallSoftwareModel::logFailure(const Error &error) const {
    QString line = error.toString();
    const QString reason = error.userInfo.value(QStringLiteral("InstallerErrorMessage")).toString().trimmed();
    if (!reason.isEmpty())
        line += QStringLiteral(" {installer: %1}").arg(shownReason(reason));
    TVKLog(LogLevel::Error, "[TVKDownloadAndInstallSoftwareViewController] - Installation failed while %@: %@",
           installationStep_, line);
}

// Logs first, while installationStep_ still names the step that failed. Members are used after
// failed() is emitted, so a slot may drop the installation model but must not delete this object
// directly.
void TVKDownloadAndInstallSoftwareModel::installationControllerDidFailToInstallWithError(
    TVKSoftwareInstallationModel &, const Error &error) {
    logFailure(error);
    setState(Ended);
    emit failed(error);
    if (ITVKUsageTracker *tracker = usageTracker()) {
        tracker->sendEvent(QStringLiteral("SoftwareInstallation"), QStringLiteral("InstallationError"),
                           modelName_);
        tracker->dispatch();
    }
    installationStartDate_.reset();
}

} // namespace pravon
