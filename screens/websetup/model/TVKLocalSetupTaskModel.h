// The local setup-task screen's logic as values: whether Continue and Back are possible, what
// Back does, what the end of the resolve and the end of the task lead to, the connection-error
// alert for a device that cannot be reached (with "Try Again" when a retry is possible), and the
// screen's texts. The screen (TVKLocalSetupTaskController) feeds it its state and acts on the
// answers. Qt Core only; any thread. Owns nothing.
#pragma once

#include "platform/foundation/Error.h"
#include "websetup/plugins/IKytoTaskController.h"

#include <QString>
#include <optional>

namespace pravon {

class TVKLocalSetupTaskModel {
public:
    // What the screen knows when it is asked.
    struct State {
        bool taskResolved = false;
        bool controllerCanComplete = false; // false without a controller
        bool controllerCanReturn = false;
        bool hasProgressHandler = false;
        bool displayingProgressRequested = false;
        bool waitingForNextView = false;
        bool transitionInProgress = false;
        bool hasTaskView = false;
    };

    enum class BackAction {
        // Before the resolve ended: the stack pops the screen (which cancels the resolve).
        NotHandled,
        // A progress the task asked for ends: its handler gets the first-button response.
        EndRequestedProgress,
        // Handled, nothing to do: no task view yet.
        NoTaskView,
        // The task goes back a view (its progress handler, if any, gets the first-button
        // response first).
        ReturnInTask,
    };
    enum class ResolveOutcome { StartTask, OfferRetry, Skip };
    enum class CompletionStep { PushNext, Pop, Stay };

    // The slide directions of the screen's view flipper.
    static constexpr int NoSlide = 0;
    static constexpr int SlideForward = 1;
    static constexpr int SlideBack = 2;

    static bool canContinue(const State &state);
    static bool canGoBack(const State &state);
    static BackAction backAction(const State &state);

    // Code 8 of "com.qz.kyto": the device could not be reached.
    static bool isDeviceUnreachable(const Error &error);
    static ResolveOutcome resolveOutcome(bool hasController, const std::optional<Error> &error);
    // Status 1 moves on, 0 and -1 go back; anything else leaves the screen where it is.
    static CompletionStep completionStep(int status);

    // The error the alert shows for an unreachable device: the source's domain and code, the
    // texts below and the source as the underlying error; "Try Again" and "Cancel" when a retry
    // is possible, else "Cancel" alone.
    static KytoError communicationError(const Error &source, bool canRetry);
    static QString communicationErrorDescription();
    static QString communicationErrorRecoverySuggestion();
    static QString tryAgainTitle();
    static QString cancelTitle();
    // What an alert shows for an error without a description of its own.
    static QString unknownErrorDescription();
    static QString okTitle();
    static QString loadingText();
};

} // namespace pravon
