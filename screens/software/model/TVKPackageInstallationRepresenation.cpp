/*
 * Turns the state and figures of one package's installer into what its progress row shows. The
 * installer's signals reach the slots here, which update visualState_ and the stall flag and then
 * emit change signals without values; a view answers by calling values(), which computes
 * everything afresh through valuesFor(). valuesFor() uses only its arguments, so each row state
 * can be worked out without an installer. A single-shot timer watches the installing state and
 * sets the flag when no progress has come for installationStallTimeout_.
 */
#include "screens/software/model/TVKPackageInstallationRepresenation.h"

#include "base/core/TVKLocalized.h"
#include "base/core/TVKNumberFormattingAdditions.h"

#include <QTimer>
#include <algorithm>

namespace pravon {

using State = TVKSoftwareComponentInstaller::State;

// The installer must not be null: it is connected here and read by values() without a test.
TVKPackageInstallationRepresenation::TVKPackageInstallationRepresenation(
    std::shared_ptr<TVKSoftwareComponentInstaller> installer, QObject *parent)
    : QObject(parent), installer_(std::move(installer)) {
    TVKSoftwareComponentInstaller *source = installer_.get();
    connect(source, &TVKSoftwareComponentInstaller::stateChanged, this,
            &TVKPackageInstallationRepresenation::installerStateDidChange);
    // The byte counts feed both the bar and the "Downloading..." text, so a change of either count
    // announces both.
    auto figures = [this] {
        emit progressChanged();
        emit statusTitleChanged();
    };
    connect(source, &TVKSoftwareComponentInstaller::bytesDownloadedChanged, this, figures);
    connect(source, &TVKSoftwareComponentInstaller::totalBytesChanged, this, figures);
    connect(source, &TVKSoftwareComponentInstaller::installationProgressChanged, this,
            &TVKPackageInstallationRepresenation::installationProgressDidChange);
}

// The installer is shared and may outlive this object. QObject's own destructor would cut the
// connections only after the members here are gone, so they are cut first.
TVKPackageInstallationRepresenation::~TVKPackageInstallationRepresenation() {
    disconnect(installer_.get(), nullptr, this, nullptr);
}

void TVKPackageInstallationRepresenation::installerStateDidChange() {
    // Copied before anything else: updateFeedbackTimer() decides by it, and slots of the signals
    // below read it through values().
    visualState_ = installer_->state();
    detectedInstallationDelay_ = false;
    updateFeedbackTimer();
    emit visualStateChanged();
    emit progressChanged();
    emit statusTitleChanged();
}

// Progress proves the installation is moving, so the stall notice goes and the wait begins again
// from zero.
void TVKPackageInstallationRepresenation::installationProgressDidChange() {
    detectedInstallationDelay_ = false;
    updateFeedbackTimer();
    emit progressChanged();
    emit statusTitleChanged();
}

// Keeps a timer only while installing; in any other state it is deleted, so it cannot report a
// stall later.
void TVKPackageInstallationRepresenation::updateFeedbackTimer() {
    if (visualState_ != State::Installing) {
        delete feedbackTimer_;
        feedbackTimer_ = nullptr;
        return;
    }
    if (!feedbackTimer_) {
        feedbackTimer_ = new QTimer(this);
        feedbackTimer_->setSingleShot(true);
        connect(feedbackTimer_, &QTimer::timeout, this,
                &TVKPackageInstallationRepresenation::feedbackTimerDidFire);
    }
    // Starting a running timer restarts it, so it fires only after a full interval without news.
    feedbackTimer_->start(installationStallTimeout_);
}

// The flag stays set until the next progress report or state change. Only the title depends on it,
// so only that is announced.
void TVKPackageInstallationRepresenation::feedbackTimerDidFire() {
    detectedInstallationDelay_ = true;
    emit statusTitleChanged();
}

TVKPackageInstallationValues TVKPackageInstallationRepresenation::values() const {
    return TVKPackageInstallationValues::valuesFor(
        visualState_, installer_->bytesDownloaded(), installer_->totalBytes(),
        installer_->installationProgress(), installer_->isInstalationRequired(), detectedInstallationDelay_);
}

TVKPackageInstallationValues
TVKPackageInstallationValues::valuesFor(unsigned visualState, quint64 bytesDownloaded, quint64 totalBytes,
                                        double installationProgress, bool installationRequired,
                                        bool detectedInstallationDelay) {
    TVKPackageInstallationValues v;
    // An unknown total gives 0 instead of a division by zero. 50 of 200 bytes give 0.25, and 250
    // of 200 are held at 1.
    v.downloadProgress = totalBytes == 0 ? 0 : std::min(1.0, double(bytesDownloaded) / double(totalBytes));
    switch (visualState) {
    case State::Idle:
    case State::Connecting:
    case State::Downloading:
        v.progress = v.downloadProgress;
        break;
    // A finished download fills the bar even when the total was never known and downloadProgress
    // is 0.
    case State::Downloaded:
        v.progress = 1;
        break;
    // From waiting onwards the bar shows the installation's own progress, so it can drop back from
    // the full bar of the download.
    default:
        v.progress = installationProgress;
        break;
    }
    switch (visualState) {
    case State::Idle:
    case State::Connecting:
    case State::Downloading:
    case State::WaitingForInstallation:
    case State::Installing:
        v.progressVisible = true;
        break;
    // The bar stays for a package that is still to be installed; for a download-only one the work
    // is over and it goes.
    case State::Downloaded:
        v.progressVisible = installationRequired;
        break;
    default:
        v.progressVisible = false;
        break;
    }
    // Without a total there is no share to show, so the bar runs without a value until totalBytes
    // is known.
    v.progressIndeterminate =
        visualState == State::Connecting || (visualState == State::Downloading && totalBytes == 0);
    v.statusLabelPosition = visualState == State::Downloaded ? 0 : -20;
    // A download-only package succeeds at Downloaded; one that must be installed succeeds only at
    // Installed, so its finished download does not count yet.
    v.installedSuccessfully =
        installationRequired ? visualState == State::Installed : visualState == State::Downloaded;
    switch (visualState) {
    case State::Connecting:
        v.statusTitle = localized(QStringLiteral("Connecting..."));
        break;
    case State::Downloading:
        v.statusTitle =
            localized(QStringLiteral("Downloading... %@"),
                      TVKNumberFormattingAdditions::com_qz_tarvik_humanReadableFileSizeStringValue(
                          QVariant::fromValue<quint64>(bytesDownloaded)));
        break;
    case State::Downloaded:
        v.statusTitle = localized(QStringLiteral("Downloaded"));
        break;
    case State::WaitingForInstallation:
        v.statusTitle = localized(QStringLiteral("Waiting..."));
        break;
    case State::Installing:
        // The stall notice takes the place of the percentage until progress comes again.
        if (detectedInstallationDelay) {
            v.statusTitle = localized(QStringLiteral("System activity in progress, please wait\u2026."));
            break;
        }
        // The translation's placeholders are filled here, never handed to a printf.
        v.statusTitle =
            localized(QStringLiteral("Installing... %.1f%%"))
                .replace(QStringLiteral("%.1f"), QString::number(installationProgress * 100.0, 'f', 1))
                .replace(QStringLiteral("%%"), QStringLiteral("%"));
        break;
    case State::Failed:
        // A package the run did not install (refused, or never reached after another's failure)
        // says so; a download-only row leaves it to the alert.
        v.statusTitle = installationRequired ? localized(QStringLiteral("Not Installed")) : localized(QString());
        break;
    // Idle and Installed end here, with no title of their own.
    default:
        v.statusTitle = localized(QString());
        break;
    }
    return v;
}

} // namespace pravon
