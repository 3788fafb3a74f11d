// The logic of the download-and-install screen: prepares the installation of the ticked
// components while the software management screen is still on top (space check and Pakrun's
// start), starts it once the screen shows, keeps the user from leaving or quitting while
// packages are installed, sends the usage events of the result, and answers the alert texts of a
// failure.
//
// States: 0 shown and not started, 1 installation in progress, 2 finished (success or failure).
// The screen hears of the end through finished() and failed(error). Every failure the screens
// tell the user (the preparation's and the run's) is logged at Error with the step it ended
// (preparing, downloading, installing), the error's domain, code and description, and the package
// tool's reason when it gave one.
//
// Main thread only. Owns its installation model; the device and the web-setup manager are
// shared.
#pragma once

#include "platform/foundation/Error.h"
#include "screens/software/model/TVKSoftwareInstallationModel.h"

#include <QDateTime>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class ITVKPrinter;
class ITVKUsageTracker;
class TVKModelContext;
class TVKNimboSetupManager;

class TVKDownloadAndInstallSoftwareModel : public QObject,
                                           public TVKSoftwareInstallationViewControllerDelegate {
    Q_OBJECT
    Q_PROPERTY(bool installationInProgress READ isInstallationInProgress NOTIFY installationInProgressChanged)
public:
    enum State { Shown = 0, InProgress = 1, Ended = 2 };

    struct AlertTexts {
        QString message;
        QString informativeText;
    };
    // The alert of a failure, by the error's code (the domain is not compared).
    static AlertTexts alertTextsForError(const Error &error);
    // Whether the downloaded packages go after the alert of this error (all but authorization).
    static bool deletesDownloadsAfterError(const Error &error) { return error.code != 2; }

    TVKDownloadAndInstallSoftwareModel(const TVKModelContext &context, std::shared_ptr<ITVKPrinter> printer,
                                       std::shared_ptr<TVKNimboSetupManager> setupManager,
                                       QList<TVKSoftwareComponentRef> selectedComponents);
    ~TVKDownloadAndInstallSoftwareModel() override;

    const std::shared_ptr<ITVKPrinter> &printer() const { return printer_; }
    QString modelName() const { return modelName_; }
    const std::shared_ptr<TVKNimboSetupManager> &NimboSetupManager() const { return setupManager_; }
    const QList<TVKSoftwareComponentRef> &selectedComponents() const { return selectedComponents_; }
    QStringList supportedFallbackURLSchemes() const { return supportedFallbackURLSchemes_; }
    void setSupportedFallbackURLSchemes(const QStringList &schemes) {
        supportedFallbackURLSchemes_ = schemes;
    }

    TVKSoftwareInstallationModel *installationController() const { return installationController_.get(); }
    State state() const { return state_; }
    bool isInstallationInProgress() const { return state_ == InProgress; }
    bool canGoBack() const;
    // Continue waits for the run: while it is in progress, and while a prepared run has yet to start
    // (the screen is on its way in), since leaving then would skip the installation.
    bool canContinue() const { return !isInstallationInProgress() && !hasStartBlock(); }
    bool canTerminate() const { return canGoBack(); }
    QString localizedTerminationDenialDescription() const;
    QString screenTitle() const;
    QString screenDescription() const;
    bool hasStartBlock() const { return bool(startInstallationBlock_); }

    // The step of the run a failure ends: "preparing", "downloading" or "installing".
    QString installationStep() const { return installationStep_; }

    // The preparation, before the screen is pushed; the completion gets the error or nothing.
    void performInitialInstallationActivityWithCompletion(
        std::function<void(const std::optional<Error> &)> completion);
    void cancelInitialInstallationActivity();

    // The screen shows: state 0. It has appeared: the run starts (once).
    void screenWillAppear();
    void screenDidAppear();
    // The screen goes: a running download stops; the model no longer listens.
    void screenWillDisappear();
    // Drops the installation model (after a failure's alert).
    void dropInstallationController();
    // The program quits.
    void applicationWillTerminate();

    // TVKSoftwareInstallationViewControllerDelegate
    void installationControllerDidFinishInstallation(TVKSoftwareInstallationModel &controller) override;
    void installationControllerDidFailToInstallWithError(TVKSoftwareInstallationModel &controller,
                                                         const Error &error) override;

signals:
    void installationInProgressChanged();
    void finished();
    void failed(const pravon::Error &error);

private:
    void setState(State state);
    ITVKUsageTracker *usageTracker() const;
    // Follows the installation model's state into installationStep_.
    void installationStateChanged();
    void logFailure(const Error &error) const;

    const TVKModelContext &context_;
    std::shared_ptr<ITVKPrinter> printer_;
    std::shared_ptr<TVKNimboSetupManager> setupManager_;
    QString modelName_;
    QList<TVKSoftwareComponentRef> selectedComponents_;
    QStringList supportedFallbackURLSchemes_;
    std::unique_ptr<TVKSoftwareInstallationModel> installationController_;
    State state_ = Shown;
    std::optional<QDateTime> installationStartDate_;
    TVKSoftwareInstallationModel::StartBlock startInstallationBlock_;
    std::function<void(const std::optional<Error> &)> initialInstallationActivityCompletion_;
    QString installationStep_ = QStringLiteral("preparing");
};

} // namespace pravon
