/*
 * Supplies the software management screen with its selection view and the screens that can follow
 * it, turning component values into the shared references that the software family works with.
 * Most functions forward to one screen's factory, and the chain is formed by the caller, who
 * passes the following screen in as nextController and so has to build from the last screen
 * backwards. An installation screen comes with two functions that start and cancel its
 * preparation; they do not keep it alive. Where a screen cannot be made, the result is null or an
 * empty optional, which the caller has to check.
 */
#include "screens/software/TVKSoftwareManagementScreenMaker.h"
#include "screens/software/TVKRemindersController.h"

#include "screens/context/view/TVKScreenContext.h"
#include "screens/setup/TVKConnectToDeviceController.h"
#include "screens/setup/TVKFinishConfigurationViewController.h"
#include "screens/setup/TVKScanTestPageController.h"
#include "screens/software/TVKDownloadAndInstallSoftwareViewController.h"
#include "screens/software/TVKSoftwareSelectionViewController.h"
#include "screens/software/model/TVKInstallSoftwareScreenPackageRepresentation.h"
#include "screens/websetup/TVKLocalSetupTaskController.h"
#include "screens/websetup/TVKNimboSetupViewController.h"

namespace pravon {

namespace {

// The selection view of the software family as the management screen sees it: the screen hands
// in and reads back component values, the view holds each as a shared read-only component. The
// values and their wrappers are kept side by side, so a ticked row answers the very value it was
// made from, in list order.
class SelectionViewAdapter : public ITVKSoftwareSelection {
public:
    // Takes sole ownership of the selection controller, which the functions below call without a
    // null check; makeSelection() therefore builds an adapter only around a controller that
    // exists.
    explicit SelectionViewAdapter(std::unique_ptr<TVKSoftwareSelectionViewController> controller)
        : controller_(std::move(controller)) {}

    // The view goes with the controller; a container that deleted it first leaves nothing to do.
    QWidget *view() override { return controller_->view(); }

    void setComponents(const QList<TVKSoftwareComponent> &components) override {
        components_ = components;
        // Both lists must be replaced together, because selectedComponents() uses a position in
        // refs_ as a position in components_. The controller gets these same references, so what
        // it later reports as selected can be found here again.
        refs_ = TVKSoftwareManagementScreenMaker::componentRefs(components);
        controller_->setComponents(refs_);
    }

    bool isSelected() const override { return controller_->isSelected(); }

    QList<TVKSoftwareComponent> selectedComponents() const override {
        QList<TVKSoftwareComponent> selected;
        for (const TVKSoftwareComponentRef &ref : controller_->selectedComponents()) {
            // The search compares references, not component contents, so two equal components
            // still count as separate rows. With components A, B, C and a tick on C, the
            // controller returns the third reference, indexOf gives 2 and components_.at(2) is C.
            // A reference that is not in refs_ gives -1 and is skipped.
            const qsizetype index = refs_.indexOf(ref);
            if (index >= 0)
                selected << components_.at(index);
        }
        return selected;
    }

