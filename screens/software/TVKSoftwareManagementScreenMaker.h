// The software management screen's maker of its selection view and of the screens that follow it
// (ITVKSoftwareManagementScreenMaker): the connect screen, the scan test and the finish screen of
// the setup family, and the manager's completion screen when it is the finish screen.
//
// Incomplete: the selection view is a plain list of check boxes (the rows' pre-ticking and locking
// rules, without icons, sizes or descriptions); the download-and-install screen, the local
// setup-task screen and the reminders screen are not made (none: Continue with ticked packages
// says that the installation is not available, and the chain goes on without the local setup and
// the reminders); a completion step that leads to the next online task makes no screen.
//
// Main thread only; owns nothing.
#pragma once

#include "screens/software/ITVKSoftwareManagementScreenMaker.h"

namespace pravon {

class TVKSoftwareManagementScreenMaker : public ITVKSoftwareManagementScreenMaker {
public:
    std::unique_ptr<ITVKSoftwareSelection> makeSelection() override;
    std::optional<TVKInstallationScreen>
    makeDownloadAndInstall(const TVKScreenContext &context, const std::shared_ptr<ITVKPrinter> &device,
                           const std::shared_ptr<TVKNimboSetupManager> &manager,
                           const QList<TVKSoftwareComponent> &selectedComponents,
                           TVKNavigationChildControllerPtr nextController,
                           const QStringList &fallbackURLSchemes) override;
    TVKNavigationChildControllerPtr
    makeLocalSetupTask(const TVKScreenContext &context, const std::shared_ptr<TVKNimboSetupManager> &manager,
                       std::function<TVKNavigationChildControllerPtr()> nextControllerFactory) override;
    TVKNavigationChildControllerPtr makeConnect(const TVKScreenContext &context,
                                                const std::shared_ptr<ITVKPrinter> &device,
                                                const std::shared_ptr<TVKNimboSetupManager> &manager,
                                                TVKNavigationChildControllerPtr nextController) override;
    TVKNavigationChildControllerPtr makeScanTest(const TVKScreenContext &context,
                                                 const std::shared_ptr<ITVKPrinter> &device,
                                                 const std::shared_ptr<TVKNimboSetupManager> &manager,
                                                 TVKNavigationChildControllerPtr nextController) override;
    TVKNavigationChildControllerPtr makeReminders(const TVKScreenContext &context,
                                                  const std::shared_ptr<TVKNimboSetupManager> &manager,
                                                  const QList<TVKSoftwareComponent> &components,
                                                  TVKNavigationChildControllerPtr nextController) override;
    TVKNavigationChildControllerPtr makeFinish(const TVKScreenContext &context,
                                               const std::shared_ptr<ITVKPrinter> &device,
                                               bool setupIsComplete,
                                               std::optional<bool> softwareIsInstalled) override;
    TVKNavigationChildControllerPtr makeSetupCompletion(const TVKScreenContext &context,
                                                        const std::shared_ptr<TVKNimboSetupManager> &manager,
                                                        const TVKSetupCompletionStep &step) override;

    // The rules of a row of the selection list: ticked at first when the component is required
    // or essential-optional and missing or outdated; a required component that is missing or
    // outdated cannot be unticked.
    static bool isInitiallySelected(const TVKSoftwareComponent &component);
    static bool isSelectionEnabled(const TVKSoftwareComponent &component);
};

} // namespace pravon
