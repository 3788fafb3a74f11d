// This program's application delegate: the launch steps around the base ones (web-setup
// managers cache, the main window's closing, the signature information of the program itself,
// the default window size), the agreements flag and the selected device, the uninstaller menu
// item, and the window-level services of ITVKMainWindowManagement: window flips, info windows,
// sheets sized to the main window and overlay views, and the preferences window.
// Main thread only; owns the flipper, the info windows, the preferences window and the launch
// helpers; the windows and views it shows belong to their callers.
#pragma once

#include "app/shell/TVKAppDelegate.h"
#include "software/tools/TVKComponentSignatureChecker.h"
#include "navigation/ITVKMainWindowManagement.h"

#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QSizeF>
#include <QVariantMap>
#include <memory>

namespace pravon {

class ITVKPrinter;
class TVKAppSettingsController;

class TVKInfoWindowController;
class TVKNimboSetupManagersCache;
class TVKSetupStageManager;
class TVKWindowsFlipper;

class TVKAppDelegatePlus : public TVKAppDelegate, public ITVKMainWindowManagement, public ITVKSetupSession {
    Q_OBJECT
    Q_PROPERTY(bool licenseAccepted READ isLicenseAccepted WRITE setLicenseAccepted NOTIFY licenseAcceptedChanged)
    Q_PROPERTY(bool runUninstallerItemAvailable READ runUninstallerItemAvailable NOTIFY runUninstallerItemAvailableChanged)
public:
    static constexpr double FlipDurationSeconds = 0.8;
    static constexpr double SheetWidthMargin = 40.0;
    static constexpr double SheetHeightMargin = 34.0;
    static constexpr double SizeTolerance = 0.2;

    explicit TVKAppDelegatePlus(TVKAppTerminationManager *terminationManager = nullptr, QObject *parent = nullptr);
    ~TVKAppDelegatePlus() override;

    static TVKAppDelegatePlus *sharedAppDelegatePlus();

    // ITVKSetupSession
    bool isLicenseAccepted() const override { return licenseAccepted_; }
    void setLicenseAccepted(bool accepted) override;
    std::shared_ptr<ITVKPrinter> selectedDevice() const override { return selectedDevice_; }
    void setSelectedDevice(std::shared_ptr<ITVKPrinter> device) override { selectedDevice_ = std::move(device); }
    ITVKSetupSession *setupSession() override { return this; }
    TVKNimboSetupManagersCache *setupManagersCache() const { return setupManagersCache_.get(); }
    QVariantMap appSignatureInfo() const { return appSignatureInfo_; }
    TVKComponentSignatureChecker *signatureChecker() const { return signatureChecker_; }
    // What ends the program when its own signature is not accepted (QCoreApplication::exit(1)
    // unless replaced, as tests do).
    void setEndProgramHandler(std::function<void()> handler) { endProgram_ = std::move(handler); }
    QSizeF defaultWindowSize() const { return defaultWindowSize_; }
    void setDefaultWindowSize(const QSizeF &size) { defaultWindowSize_ = size; }
    QWidget *flippedWindow() const { return flippedWindow_; }
    QWidget *sheetWindow() const { return sheetWindow_; }
    QWidget *overlayView() const { return overlayView_; }
    QLocale preferredLocale() const;
    bool runUninstallerItemAvailable() const;

    void applicationDidFinishLaunching() override;
    void initializeSetupStage() override;
    void applicationWillTerminate() override;
    void windowWillClose();
    void runUninstaller();
    void openPreferences();
    TVKAppSettingsController *appSettingsController();
    // Saves and restores the setup stage across a relaunch; made on first use.
    TVKSetupStageManager &setupStageManager();

    // ITVKMainWindowManagement
    bool flipToWindow(QWidget *window) override;
    bool flipBackToMainWindow() override;
    void displayInfoWindowWithTitle(const QString &title, const QString &resourceFile, QObject *sender) override;
    std::optional<QString> displayInfoWindowWithTitle(const QString &title, const QString &informativeText,
                                                      const QSizeF &initialSize,
                                                      std::function<void()> completionHandler) override;
    void notifyCompletionForInfoWindow(const QString &key) override;
    void displaySheetForWindow(QWidget *window) override;
    void hideSheet() override;
    void displayOverlayView(QWidget *view) override;
    void hideOverlay() override;
    const QHash<QString, TVKInfoWindowController *> &infoWindows() const { return infoWindows_; }
    TVKWindowsFlipper *flipper() const { return flipper_; }

    // The size the main window takes for a sheet or overlay of that size (margins for sheets).
    static QSizeF targetSizeForSheet(const QSizeF &defaultSize, const QSizeF &sheetSize, double widthMargin,
                                     double heightMargin);

signals:
    void licenseAcceptedChanged(bool accepted);
    void runUninstallerItemAvailableChanged();

private:
    // Centred frame change of the main window towards the size, when it differs by more than the
    // tolerance; through the size-change guard when openGuard is true.
    void resizeMainWindow(const QSizeF &size, bool openGuard);
    void cancelSignatureChecker();

    bool licenseAccepted_ = false;
    std::shared_ptr<ITVKPrinter> selectedDevice_;
    std::unique_ptr<TVKNimboSetupManagersCache> setupManagersCache_;
    QVariantMap appSignatureInfo_;
    QPointer<TVKComponentSignatureChecker> signatureChecker_;
    QSizeF defaultWindowSize_;
    TVKWindowsFlipper *flipper_ = nullptr;
    QPointer<QWidget> flippedWindow_;
    QPointer<QWidget> sheetWindow_;
    QPointer<QWidget> overlayView_;
    QHash<QString, TVKInfoWindowController *> infoWindows_;
    TVKAppSettingsController *appSettingsController_ = nullptr;
    TVKSetupStageManager *setupStageManager_ = nullptr;
    std::function<void()> endProgram_;
};

} // namespace pravon
