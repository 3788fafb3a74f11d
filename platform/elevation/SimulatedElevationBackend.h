// The simulated elevation backend of the tests: grants by starting the program directly with
// this process's rights, or answers as a cancelled or unavailable authorization.
// Stateless after construction; any thread.
#pragma once

#include "platform/elevation/IElevationBackend.h"

namespace pravon {

class SimulatedElevationBackend : public IElevationBackend {
public:
    // GrantAsAnotherUser starts the program directly too, but says it runs as another user (as
    // pkexec's would), whom this process must leave alone.
    enum class Answer { Grant, Cancel, Unavailable, GrantAsAnotherUser };
    explicit SimulatedElevationBackend(Answer answer = Answer::Grant) : answer_(answer) {}

    Result<ElevatedLaunch> launchCommand(const QString &program, const QStringList &arguments) const override;
    std::optional<Error> authorizationFailure(int) const override { return std::nullopt; }
    // Nothing is ever asked.
    bool asksForPassword() const override { return false; }
    // The program starts directly, in this process's environment.
    bool keepsCallersSettings() const override { return true; }

private:
    Answer answer_;
};

} // namespace pravon
