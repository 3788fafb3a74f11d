/*
 * Tracks which agents hold back a quit and runs the completion handlers when none is left. Agents
 * and managers point at each other, and every path that adds or drops an agent updates both sides.
 * While running, agent changes lead to a recount that emits a signal only when the result flips.
 * Termination asks the agents once; those that need time stay listed until they report ready or
 * are removed, and the removal that empties the list finishes the termination. The list of agents
 * is thus also the list of what is still awaited.
 */
#include "base/termination/TVKAppTerminationManager.h"

#include "platform/foundation/Bundle.h"

#include <QSet>
#include <algorithm>

namespace pravon {

ITVKTerminationAgent::~ITVKTerminationAgent() {
    // Iterates over a copy because agentWentAway() erases the manager from observers_ during the
    // loop.
    for (TVKAppTerminationManager *manager : std::vector<TVKAppTerminationManager *>(observers_))
        manager->agentWentAway(this);
}

void ITVKTerminationAgent::notifyCanTerminateChanged() {
    for (TVKAppTerminationManager *manager : std::vector<TVKAppTerminationManager *>(observers_))
        manager->agentCanTerminateDidChange(this);
}

TVKAppTerminationManager::TVKAppTerminationManager() = default;

TVKAppTerminationManager::~TVKAppTerminationManager() {
    // Agents may outlive the manager, so each must forget it or would later notify a dangling
    // pointer.
    for (ITVKTerminationAgent *agent : agents_)
        std::erase(agent->observers_, this);
}

TVKAppTerminationManager &TVKAppTerminationManager::sharedTerminationManager() {
    // Never deleted, so agents destroyed during static destruction can still reach it.
    static TVKAppTerminationManager *shared = new TVKAppTerminationManager;
    return *shared;
}

void TVKAppTerminationManager::addTerminationAgent(ITVKTerminationAgent *agent) {
    if (agent)
        addTerminationAgentAndSubscribe(agent);
}

void TVKAppTerminationManager::removeTerminationAgent(ITVKTerminationAgent *agent) {
    if (agent)
        removeTerminationAgentAndUnsubscribe(agent);
}

void TVKAppTerminationManager::addTerminationAgentAndSubscribe(ITVKTerminationAgent *agent) {
    // A second registration is ignored, which keeps one entry per agent and lets a single removal
    // suffice.
    if (std::find(agents_.begin(), agents_.end(), agent) != agents_.end())
        return;
    agents_.push_back(agent);
    agent->observers_.push_back(this);
    updateCanTerminate();
}

void TVKAppTerminationManager::removeTerminationAgentAndUnsubscribe(ITVKTerminationAgent *agent) {
    auto it = std::find(agents_.begin(), agents_.end(), agent);
    if (it == agents_.end())
        return;
    std::erase(agent->observers_, this);
    agents_.erase(it);
    // Does nothing while running. During termination, removing the last agent runs the completion
    // handlers from inside this call.
    finishTerminatingIfNeeded();
    updateCanTerminate();
}

void TVKAppTerminationManager::agentWentAway(ITVKTerminationAgent *agent) {
    // A weak table simply loses the entry: no ready report, no finishing now.
    std::erase(agents_, agent);
    // The agent is already in its base destructor here. It must be out of agents_ before the
    // recount, which would otherwise call its pure virtual canTerminate().
    std::erase(agent->observers_, this);
    updateCanTerminate();
}

void TVKAppTerminationManager::agentCanTerminateDidChange(ITVKTerminationAgent *agent) {
    if (std::find(agents_.begin(), agents_.end(), agent) != agents_.end())
        updateCanTerminate();
}

void TVKAppTerminationManager::updateCanTerminate() {
    // Once termination has begun the answer stays false, whatever the agents say, and they are no
    // longer asked.
    bool value = state_ == Running;
    if (value)
        value = std::all_of(agents_.begin(), agents_.end(), [](ITVKTerminationAgent *a) { return a->canTerminate(); });
    if (value == canTerminate_)
        return;
    // Stored before the signal, so a slot that reads canTerminate() sees the new value.
    canTerminate_ = value;
    emit canTerminateChanged(value);
}

std::optional<QString> TVKAppTerminationManager::localizedTerminationDenialDescription() const {
    if (canTerminate_)
        return std::nullopt;
    // The set merges equal texts: two agents both saying "Saving" give "Saving", while "Saving"
    // and "Copying" give the standard text. Agents without a text do not count.
    QSet<QString> texts;
    for (ITVKTerminationAgent *agent : agents_)
        if (!agent->canTerminate())
            if (auto text = agent->localizedTerminationDenialDescription())
                texts.insert(*text);
    if (texts.size() == 1)
        return *texts.begin();
    return standardLocalizedTerminationDenialDescription();
}

QString TVKAppTerminationManager::standardLocalizedTerminationDenialDescription() {
    return Bundle::mainBundle().localizedString(QStringLiteral("You cannot quit the application."));
}

void TVKAppTerminationManager::terminateWithCompletion(CompletionHandler completion) {
    switch (state_) {
    case Terminated:
        if (completion)
            completion();
        return;
    case Terminating:
        if (completion)
            terminationCompletionHandlers_.push_back(std::move(completion));
        return;
    case Running:
        break;
    }
    if (completion)
        terminationCompletionHandlers_.push_back(std::move(completion));
    // Set before any agent is asked, because an agent may report ready from within its answer, and
    // such reports are ignored in any other state.
    state_ = Terminating;
    updateCanTerminate();
    // Works on a copy since answers shrink agents_. With A answering 0 and B answering 1, A is
    // removed here and B stays until it reports.
    for (ITVKTerminationAgent *agent : std::vector<ITVKTerminationAgent *>(agents_)) {
        // An earlier agent's answer may have removed this one (or it went away).
        if (std::find(agents_.begin(), agents_.end(), agent) == agents_.end())
            continue;
        if (agent->terminationManagerShouldTerminate(this) == ITVKTerminationAgent::TerminateNow)
            removeTerminationAgentAndUnsubscribe(agent);
    }
    // Needed when there were no agents at all, or when the last one was destroyed during the loop,
    // which does not finish by itself. If a removal already finished, the state makes this a
    // no-op.
    finishTerminatingIfNeeded();
}

void TVKAppTerminationManager::terminationAgentNotifyReadyToTerminate(ITVKTerminationAgent *agent) {
    if (state_ != Terminating || !agent)
        return;
    removeTerminationAgentAndUnsubscribe(agent);
}

void TVKAppTerminationManager::finishTerminatingIfNeeded() {
    if (state_ != Terminating || !agents_.empty())
        return;
    std::vector<CompletionHandler> handlers;
    // Handlers are moved out and the state is set before any runs, so a handler that calls
    // terminateWithCompletion() again has its completion run at once and leaves the vector being
    // iterated untouched.
    handlers.swap(terminationCompletionHandlers_);
    state_ = Terminated;
    for (auto &handler : handlers)
        handler();
}

void TVKAppTerminationManager::registerApplicationQuitConfirmationDialogProvider(ITVKQuitConfirmationDialogProvider *provider) {
    // Replaces any earlier provider without telling it.
    quitConfirmationProvider_ = provider;
}

void TVKAppTerminationManager::removeApplicationQuitConfirmationDialogProvider() {
    quitConfirmationProvider_ = nullptr;
}

void TVKAppTerminationManager::presentConfirmationDialogForApplicationQuit() {
    if (quitConfirmationProvider_)
        quitConfirmationProvider_->terminationManagerDidRequestQuitConfirmationDialogPresenting(this);
}

} // namespace pravon
