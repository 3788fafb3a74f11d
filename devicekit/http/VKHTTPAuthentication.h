// HTTP authentication made from a 401 response: picks the strongest challenge it supports
// (Digest over Basic) and puts credentials for it into request messages. Not thread-safe; used
// on the thread of the exchange that got the 401 and its repetition.
#pragma once

#include "devicekit/http/VKHTTPHeaderFields.h"
#include "devicekit/http/VKHTTPMessage.h"
#include "devicekit/http/VKWWWAuthenticateParser.h"

#include <memory>

namespace pravon {

class VKHTTPAuthentication {
public:
    enum class Scheme { None, Basic, Digest };

    // From the WWW-Authenticate fields of a 401 response; null when there are none or they cannot
    // be parsed.
    static std::shared_ptr<VKHTTPAuthentication> makeFromResponse(int statusCode,
                                                                  const VKHTTPHeaderFields &responseHeader);

    // A challenge of a supported scheme was found.
    bool isValid() const { return scheme_ != Scheme::None; }
    bool requiresUserNameAndPassword() const { return isValid(); }
    Scheme scheme() const { return scheme_; }
    // The challenge's realm; empty when it names none.
    QString realm() const;
    // The authentication method of the chosen scheme (protection-space method names); empty
    // when no scheme was chosen.
    QString method() const;

    // Sets the Authorization field of the request for the chosen challenge. False without a valid
    // challenge, or for credentials that cannot be carried (line breaks or control characters).
    bool applyCredentials(VKHTTPMessage &request, const QString &userName, const QString &password);

    // The Digest response value for fixed inputs (exposed so that the computation can be checked
    // against known answers). The user name and password are hashed as UTF-8; the realm and
    // nonce are the challenge's bytes as Latin-1 characters, the way header values hold them.
    static QByteArray digestResponse(const QByteArray &algorithm, const QString &userName, const QString &realm,
                                     const QString &password, const QString &nonce, const QByteArray &nc,
                                     const QByteArray &cnonce, const QByteArray &qop, const QByteArray &method,
                                     const QByteArray &uri, const QByteArray &body);

private:
    Scheme scheme_ = Scheme::None;
    VKAuthenticationChallengeInfo challenge_;
    QByteArray algorithm_; // Digest: "MD5", "MD5-sess", "SHA-256", "SHA-256-sess"
    QByteArray qop_;       // Digest: "auth", "auth-int" or empty
    quint32 nonceCount_ = 0;
};

} // namespace pravon
