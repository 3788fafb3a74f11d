// What the software management screen makes besides itself: the selection view of a loaded list,
// and the screens of the chain that Continue builds (download and install, local setup task,
// connect or scan test, reminders, finish, the manager's completion screen). The screen decides
// which of them follow and in which order (TVKSoftwareManagementModel::ChainPlan); the maker only
// turns each into an object. The real maker is TVKSoftwareManagementScreenMaker; tests give their
// own. Main thread only; what a maker makes belongs to the caller.
#pragma once

#include "navigation/TVKNavigationChildController.h"
#include "platform/foundation/Error.h"
#include "software/components/TVKSoftwareComponent.h"
#include "websetup/TVKNimboSetupManager.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace pravon {

class ITVKPrinter;
class TVKScreenContext;

// The selection view of one list: one row per component with a check box. The screen makes a new
// one for every list it loads and places its view into its container.
class ITVKSoftwareSelection {
public:
    virtual ~ITVKSoftwareSelection() = default;
    // The view; the container that hosts it takes it over (Qt parent).
    virtual QWidget *view() = 0;
    virtual void setComponents(const QList<TVKSoftwareComponent> &components) = 0;
    // At least one row is ticked.
    virtual bool isSelected() const = 0;
    // The ticked rows' components, in list order.
    virtual QList<TVKSoftwareComponent> selectedComponents() const = 0;
    // Called after every change of a tick.
    virtual void setSelectionChangedHandler(std::function<void()> handler) = 0;
};

// The download-and-install screen with its preparation (free-space check, start of the package
// installer): the screen is pushed only once the preparation completes without an error.
struct TVKInstallationScreen {
    TVKNavigationChildControllerPtr screen;
    std::function<void(std::function<void(const std::optional<Error> &error)> completion)>
        performInitialInstallationActivity;
    std::function<void()> cancelInitialInstallationActivity;
};

class ITVKSoftwareManagementScreenMaker {
public:
    virtual ~ITVKSoftwareManagementScreenMaker() = default;

    virtual std::unique_ptr<ITVKSoftwareSelection> makeSelection() = 0;
    // For the manager's device when a manager is given, else for the device; null when the
    // screen cannot be made.
    virtual std::optional<TVKInstallationScreen>
    makeDownloadAndInstall(const TVKScreenContext &context, const std::shared_ptr<ITVKPrinter> &device,
                           const std::shared_ptr<TVKNimboSetupManager> &manager,
                           const QList<TVKSoftwareComponent> &selectedComponents,
                           TVKNavigationChildControllerPtr nextController,
                           const QStringList &fallbackURLSchemes) = 0;
    // The local setup-task screen of the manager; its next screen comes from the factory. Null
    // when there is none.
    virtual TVKNavigationChildControllerPtr
    makeLocalSetupTask(const TVKScreenContext &context, const std::shared_ptr<TVKNimboSetupManager> &manager,
                       std::function<TVKNavigationChildControllerPtr()> nextControllerFactory) = 0;
    virtual TVKNavigationChildControllerPtr makeConnect(const TVKScreenContext &context,
                                                        const std::shared_ptr<ITVKPrinter> &device,
                                                        const std::shared_ptr<TVKNimboSetupManager> &manager,
                                                        TVKNavigationChildControllerPtr nextController) = 0;
    virtual TVKNavigationChildControllerPtr makeScanTest(const TVKScreenContext &context,
                                                         const std::shared_ptr<ITVKPrinter> &device,
                                                         const std::shared_ptr<TVKNimboSetupManager> &manager,
                                                         TVKNavigationChildControllerPtr nextController) = 0;
    // The reminders screen for the reminder candidates; `nextController` may be null.
    virtual TVKNavigationChildControllerPtr
    makeReminders(const TVKScreenContext &context, const std::shared_ptr<TVKNimboSetupManager> &manager,
                  const QList<TVKSoftwareComponent> &components,
                  TVKNavigationChildControllerPtr nextController) = 0;
    // The finish screen of the device.
    virtual TVKNavigationChildControllerPtr makeFinish(const TVKScreenContext &context,
                                                       const std::shared_ptr<ITVKPrinter> &device,
                                                       bool setupIsComplete,
                                                       std::optional<bool> softwareIsInstalled) = 0;
    // The screen that follows a local stage, as the manager describes it; null when none.
    virtual TVKNavigationChildControllerPtr
    makeSetupCompletion(const TVKScreenContext &context, const std::shared_ptr<TVKNimboSetupManager> &manager,
                        const TVKSetupCompletionStep &step) = 0;
};

} // namespace pravon
