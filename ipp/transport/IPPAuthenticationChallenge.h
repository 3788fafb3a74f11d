// A request for credentials during an IPP exchange, handed by the connection handler to its
// delegate: either the server asked for a user name and password (HTTP 401), or the server's
// certificate could not be verified (server trust). Answered exactly once, through one of the
// four answers; later answers are ignored. Made and answered on the thread of the exchange (an
// answer from another thread is handed to that thread's run loop by the handler).
#pragma once

#include "devicekit/http/VKURLProtectionSpace.h"

#include <QString>
#include <functional>

namespace pravon {

class IPPAuthenticationChallenge {
public:
    static QString authenticationMethodServerTrust() {
        return QStringLiteral("NSURLAuthenticationMethodServerTrust");
    }

    enum class Answer {
        None,              // not answered yet
        UseCredential,     // user name and password (HTTP challenges)
        AcceptServerTrust, // take the server's certificate as presented (server-trust challenges)
        ContinueWithoutCredential,
        Cancel,
    };

    IPPAuthenticationChallenge(VKURLProtectionSpace protectionSpace, int previousFailureCount,
                               std::function<void(IPPAuthenticationChallenge &)> onAnswer);

    const VKURLProtectionSpace &protectionSpace() const { return protectionSpace_; }
    bool isServerTrust() const {
        return protectionSpace_.authenticationMethod == authenticationMethodServerTrust();
    }
    int previousFailureCount() const { return previousFailureCount_; }

    void useCredential(const QString &userName, const QString &password);
    // Meaningful for a server-trust challenge only; for any other it counts as answering
    // without credentials.
    void acceptServerTrust();
    void continueWithoutCredential();
    void cancel();

    Answer answer() const { return answer_; }
    QString userName() const { return userName_; }
    QString password() const { return password_; }

private:
    void answer(Answer answer);

    VKURLProtectionSpace protectionSpace_;
    int previousFailureCount_;
    std::function<void(IPPAuthenticationChallenge &)> onAnswer_;
    Answer answer_ = Answer::None;
    QString userName_;
    QString password_;
};

} // namespace pravon
