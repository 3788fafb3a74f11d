#include "ipp/transport/IPPAuthenticationChallenge.h"

namespace pravon {

IPPAuthenticationChallenge::IPPAuthenticationChallenge(
    VKURLProtectionSpace protectionSpace, int previousFailureCount,
    std::function<void(IPPAuthenticationChallenge &)> onAnswer)
    : protectionSpace_(std::move(protectionSpace)), previousFailureCount_(previousFailureCount),
      onAnswer_(std::move(onAnswer)) {}

void IPPAuthenticationChallenge::useCredential(const QString &userName, const QString &password) {
    if (answer_ != Answer::None)
        return;
    userName_ = userName;
    password_ = password;
    answer(Answer::UseCredential);
}

void IPPAuthenticationChallenge::acceptServerTrust() {
    answer(isServerTrust() ? Answer::AcceptServerTrust : Answer::ContinueWithoutCredential);
}

void IPPAuthenticationChallenge::continueWithoutCredential() {
    answer(Answer::ContinueWithoutCredential);
}

void IPPAuthenticationChallenge::cancel() {
    answer(Answer::Cancel);
}

void IPPAuthenticationChallenge::answer(Answer a) {
    if (answer_ != Answer::None)
        return;
    answer_ = a;
    if (auto callback = std::move(onAnswer_)) {
        onAnswer_ = nullptr;
        callback(*this);
    }
}

} // namespace pravon
