/*
 * Turns a described completion step into a screen, asking the maker held by the context first and
 * building the finish screen itself where the context has none.
 */
#include "screens/setup/TVKSetupCompletionScreenFactory.h"

#include "screens/context/view/TVKScreenContext.h"
#include "screens/setup/TVKFinishConfigurationViewController.h"

namespace pravon {

TVKNavigationChildControllerPtr
TVKSetupCompletionScreenFactory::screenForStep(const TVKScreenContext &context,
                                               const std::shared_ptr<TVKNimboSetupManager> &manager,
                                               const TVKSetupCompletionStep &step) {
    if (!manager)
        return nullptr;
    // With a maker set, its answer is final for finish steps too: a null from it does not fall
    // through to the finish screen below.
    if (const auto &maker = context.setupCompletionScreenMaker())
        return maker(context, manager, step);
    return finishScreenForStep(context, manager, step);
}

TVKNavigationChildControllerPtr
TVKSetupCompletionScreenFactory::finishScreenForStep(const TVKScreenContext &context,
                                                     const std::shared_ptr<TVKNimboSetupManager> &manager,
                                                     const TVKSetupCompletionStep &step) {
    if (!manager || step.kind != TVKSetupCompletionStep::Kind::Finish)
        return nullptr;
    auto finish = TVKFinishConfigurationViewController::finishConfigurationViewControllerWithPrinter(
        context, manager->printer(), step.setupIsComplete, step.softwareIsInstalled, step.launchUtility,
        step.URLsToOpen);
    // The step's URL is optional; a missing one is handed on as an empty string, together with the
    // step's queue name.
    if (finish)
        finish->updatePrinterURL(step.printerURL.value_or(QString()), step.queueName);
    return finish;
}

} // namespace pravon