    void setSelectionChangedHandler(std::function<void()> handler) override {
        // Dropping the earlier connection first means that setting a new handler replaces the old
        // one instead of adding to it. On the first call the connection is empty and the
        // disconnect does nothing.
        QObject::disconnect(connection_);
        connection_ =
            QObject::connect(controller_.get(), &TVKSoftwareSelectionViewController::selectedChanged,
                             controller_.get(), [handler = std::move(handler)] {
                                 // An empty handler is allowed, which lets a caller switch
                                 // notifications off; calling an empty std::function would throw.
                                 if (handler)
                                     handler();
                             });
    }

private:
    std::unique_ptr<TVKSoftwareSelectionViewController> controller_;
    QList<TVKSoftwareComponent> components_;
    QList<TVKSoftwareComponentRef> refs_;
    QMetaObject::Connection connection_;
};

} // namespace

// Wraps a copy of each component in a newly allocated reference. Calling this twice on the same
// list gives references that do not compare equal, so a caller that wants to match references
// later must keep the list it got, as the selection adapter does.
QList<TVKSoftwareComponentRef>
TVKSoftwareManagementScreenMaker::componentRefs(const QList<TVKSoftwareComponent> &components) {
    QList<TVKSoftwareComponentRef> refs;
    refs.reserve(components.size());
    for (const TVKSoftwareComponent &component : components)
        refs << std::make_shared<const TVKSoftwareComponent>(component);
    return refs;
}

std::unique_ptr<ITVKSoftwareSelection> TVKSoftwareManagementScreenMaker::makeSelection() {
    auto controller =
        TVKSoftwareSelectionViewController::controllerWithSoftwareComponentRepresentationCreationBlock(
            [](TVKSoftwareComponentRef component) -> ITVKPackageSelectionRepresentationRef {
                // Called by the selection controller to turn a component into what its row shows,
                // so this is where the list's kind of row is chosen.
                return TVKInstallSoftwareScreenPackageRepresentation::representationForSoftwareComponent(
                    std::move(component));
            });
    if (!controller)
        return nullptr;
    return std::make_unique<SelectionViewAdapter>(std::move(controller));
}

std::optional<TVKInstallationScreen> TVKSoftwareManagementScreenMaker::makeDownloadAndInstall(
    const TVKScreenContext &context, const std::shared_ptr<ITVKPrinter> &device,
    const std::shared_ptr<TVKNimboSetupManager> &manager,
    const QList<TVKSoftwareComponent> &selectedComponents, TVKNavigationChildControllerPtr nextController,
    const QStringList &fallbackURLSchemes) {
    const QList<TVKSoftwareComponentRef> components = componentRefs(selectedComponents);
    // A manager takes precedence: when there is one, the screen is made from it and device is not
    // used. Only one branch of the conditional runs, so nextController is moved from once.
    const TVKDownloadAndInstallSoftwareViewController::Ptr screen =
        manager ? TVKDownloadAndInstallSoftwareViewController::make(context, manager, components,
                                                                    std::move(nextController))
                : TVKDownloadAndInstallSoftwareViewController::make(context, device, components,
                                                                    std::move(nextController));
    if (!screen)
        return std::nullopt;
    // Set before the screen is handed out, so the fallback schemes are in place when the
    // preparation starts.
    screen->setSupportedFallbackURLSchemes(fallbackURLSchemes);
    // The management screen holds the screen while it prepares; these hold it only weakly.
    const std::weak_ptr<TVKDownloadAndInstallSoftwareViewController> weak = screen;
    TVKInstallationScreen installation;
    installation.screen = screen;
    installation.performInitialInstallationActivity =
        [weak](std::function<void(const std::optional<Error> &error)> completion) {
            // Once the screen is gone the completion is not called at all. Whoever starts the
            // preparation must therefore hold installation.screen until the completion has run.
            if (const auto held = weak.lock())
                held->performInitialInstallationActivityWithCompletion(std::move(completion));
        };
    // Cancelling takes effect only while somebody still holds the screen; after that it does
    // nothing.
    installation.cancelInitialInstallationActivity = [weak] {
        if (const auto held = weak.lock())
            held->cancelInitialInstallationActivity();
    };
    return installation;
}

TVKNavigationChildControllerPtr TVKSoftwareManagementScreenMaker::makeLocalSetupTask(
    const TVKScreenContext &context, const std::shared_ptr<TVKNimboSetupManager> &manager,
    std::function<TVKNavigationChildControllerPtr()> nextControllerFactory) {
    // Both are required here, and null tells the caller to go on without a task screen;
    // makeNextController then uses the test screen directly.
    if (!manager || !nextControllerFactory)
        return nullptr;
    // The next screen is asked for through the factory when the task screen wants it. The flag it
    // passes along is dropped, so the factory gives its answer whatever the flag says.
    return TVKLocalSetupTaskController::controllerWithSetupManager(
        context, manager, [factory = std::move(nextControllerFactory)](bool) { return factory(); });
}

TVKNavigationChildControllerPtr TVKSoftwareManagementScreenMaker::makeConnect(
    const TVKScreenContext &context, const std::shared_ptr<ITVKPrinter> &device,
    const std::shared_ptr<TVKNimboSetupManager> &manager, TVKNavigationChildControllerPtr nextController) {
    return TVKNavigationChildController::make<TVKConnectToDeviceController>(context, device, manager,
                                                                            std::move(nextController));
}

TVKNavigationChildControllerPtr TVKSoftwareManagementScreenMaker::makeScanTest(
    const TVKScreenContext &context, const std::shared_ptr<ITVKPrinter> &device,
    const std::shared_ptr<TVKNimboSetupManager> &manager, TVKNavigationChildControllerPtr nextController) {
    return TVKNavigationChildController::make<TVKScanTestPageController>(context, device, manager,
                                                                         std::move(nextController));
}

TVKNavigationChildControllerPtr TVKSoftwareManagementScreenMaker::makeReminders(
    const TVKScreenContext &context, const std::shared_ptr<TVKNimboSetupManager> &manager,
    const QList<TVKSoftwareComponent> &components, TVKNavigationChildControllerPtr nextController) {
    // The component values are wrapped afresh here, so the reminders screen's references are not
    // the ones that the selection view holds.
    return TVKNavigationChildController::make<TVKRemindersController>(context, manager, componentRefs(components),
                                                                      std::move(nextController));
}

TVKNavigationChildControllerPtr
TVKSoftwareManagementScreenMaker::makeFinish(const TVKScreenContext &context,
                                             const std::shared_ptr<ITVKPrinter> &device, bool setupIsComplete,
                                             std::optional<bool> softwareIsInstalled) {
    // This tests whether a value was given, not whether it is true. With false the first call is
    // made and false is passed on; with std::nullopt the second call is made and the installation
    // state is left out altogether.
    if (softwareIsInstalled)
        return TVKFinishConfigurationViewController::finishConfigurationViewControllerWithPrinter(
            context, device, setupIsComplete, *softwareIsInstalled);
    return TVKFinishConfigurationViewController::finishConfigurationViewControllerWithPrinter(
        context, device, setupIsComplete);
}

TVKNavigationChildControllerPtr
TVKSoftwareManagementScreenMaker::makeSetupCompletion(const TVKScreenContext &context,
                                                      const std::shared_ptr<TVKNimboSetupManager> &manager,
                                                      const TVKSetupCompletionStep &step) {
    // A completion step can be turned into a screen only with a manager, so without one the caller
    // gets null and has to choose its own ending.
    if (!manager)
        return nullptr;
    return TVKNimboSetupViewController::screenForCompletionStep(context, manager, step);
}

} // namespace pravon
