/*
 * Runs one installer per component through a chain of delegate callbacks. Preparation makes the
 * runner, checks the disk and starts the runner's script, then hands out a start block; that block
 * leads to startInstalling, which queues the installers and starts the first download. A finished
 * download takes the head off downloadQueue_ and starts the next; after the last one the packages
 * go to the runner, and the installers' reports move the state to Finished or Failed. state_
 * guards the start methods against calls out of turn, and packageRunner_ is empty when there is no
 * runner to talk to.
 */
#include "screens/software/model/TVKSoftwareInstallationModel.h"

#include "base/core/TVKNumberFormattingAdditions.h"
#include "base/logging/TVKLog.h"
#include "devicekit/url/VKUUID.h"
#include "software/downloads/TVKSoftwareDownloadCache.h"
#include "software/installation/TVKSoftwareInstallationError.h"
#include "software/installer/TVKInstallationPackageRunner.h"
#include "software/installer/TVKInstallationPackageRunnerDelegate.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <limits>

namespace pravon {

// The runner holds its delegates weakly and shared: this relay stands for the model there.
class TVKSoftwareInstallationModel::RunnerErrorRelay : public TVKInstallationPackageRunnerDelegate {
public:
    explicit RunnerErrorRelay(TVKSoftwareInstallationModel *model) : model_(model) {}
    void installationPackageRunnerDidReportError(TVKInstallationPackageRunner &,
                                                 const Error &error) override {
        // The pointer empties itself when the model is destroyed, so a report that comes later
        // ends here instead of reaching a dead object.
        if (model_)
            model_->installationPackageRunnerDidReportError(error);
    }
    bool takesInstallationErrors() const override { return true; }

private:
    QPointer<TVKSoftwareInstallationModel> model_;
};

namespace {

QString humanReadable(quint64 bytes) {
    return TVKNumberFormattingAdditions::com_qz_tarvik_humanReadableFileSizeStringValue(
        QVariant::fromValue<quint64>(bytes));
}

} // namespace

// Installation mode: the false passed on makes makeInstallerWithComponent build installers and
// sends the run on to the runner after the last download.
std::unique_ptr<TVKSoftwareInstallationModel>
TVKSoftwareInstallationModel::installationControllerForComponents(QList<TVKSoftwareComponentRef> components,
                                                                  QStringList fallbackURLSchemes,
                                                                  Dependencies dependencies) {
    return std::make_unique<TVKSoftwareInstallationModel>(
        std::move(components), std::move(fallbackURLSchemes), false, std::move(dependencies));
}

// Download-only mode: the true passed on makes the installers plain downloaders, and the run ends
// in Finished as soon as the last download is in.
std::unique_ptr<TVKSoftwareInstallationModel>
TVKSoftwareInstallationModel::downloadingControllerForComponents(QList<TVKSoftwareComponentRef> components,
                                                                 QStringList fallbackURLSchemes,
                                                                 Dependencies dependencies) {
    return std::make_unique<TVKSoftwareInstallationModel>(
        std::move(components), std::move(fallbackURLSchemes), true, std::move(dependencies));
}

TVKSoftwareInstallationModel::TVKSoftwareInstallationModel(QList<TVKSoftwareComponentRef> components,
                                                           QStringList fallbackURLSchemes,
                                                           bool shouldSkipInstallation,
                                                           Dependencies dependencies)
    : components_(std::move(components)), fallbackURLSchemes_(std::move(fallbackURLSchemes)),
      skipInstalation_(shouldSkipInstallation), dependencies_(std::move(dependencies)) {
    // This member owns the relay: since the runner's reference is weak, a relay made on the spot
    // and passed over would be gone before the first report.
    runnerErrorRelay_ = std::make_shared<RunnerErrorRelay>(this);
}

TVKSoftwareInstallationModel::~TVKSoftwareInstallationModel() {
    stopPackageRunner();
    // Installers are shared and may outlive the model; without this they would call a destroyed
    // delegate.
    for (const auto &installer : std::as_const(installers_))
        installer->setDelegate(nullptr);
    endInstallationActivity();
    // A completion still waiting is dropped uncalled.
    prepareForInstallationCompletion_ = nullptr;
}

const QList<std::shared_ptr<TVKSoftwareComponentInstaller>> &TVKSoftwareInstallationModel::installers() {
    // A flag, not a test for an empty list, marks the work as done: a list whose components are
    // all null yields no installers and would otherwise be walked again at each call. Null
    // components are skipped, so there can be fewer installers than components.
    if (!installersMade_) {
        installersMade_ = true;
        for (const TVKSoftwareComponentRef &component : components_)
            if (component)
                installers_.append(makeInstallerWithComponent(component));
    }
    return installers_;
}

std::shared_ptr<TVKSoftwareComponentInstaller>
TVKSoftwareInstallationModel::makeInstallerWithComponent(const TVKSoftwareComponentRef &component) {
    return skipInstalation_
               ? TVKSoftwareComponentInstaller::downloaderForComponent(component, dependencies_.installer)
               : TVKSoftwareComponentInstaller::installerForComponent(component, dependencies_.installer);
}

TVKInstallationPackageRunner *TVKSoftwareInstallationModel::packageRunner() const {
    // Also null when the runner was destroyed elsewhere, since the member is a QPointer.
    return packageRunner_.data();
}

// True when each installer is in exactly the Downloaded state: one that is already Installed makes
// it false. With no installers the answer is true; the start methods turn an empty list away
// beforehand.
bool TVKSoftwareInstallationModel::downloaded() {
    for (const auto &installer : installers())
        if (installer->state() != TVKSoftwareComponentInstaller::Downloaded)
            return false;
    return true;
}

bool TVKSoftwareInstallationModel::installed() {
    for (const auto &installer : installers())
        if (installer->state() != TVKSoftwareComponentInstaller::Installed)
            return false;
    return true;
}

void TVKSoftwareInstallationModel::setState(State state) {
    // An unchanged state sends no signal. The state and canCancel properties are both refreshed by
    // this one signal.
    if (state_ == state)
        return;
    state_ = state;
    emit stateChanged();
}

QString TVKSoftwareInstallationModel::softwareComponentInstallationsFolderPath() const {
    // Only puts the path together; nothing is created on disk here. startInstalling adds a folder
    // name of its own for the run.
    const QString base = dependencies_.installer.downloadCache ? dependencies_.installer.downloadCache->tempFolderPath()
                                                               : QDir::tempPath();
    return QDir(base).filePath(InstallationsFolderName);
}

// --- Space --------------------------------------------------------------------------------------

quint64
TVKSoftwareInstallationModel::numberOfBytesRequiredToInstallSoftwareComponents(const QList<quint64> &sizes,
                                                                               quint64 step) {
    // A need beyond the largest count saturates there: it fits on no disk.
    constexpr quint64 Saturated = std::numeric_limits<quint64>::max();
    auto add = [](quint64 a, quint64 b) {
        quint64 sum = 0;
        return __builtin_add_overflow(a, b, &sum) ? Saturated : sum;
    };
    auto times = [](quint64 a, quint64 b) {
        quint64 product = 0;
        return __builtin_mul_overflow(a, b, &product) ? Saturated : product;
    };
    // Walks the packages in order and keeps the highest need met on the way. In its turn a package
    // needs room for the footprints of the earlier ones, for itself and for its own footprint; its
    // own size is not carried on to the next turn. Sizes 2,000,000 and 4,000,000: the first needs
    // 0 + 2,000,000 + 5,500,000 = 7,500,000, the second 5,500,000 + 4,000,000 + 11,000,000 =
    // 20,500,000, which is the result before rounding.
    quint64 footprints = 0;
    quint64 result = 0;
    for (const quint64 size : sizes) {
        quint64 footprint = 0;
        // The footprint is about 2.75 times the size. Small sizes go through double and are
        // rounded up twice: 400 gives 1000, then 1100. Larger ones stay in integers: 2,000,000
        // gives a hundredfold of 200,000,000, and 5,000,000 + 500,000 = 5,500,000. When the
        // hundredfold does not fit the type, the footprint saturates too.
        if (size < 1000000)
            footprint = quint64(std::ceil(std::ceil(double(size) / 0.4) * 1.1));
        else if (const quint64 hundredfold = times(100, size); hundredfold != Saturated)
            footprint = hundredfold / 40 + hundredfold / 400;
        else
            footprint = Saturated;
        // The maximum matters because a large package early in the list can need more than those
        // after it: 10,000,000 then 2,000,000 peak at 37,500,000 in the first turn, against
        // 35,000,000 in the second.
        result = std::max(result, add(add(footprints, size), footprint));
        footprints = add(footprints, footprint);
    }
    // A step of 0 would divide by zero in the remainder. With a step of 100,000,000, a need of
    // 20,500,000 has 79,500,000 added and becomes 100,000,000; an empty list, whose need is 0,
    // gives one full step.
    if (step != 0 && result != Saturated)
        result = add(result, step - (result % step));
    return result;
}

quint64 TVKSoftwareInstallationModel::numberOfBytesRequiredToInstallSoftwareComponents(
    const QList<TVKSoftwareComponentRef> &components, quint64 step) {
    // Null components count for nothing. The order is kept, as the peak depends on it.
    QList<quint64> sizes;
    for (const TVKSoftwareComponentRef &component : components)
        if (component)
            sizes.append(component->size());
    return numberOfBytesRequiredToInstallSoftwareComponents(sizes, step);
}

bool TVKSoftwareInstallationModel::targetVolumeHasRequiredSpaceToInstallComponents(Error *error) {
    const QString folder =
        dependencies_.workingFolder.isEmpty() ? QDir::tempPath() : dependencies_.workingFolder;
    return targetVolumeHasRequiredSpaceToInstallComponents(components_, folder, error);
}

bool TVKSoftwareInstallationModel::targetVolumeHasRequiredSpaceToInstallComponents(
    const QList<TVKSoftwareComponentRef> &components, const QString &workingFolder, Error *error) {
    if (!dependencies_.freeSpace) {
        TVKLog(LogLevel::Debug, "[TVKSoftwareInstallationViewController] - No free-space probe: the space is not checked");
        return true;
    }
    const Result<quint64> probed = dependencies_.freeSpace->freeSpaceOrErrorAtPath(workingFolder);
    // A failing probe does not block the installation: the answer is true, as if there were room,
    // and the code goes to the log.
    if (!probed) {
        TVKLog(LogLevel::Warning,
               "[TVKSoftwareInstallationViewController] - Unable to retrieve free space for system disk. %@",
               QString::number(probed.error().code));
        return true;
    }
    const quint64 free = probed.value();
    const quint64 required = numberOfBytesRequiredToInstallSoftwareComponents(components, RequiredSpaceStep);
    TVKLog(LogLevel::Debug,
           "[TVKSoftwareInstallationViewController] - Checked required disk space. {required: %@, free: %@, "
           "path: %@}",
           humanReadable(required), humanReadable(free), workingFolder);
    // The comparison is strict: free space equal to the need is refused, and a saturated need is
    // refused whatever the probe reports.
    if (required < free)
        return true;
    // Written on refusal only; a caller that needs just the answer may pass null.
    if (error)
        *error = TVKSoftwareInstallationError::com_qz_tarvik_notEnoughRequiredSpaceErrorWithSize(
            required, free, QUrl::fromLocalFile(workingFolder));
    return false;
}

void TVKSoftwareInstallationModel::checkRequiredDiskSpaceWithCompletion(
    const std::function<void(const std::optional<Error> &)> &completion) {
    // The completion runs before this method returns. prepareForInstallationWithCompletion counts
    // on that: its lambda writes to a local variable by reference.
    Error error;
    const bool enough = targetVolumeHasRequiredSpaceToInstallComponents(&error);
    if (completion)
        completion(enough ? std::nullopt : std::optional<Error>(error));
}

// --- Preparation --------------------------------------------------------------------------------

void TVKSoftwareInstallationModel::prepareForInstallationWithCompletion(PreparationCompletion completion) {
    // Kept in a member so that cancelPreparingForInstallation can drop it. A completion still
    // waiting from an earlier call is replaced without being called.
    prepareForInstallationCompletion_ = std::move(completion);
    // A runner from an earlier preparation is released first, so the model holds one at a time.
    dropPackageRunner();
    packageRunner_ = dependencies_.makePackageRunner ? dependencies_.makePackageRunner(this) : nullptr;
    if (!packageRunner_) {
        // Failed also bars a later startInstalling, which begins from Idle only.
        setState(Failed);
        reportPreparingForInstallationCompletionWithError(
            Error::make(ErrorDomain, TVKInstallationPackageRunner::InstallerError,
                        QStringLiteral("The installer tool is not available")),
            nullptr);
        return;
    }
    std::optional<Error> spaceError;
    checkRequiredDiskSpaceWithCompletion([&](const std::optional<Error> &error) { spaceError = error; });
    if (spaceError) {
        // Too little space leaves the state as it was, unlike a missing runner: an Idle model can
        // be prepared anew and still start.
        reportPreparingForInstallationCompletionWithError(spaceError, nullptr);
        return;
    }
    // Whatever the runner reports outside a package (Pakrun's end while the downloads run, say)
    // reaches this model from now on.
    packageRunner_->setGenericErrorHandlingDelegate(runnerErrorRelay_);
    // The script's answer and the start block can both come after the model is gone, so they hold
    // a weak pointer and do nothing then.
    const QPointer<TVKSoftwareInstallationModel> self(this);
    packageRunner_->startInstallationScript([self](const std::optional<Error> &error) {
        if (!self)
            return;
        if (error) {
            self->dropPackageRunner();
            self->setState(Failed);
            self->reportPreparingForInstallationCompletionWithError(error, nullptr);
            return;
        }
        // Success leaves the state alone: the run begins when the receiver calls the start block,
        // not here.
        self->reportPreparingForInstallationCompletionWithError(std::nullopt, [self] {
            if (self)
                self->startInstalling();
        });
    });
}

void TVKSoftwareInstallationModel::reportPreparingForInstallationCompletionWithError(
    const std::optional<Error> &error, StartBlock start) {
    // Taken out of the member before the call, so a second report finds nothing to call and the
    // completion itself may start a new preparation. A moved-from std::function has no specified
    // content, hence the explicit null.
    PreparationCompletion completion = std::move(prepareForInstallationCompletion_);
    prepareForInstallationCompletion_ = nullptr;
    if (completion)
        completion(std::move(start), error);
}

void TVKSoftwareInstallationModel::cancelPreparingForInstallation() {
    // Stopping comes first, since dropPackageRunner clears the pointer that stopPackageRunner
    // needs. With the completion cleared, an answer that still arrives has nobody to call.
    stopPackageRunner();
    dropPackageRunner();
    prepareForInstallationCompletion_ = nullptr;
}

// --- The run ------------------------------------------------------------------------------------

void TVKSoftwareInstallationModel::startInstalling() {
    // Idle is the one state a run can begin from, so calling the start block again has no effect
    // while a run is on or after it has finished or failed.
    if (state_ != Idle || installers().isEmpty())
        return;
    if (!packageRunner_ || !packageRunner_->isRunning()) {
        // Pakrun went away between its start and this call: the run cannot begin, and the
        // screen must hear so rather than wait for ever.
        failRun(runnerFailure_.value_or(Error(ErrorDomain, TVKInstallationPackageRunner::InstallerError,
                                              {{TVKInstallationPackageRunner::InstallerErrorMessageKey,
                                                QStringLiteral("The installer tool ended unexpectedly")}})));
        return;
    }
    const auto uuid = VKUUID::uniqueUUID();
    // The run gets a folder named by a fresh UUID under the installations folder, which keeps its
    // packages apart from those of other runs; without a UUID the name is 0.
    downloadingURL_ =
        QUrl::fromLocalFile(QDir(softwareComponentInstallationsFolderPath())
                                .filePath(uuid ? uuid->stringRepresentation() : QStringLiteral("0")));
    TVKLog(LogLevel::Debug, "%@. Start installing {schemes=%@}",
           QStringLiteral("TVKSoftwareInstallationViewController"),
           fallbackURLSchemes_.join(QStringLiteral(", ")));
    for (const auto &installer : installers())
        installer->setDelegate(this);
    // A copy: taking entries off the queue leaves installers_ whole for the later checks and the
    // clean-up.
    downloadQueue_ = installers();
    packageRunner_->setGenericErrorHandlingDelegate(runnerErrorRelay_);
    setState(Busy);
    // Taken before the first download starts, so that download is already covered by the hold.
    beginInstallationActivity();
    setState(Downloading);
    startNextDownload(fallbackURLSchemes_);
}

void TVKSoftwareInstallationModel::startNextDownload(const QStringList &schemes) {
    if (downloadQueue_.isEmpty())
        return;
    // The entry stays at the head while it downloads; componentInstallerDidFinishDownloading takes
    // it off.
    const std::shared_ptr<TVKSoftwareComponentInstaller> next = downloadQueue_.first();
    next->setDelegate(this);
    next->startDownloadingWithFallbackURLSchemes(schemes, downloadingURL_);
}

void TVKSoftwareInstallationModel::startDownloadingToFolder(const QUrl &folder) {
    if (state_ != Idle || installers().isEmpty() || folder.isEmpty())
        return;
    downloadingURL_ = folder;
    TVKLog(LogLevel::Debug, "%@. Start downloading {schemes=%@}",
           QStringLiteral("TVKSoftwareInstallationViewController"),
           fallbackURLSchemes_.join(QStringLiteral(", ")));
    for (const auto &installer : installers())
        installer->setDelegate(this);
    downloadQueue_ = installers();
    // Nothing is installed in this mode, so a runner left over from a preparation is stopped and
    // released.
    stopPackageRunner();
    dropPackageRunner();
    setState(Busy);
    Error error;
    // Measured on the disk of the chosen folder, not on that of the working folder used by the
    // check before an installation.
    if (!targetVolumeHasRequiredSpaceToInstallComponents(components_, folder.toLocalFile(), &error)) {
        if (delegate_)
            delegate_->installationControllerDidFailToInstallWithError(*this, error);
        return;
    }
    setState(Downloading);
    startNextDownload(fallbackURLSchemes_);
}

void TVKSoftwareInstallationModel::componentInstallerDidFinishDownloading(
    TVKSoftwareComponentInstaller &installer) {
    TVKLog(LogLevel::Debug, "%@. Installer did finish downloading {URL=%@, supported schemes=%@}",
           QStringLiteral("TVKSoftwareInstallationViewController"),
           installer.softwareComponent().downloadURL().toString(),
           installer.supportedFallbackURLSchemes().join(QStringLiteral(", ")));
    // The installer that reports is the head of the queue, since one download runs at a time.
    if (!downloadQueue_.isEmpty())
        downloadQueue_.removeFirst();
    if (!downloadQueue_.isEmpty()) {
        // A scheme that failed for one package is not tried for the next.
        startNextDownload(installer.supportedFallbackURLSchemes());
        return;
    }
    if (skipInstalation_) {
        setState(Finished);
        if (delegate_)
            delegate_->installationControllerDidFinishInstallation(*this);
        return;
    }
    if (!downloaded() || !packageRunner_)
        return;
    // Busy before the hand-over: canCancel turns false, and cancelDownloading leaves the
    // installers alone from here on.
    setState(Busy);
    for (const auto &each : installers()) {
        each->markInstallationPending();
        if (!each->addTaskToPackageRunner(*packageRunner_)) {
            // Nothing below says why: the package is gone from where it was downloaded, or the
            // installer is in another state.
            const QString path = each->packagePath();
            TVKLog(LogLevel::Error,
                   "[TVKSoftwareInstallationViewController] - The installer tool was not given %@ {state=%@, "
                   "package=%@, %@}",
                   each->softwareComponent().packageIdentifier(), QString::number(each->state()), path,
                   QFileInfo::exists(path) ? QStringLiteral("present") : QStringLiteral("missing"));
            failRun(Error(ErrorDomain, PackageNotAcceptedError));
            return;
        }
    }
    // Started once, after the loop, so the runner has the complete list; a package refused in the
    // loop ends the run before the runner is told to install.
    packageRunner_->runInstallation();
}

void TVKSoftwareInstallationModel::componentInstallerDidFinishInstalling(TVKSoftwareComponentInstaller &) {
    // The hold lasts until the last package is in (or the run fails), not the first.
    if (!installed())
        return;
    endInstallationActivity();
    // The work is done, so the runner is released without being stopped, unlike on the failure
    // paths.
    if (packageRunner_)
        packageRunner_->removeAllDelegates();
    dropPackageRunner();
    setState(Finished);
    if (delegate_)
        delegate_->installationControllerDidFinishInstallation(*this);
}

// While the state is Downloading, cancelDownloading does most of the clean-up and sets Idle on the
// way, so Failed must be set after it. The stop and drop that follow matter in the other states;
// after a cancel the pointer is already empty and they return at once. The delegate is told last,
// when the state and the runner are settled.
void TVKSoftwareInstallationModel::componentInstallerDidFailToDownoadWithError(
    TVKSoftwareComponentInstaller &, const Error &error) {
    endInstallationActivity();
    cancelDownloading(true);
    stopPackageRunner();
    dropPackageRunner();
    abandonUnfinishedInstallers();
    setState(Failed);
    if (delegate_)
        delegate_->installationControllerDidFailToInstallWithError(*this, error);
}

void TVKSoftwareInstallationModel::componentInstallerDidFailToInstallWithError(
    TVKSoftwareComponentInstaller &, const Error &error) {
    failRun(error);
}

void TVKSoftwareInstallationModel::installationPackageRunnerDidReportError(const Error &error) {
    if (state_ == Idle) {
        // Before the run: kept for startInstalling, which reports it.
        runnerFailure_ = error;
        dropPackageRunner();
        return;
    }
    // A report after the end changes nothing, as the result is already settled.
    if (state_ == Finished || state_ == Failed)
        return;
    // Pakrun ended during the downloads: nothing more will be installed.
    for (const auto &installer : std::as_const(installers_)) {
        // Detached before cancelling, so that what a cancelled installer reports does not come
        // back as a second failure.
        installer->setDelegate(nullptr);
        installer->cancelDownloading(true);
    }
    downloadQueue_.clear();
    failRun(error);
}

// Common end of a failed run. startInstalling also comes here while still Idle, when the runner is
// gone before the run; hence the check names the two end states instead of asking for a running
// one.
void TVKSoftwareInstallationModel::failRun(const Error &error) {
    // The first failure ends the run; the packages that fail with it are not reported again.
    if (state_ == Failed || state_ == Finished)
        return;
    endInstallationActivity();
    stopPackageRunner();
    dropPackageRunner();
    abandonUnfinishedInstallers();
    setState(Failed);
    if (delegate_)
        delegate_->installationControllerDidFailToInstallWithError(*this, error);
}

void TVKSoftwareInstallationModel::abandonUnfinishedInstallers() {
    // The packages the run never reached (waiting, or not even downloaded) were not installed:
    // their rows say so rather than wait behind the alert.
    for (const auto &installer : std::as_const(installers_)) {
        installer->setDelegate(nullptr);
        installer->abandonInstallation();
    }
    downloadQueue_.clear();
}

void TVKSoftwareInstallationModel::cancelDownloading(bool withError) {
    endInstallationActivity();
    // In any other state the downloads are left alone, and only the hold has ended. Going back to
    // Idle does not keep the runner: it is released below, so a new installation needs a new
    // preparation.
    if (state_ != Downloading)
        return;
    for (const auto &installer : std::as_const(installers_)) {
        installer->setDelegate(nullptr);
        installer->cancelDownloading(withError);
    }
    downloadQueue_.clear();
    setState(Idle);
    stopPackageRunner();
    dropPackageRunner();
}

void TVKSoftwareInstallationModel::applicationWillTerminate() {
    endInstallationActivity();
    cancelDownloading(false);
}

void TVKSoftwareInstallationModel::stopPackageRunner() {
    // Silences the runner but keeps it; dropPackageRunner releases it. Both return at once with no
    // runner, so the end paths can call them without asking.
    if (!packageRunner_)
        return;
    packageRunner_->stop();
    packageRunner_->removeAllDelegates();
}

void TVKSoftwareInstallationModel::dropPackageRunner() {
    if (!packageRunner_)
        return;
    packageRunner_->removeAllDelegates();
    // The runner may be the caller right now: it goes once its report has returned.
    packageRunner_->deleteLater();
    // Cleared at once, ahead of the deferred deletion, so later checks of the pointer already see
    // no runner.
    packageRunner_ = nullptr;
}

// --- Idle sleep ---------------------------------------------------------------------------------

void TVKSoftwareInstallationModel::beginInstallationActivity() {
    // A hold already taken is kept rather than doubled.
    if (installationActivity_ || !dependencies_.inhibitor)
        return;
    TVKLog(LogLevel::Debug, "Software installation -- begin activity");
    installationActivity_ = dependencies_.inhibitor->begin(
        dependencies_.bundleIdentifier,
        QStringLiteral("%1 - InstallationActivity").arg(dependencies_.bundleIdentifier));
}

void TVKSoftwareInstallationModel::endInstallationActivity() {
    // The end paths overlap and can come here more than once; after the first time nothing is left
    // to release.
    if (!installationActivity_)
        return;
    TVKLog(LogLevel::Debug, "Software installation -- end activity");
    installationActivity_.reset();
}

} // namespace pravon
