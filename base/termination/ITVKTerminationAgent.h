// A part of the program that must not be cut off by a quit registers with the termination
// manager as a termination agent. canTerminate() is observed: the agent calls
// notifyCanTerminateChanged() whenever its answer may have changed. An agent that goes away
// drops out of every manager that holds it, without a ready report (the managers hold agents
// weakly). Main thread only.
#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace pravon {

class TVKAppTerminationManager;

class ITVKTerminationAgent {
public:
    // Answers of terminationManagerShouldTerminate.
    enum TerminationReply { TerminateNow = 0, TerminateLater = 1 };

    virtual ~ITVKTerminationAgent();

    // 0 when the agent is ready to terminate now; 1 when it needs time and will call
    // terminationAgentNotifyReadyToTerminate on the manager when ready.
    virtual int terminationManagerShouldTerminate(TVKAppTerminationManager *manager) = 0;
    // False while the agent must not be interrupted.
    virtual bool canTerminate() const = 0;
    // Why the agent cannot terminate now; none when the agent gives no text.
    virtual std::optional<QString> localizedTerminationDenialDescription() const { return std::nullopt; }

protected:
    // Tells the managers that observe this agent that canTerminate() may have changed.
    void notifyCanTerminateChanged();

private:
    friend class TVKAppTerminationManager;
    std::vector<TVKAppTerminationManager *> observers_;
};

} // namespace pravon
