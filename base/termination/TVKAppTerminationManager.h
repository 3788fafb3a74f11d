// The process-wide quit guard. Busy parts register as termination agents; while any says it
// cannot terminate, canTerminate is false (quitting and closing the main window are refused).
// When termination starts (terminateWithCompletion), every agent is asked; agents that need time
// report ready later, and the completion blocks run once the last agent has left. States: 0
// running, 1 terminating, 2 terminated; there is no way back. One quit-confirmation provider at
// a time may be registered.
//
// Main thread only. Holds agents and the provider weakly (an agent that goes away drops out by
// itself); owns the completion blocks.
#pragma once

#include "base/termination/ITVKQuitConfirmationDialogProvider.h"
#include "base/termination/ITVKTerminationAgent.h"

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

namespace pravon {

class TVKAppTerminationManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canTerminate READ canTerminate NOTIFY canTerminateChanged)
public:
    enum State { Running = 0, Terminating = 1, Terminated = 2 };
    using CompletionHandler = std::function<void()>;

    TVKAppTerminationManager();
    ~TVKAppTerminationManager() override;

    // The shared instance, created on first use.
    static TVKAppTerminationManager &sharedTerminationManager();

    void addTerminationAgent(ITVKTerminationAgent *agent);
    void removeTerminationAgent(ITVKTerminationAgent *agent);
    void terminationAgentNotifyReadyToTerminate(ITVKTerminationAgent *agent);
    void terminateWithCompletion(CompletionHandler completion);

    void registerApplicationQuitConfirmationDialogProvider(ITVKQuitConfirmationDialogProvider *provider);
    void removeApplicationQuitConfirmationDialogProvider();
    void presentConfirmationDialogForApplicationQuit();
    bool isConfirmationForAppQuitRequired() const { return quitConfirmationProvider_ != nullptr; }

    bool canTerminate() const { return canTerminate_; }
    // None while termination is possible; otherwise the one text the refusing agents give, or
    // the standard text when they give none or several.
    std::optional<QString> localizedTerminationDenialDescription() const;
    static QString standardLocalizedTerminationDenialDescription();
    State state() const { return state_; }
    bool isRunning() const { return state_ == Running; }
    const std::vector<ITVKTerminationAgent *> &terminationAgents() const { return agents_; }

signals:
    void canTerminateChanged(bool canTerminate);

private:
    friend class ITVKTerminationAgent;
    void addTerminationAgentAndSubscribe(ITVKTerminationAgent *agent);
    void removeTerminationAgentAndUnsubscribe(ITVKTerminationAgent *agent);
    void updateCanTerminate();
    void finishTerminatingIfNeeded();
    void agentCanTerminateDidChange(ITVKTerminationAgent *agent);
    void agentWentAway(ITVKTerminationAgent *agent);

    std::vector<ITVKTerminationAgent *> agents_;
    std::vector<CompletionHandler> terminationCompletionHandlers_;
    ITVKQuitConfirmationDialogProvider *quitConfirmationProvider_ = nullptr;
    State state_ = Running;
    bool canTerminate_ = true;
};

} // namespace pravon
