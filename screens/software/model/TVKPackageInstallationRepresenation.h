// The row model of one component in the installation list: turns its installer's state and
// figures into what the row shows (progress, whether the bar shows or spins, the status line,
// the status line's offset, the finished mark). A package to be installed that ended failed
// (refused, or left when the run ended at another's failure) reads "Not Installed", the status
// text of the software list. An installation that reports no progress for
// installationStallTimeout() (30 s) turns the status into "System activity in progress, please
// wait…." until the next progress report.
//
// The values are Qt properties; visualStateChanged, progressChanged and statusTitleChanged say
// when the values that depend on them may have changed. Main thread only; holds its installer.
#pragma once

#include "software/installation/TVKSoftwareComponentInstaller.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>

class QTimer;

namespace pravon {

// The values of a row for one set of installer figures (visualState: the installer's state).
struct TVKPackageInstallationValues {
    double downloadProgress = 0;
    double progress = 0;
    bool progressVisible = false;
    bool progressIndeterminate = false;
    QString statusTitle;
    double statusLabelPosition = 0;
    bool installedSuccessfully = false;

    static TVKPackageInstallationValues valuesFor(unsigned visualState, quint64 bytesDownloaded,
                                                  quint64 totalBytes, double installationProgress,
                                                  bool installationRequired, bool detectedInstallationDelay);
};

class TVKPackageInstallationRepresenation : public QObject {
    Q_OBJECT
    Q_PROPERTY(unsigned visualState READ visualState NOTIFY visualStateChanged)
    Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY progressChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool progressVisible READ isProgressVisible NOTIFY visualStateChanged)
    Q_PROPERTY(bool progressIndeterminate READ isProgressIndeterminate NOTIFY progressChanged)
    Q_PROPERTY(QString statusTitle READ statusTitle NOTIFY statusTitleChanged)
    Q_PROPERTY(double statusLabelPosition READ statusLabelPosition NOTIFY visualStateChanged)
    Q_PROPERTY(bool installedSuccessfully READ isInstalledSuccessfully NOTIFY visualStateChanged)
public:
    static constexpr std::chrono::milliseconds DefaultInstallationStallTimeout{30000};

    explicit TVKPackageInstallationRepresenation(std::shared_ptr<TVKSoftwareComponentInstaller> installer,
                                                 QObject *parent = nullptr);
    ~TVKPackageInstallationRepresenation() override;

    const std::shared_ptr<TVKSoftwareComponentInstaller> &installer() const { return installer_; }
    unsigned visualState() const { return visualState_; }
    QImage icon() const { return installer_->softwareComponent().icon(); }
    QString title() const { return installer_->softwareComponent().title(); }
    bool isInstalationRequired() const { return installer_->isInstalationRequired(); }
    // The downloaded package, for the "Show in Files" link; empty before the download ends.
    QUrl showInFinderLinkURL() const { return installer_->downloadedPackageURL(); }

    TVKPackageInstallationValues values() const;
    double downloadProgress() const { return values().downloadProgress; }
    double progress() const { return values().progress; }
    bool isProgressVisible() const { return values().progressVisible; }
    bool isProgressIndeterminate() const { return values().progressIndeterminate; }
    QString statusTitle() const { return values().statusTitle; }
    double statusLabelPosition() const { return values().statusLabelPosition; }
    bool isInstalledSuccessfully() const { return values().installedSuccessfully; }
    bool detectedInstallationDelay() const { return detectedInstallationDelay_; }

    std::chrono::milliseconds installationStallTimeout() const { return installationStallTimeout_; }
    // Test seam: a shorter stall time.
    void setInstallationStallTimeout(std::chrono::milliseconds timeout) {
        installationStallTimeout_ = timeout;
    }

signals:
    void visualStateChanged();
    void progressChanged();
    void statusTitleChanged();

private:
    void installerStateDidChange();
    void installationProgressDidChange();
    void feedbackTimerDidFire();
    // Starts the stall timer anew in the installing state; drops it in every other.
    void updateFeedbackTimer();

    std::shared_ptr<TVKSoftwareComponentInstaller> installer_;
    unsigned visualState_ = 0;
    QTimer *feedbackTimer_ = nullptr;
    bool detectedInstallationDelay_ = false;
    std::chrono::milliseconds installationStallTimeout_ = DefaultInstallationStallTimeout;
};

} // namespace pravon
