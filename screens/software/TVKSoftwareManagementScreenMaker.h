// The software management screen's maker of its selection view and of the screens that follow it
// (ITVKSoftwareManagementScreenMaker): the selection view of the software family over the
// screen's component values, the download-and-install screen with its preparation, the web-setup
// manager's local setup-task screen, the connect screen or the scan test (with the manager when
// the chain has one), the reminders screen, the finish screen, and the screen of a web-setup completion step (the
// finish screen, or a new web-setup screen for the next online task).
//
// Main thread only; owns nothing.
#pragma once

#include "screens/software/ITVKSoftwareManagementScreenMaker.h"
#include "screens/software/model/TVKSoftwareComponentRef.h"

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

    // The components as the software family's screens hold them: each value wrapped once, in
    // list order.
    static QList<TVKSoftwareComponentRef> componentRefs(const QList<TVKSoftwareComponent> &components);
};

} // namespace pravon
