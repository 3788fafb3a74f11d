/*
 * Holds one request for credentials, which one thread waits on while another answers or cancels
 * it. Both outcomes set a flag and signal under the condition's lock, and the waiter rechecks the
 * flags under the same lock, so an answer given before the wait starts is not lost. Cancellation
 * is final: the flag is never reset, and it outweighs completion in either order.
 */
#include "devicekit/http/VKURLAuthenticationChallenge.h"

#include <mutex>

namespace pravon {

VKURLAuthenticationChallenge::VKURLAuthenticationChallenge(const QString &proposedUserName,
                                                           const QString &operationName)
    : operationName_(operationName), userName_(proposedUserName),
      doneCondition_(std::make_unique<VKRunLoopCondition>()) {}

void VKURLAuthenticationChallenge::completeChallengeWithUserName(const QString &userName, const QString &password) {
    std::lock_guard lock(*doneCondition_);
    // Null means "not given" and keeps the current value, such as the proposed user name; an empty
    // but non-null string replaces it.
    if (!userName.isNull())
        userName_ = userName;
    if (!password.isNull())
        password_ = password;
    completed_ = true;
    doneCondition_->signal();
}

void VKURLAuthenticationChallenge::cancellChallenge() {
    std::lock_guard lock(*doneCondition_);
    userName_.clear();
    // The password becomes null, not merely empty, which keeps
    // VKURLAuthenticationManager::endAuthentication from caching this challenge.
    password_ = QString();
    cancelled_ = true;
    doneCondition_->signal();
}

bool VKURLAuthenticationChallenge::waitForCompletionUntil(const std::function<bool()> &stop) {
    std::unique_lock lock(*doneCondition_);
    while (!completed_ && !cancelled_) {
        if (!doneCondition_->waitUntil(stop))
            return false;
    }
    return completed_ && !cancelled_;
}

QString VKURLAuthenticationChallenge::userName() const {
    std::lock_guard lock(*doneCondition_);
    return userName_;
}

void VKURLAuthenticationChallenge::setUserName(const QString &userName) {
    std::lock_guard lock(*doneCondition_);
    userName_ = userName;
}

QString VKURLAuthenticationChallenge::password() const {
    std::lock_guard lock(*doneCondition_);
    return password_;
}

void VKURLAuthenticationChallenge::setPassword(const QString &password) {
    std::lock_guard lock(*doneCondition_);
    password_ = password;
}

bool VKURLAuthenticationChallenge::isCompleted() const {
    std::lock_guard lock(*doneCondition_);
    return completed_;
}

bool VKURLAuthenticationChallenge::isCancelled() const {
    std::lock_guard lock(*doneCondition_);
    return cancelled_;
}

} // namespace pravon
