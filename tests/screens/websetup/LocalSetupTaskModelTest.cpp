// The local setup-task screen's decisions without widgets: when Continue and Back are offered,
// what Back does, what the resolve's end and the task's status lead to, and the connection
// alert's error.
#include "screens/websetup/model/TVKLocalSetupTaskModel.h"

#include <gtest/gtest.h>

using namespace pravon;
using Model = TVKLocalSetupTaskModel;

namespace {

// A resolved task on its view, nothing pending.
Model::State onTaskView() {
    // Flags not set here keep the defaults of State, so the table rows built on this rely on those
    // defaults meaning that nothing is pending.
    Model::State s;
    s.taskResolved = true;
    s.hasTaskView = true;
    return s;
}

} // namespace

TEST(LocalSetupTaskModel, ContinueBackAndWhatBackDoes) {
    struct Row {
        const char *name;
        Model::State state;
        bool canContinue, canGoBack;
        Model::BackAction back;
    };
    // Each call changes its own copy of the base state, so no row affects another.
    const auto with = [](auto change) {
        Model::State s = onTaskView();
        change(s);
        return s;
    };
    using A = Model::BackAction;
    // The back action is expected even where Back is not offered: the plain task view gives
    // ReturnInTask with canGoBack false. So backAction does not tell whether Back is available;
    // canGoBack does.
    const Row rows[] = {
        {"resolving", {}, false, true, A::NotHandled},
        {"on a view, task can neither complete nor return", onTaskView(), false, false, A::ReturnInTask},
        {"task can complete", with([](Model::State &s) { s.controllerCanComplete = true; }), true, false,
         A::ReturnInTask},
        {"task can return", with([](Model::State &s) { s.controllerCanReturn = true; }), false, true,
         A::ReturnInTask},
        {"a progress handler is stored", with([](Model::State &s) { s.hasProgressHandler = true; }), false,
         true, A::ReturnInTask},
        {"progress requested", with([](Model::State &s) {
             // Completion is allowed here to show that requested progress overrides it: Continue
             // goes away, and Back is offered although the controller cannot return, because it
             // ends the progress instead.
             s.controllerCanComplete = true;
             s.displayingProgressRequested = true;
         }),
         false, true, A::EndRequestedProgress},
        {"waiting for the next view", with([](Model::State &s) {
             // Both permissions are set, so only the wait can explain why neither button is
             // offered.
             s.controllerCanComplete = s.controllerCanReturn = true;
             s.waitingForNextView = true;
         }),
         false, false, A::ReturnInTask},
        {"waiting, with progress requested", with([](Model::State &s) {
             // Requested progress outranks the wait: Back is offered again and ends the progress.
             s.waitingForNextView = true;
             s.displayingProgressRequested = true;
         }),
         false, true, A::EndRequestedProgress},
        {"sliding", with([](Model::State &s) {
             // As with the wait, both permissions are set so that the running transition alone
             // blocks the buttons.
             s.controllerCanComplete = s.controllerCanReturn = true;
             s.transitionInProgress = true;
         }),
         false, false, A::ReturnInTask},
        {"resolved, no view yet", with([](Model::State &s) { s.hasTaskView = false; }), false, false,
         A::NoTaskView},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Model::canContinue(row.state), row.canContinue);
        EXPECT_EQ(Model::canGoBack(row.state), row.canGoBack);
        EXPECT_EQ(Model::backAction(row.state), row.back);
    }
}

TEST(LocalSetupTaskModel, ResolveOutcomesAndCompletionSteps) {
    using R = Model::ResolveOutcome;
    // A resolved task starts even when an error comes with it. Unresolved, a retry needs both this
    // domain and code 8: code 9 in the same domain, code 8 in another domain, or no error at all
    // skips the task.
    EXPECT_EQ(Model::resolveOutcome(true, Error("com.qz.kyto", 8)), R::StartTask);
    EXPECT_EQ(Model::resolveOutcome(false, Error("com.qz.kyto", 8)), R::OfferRetry);
    EXPECT_EQ(Model::resolveOutcome(false, Error("com.qz.kyto", 9)), R::Skip);
    EXPECT_EQ(Model::resolveOutcome(false, Error("NSPOSIXErrorDomain", 8)), R::Skip);
    EXPECT_EQ(Model::resolveOutcome(false, std::nullopt), R::Skip);

    using C = Model::CompletionStep;
    // Values 2 and -2 show that the step depends on the exact status and not on its sign: 1
    // pushes, 0 and -1 pop, and other values stay.
    const std::pair<int, C> steps[] = {
        {1, C::PushNext}, {0, C::Pop}, {-1, C::Pop}, {2, C::Stay}, {-2, C::Stay}};
    for (const auto &[status, step] : steps)
        EXPECT_EQ(Model::completionStep(status), step) << status;
}

// The connection alert's error keeps the source's code and carries it as the underlying error;
// "Try Again" is offered only with a way to try again.
TEST(LocalSetupTaskModel, CommunicationError) {
    const Error source("com.qz.kyto", 8, {{"detail", "timeout"}});
    // Only the recovery options vary with the flag; the domain, code, texts and underlying error
    // are expected to be the same both times.
    for (const bool retry : {true, false}) {
        const KytoError made = Model::communicationError(source, retry);
        EXPECT_EQ(made.error.domain, "com.qz.kyto");
        EXPECT_EQ(made.error.code, 8);
        EXPECT_EQ(made.error.localizedDescription(), "Unable to communicate with the device.");
        EXPECT_EQ(
            made.error.userInfo.value(KytoError::RecoverySuggestionKey).toString(),
            "To connect the device, complete the following steps. After you complete each step, click \"Try "
            "Again\".\n \n1. Make sure all cables are securely connected or that the wireless connection is "
            "working properly.\n\n2. Turn the device off, and then turn it on again");
        EXPECT_EQ(made.error.underlyingError(), source);
        // The list comparison includes order, so Cancel is at index 1 with a retry and at index 0
        // without one. Code that picks an option by index has to allow for that.
        EXPECT_EQ(made.recoveryOptions,
                  retry ? QStringList({"Try Again", "Cancel"}) : QStringList({"Cancel"}));
    }
}
