#include "devicekit/http/VKHTTPAuthentication.h"

#include "devicekit/http/VKURLProtectionSpace.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace pravon {

namespace {

QCryptographicHash::Algorithm hashFor(const QByteArray &algorithm) {
    return algorithm.toUpper().startsWith("SHA-256") ? QCryptographicHash::Sha256 : QCryptographicHash::Md5;
}

QByteArray hexHash(QCryptographicHash::Algorithm a, const QByteArray &data) {
    return QCryptographicHash::hash(data, a).toHex();
}

bool carriable(const QString &s) {
    for (QChar c : s) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

// Header field values hold bytes as Latin-1 characters, both the ones received and the ones
// sent: a parameter of the challenge is these bytes, and so is the Authorization value made here.
QByteArray received(const QString &parameter) {
    return parameter.toLatin1();
}

QByteArray quote(const QByteArray &bytes) {
    QByteArray out = "\"";
    for (char c : bytes) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

} // namespace

std::shared_ptr<VKHTTPAuthentication> VKHTTPAuthentication::makeFromResponse(int statusCode,
                                                                             const VKHTTPHeaderFields &responseHeader) {
    if (statusCode != 401)
        return nullptr;
    QStringList values;
    for (const auto &f : responseHeader.fields()) {
        if (f.first.compare(QLatin1String("WWW-Authenticate"), Qt::CaseInsensitive) == 0)
            values << f.second;
    }
    if (values.isEmpty())
        return nullptr;
    const auto challenges = VKWWWAuthenticateParser::parse(values.join(QStringLiteral(", ")));
    if (!challenges)
        return nullptr;
    auto auth = std::make_shared<VKHTTPAuthentication>();
    for (const auto &c : *challenges) {
        if (c.isScheme(QStringLiteral("Digest"))) {
            const QByteArray algorithm = c.parameter(QStringLiteral("algorithm")).value_or(QStringLiteral("MD5")).toLatin1();
            const QByteArray upper = algorithm.toUpper();
            if (upper != "MD5" && upper != "MD5-SESS" && upper != "SHA-256" && upper != "SHA-256-SESS")
                continue;
            if (!c.parameter(QStringLiteral("nonce")))
                continue;
            QByteArray qop;
            if (auto q = c.parameter(QStringLiteral("qop"))) {
                const QStringList offered = q->split(QLatin1Char(','), Qt::SkipEmptyParts);
                for (const QString &o : offered) {
                    if (o.trimmed() == QLatin1String("auth"))
                        qop = "auth";
                }
                if (qop.isEmpty()) {
                    for (const QString &o : offered) {
                        if (o.trimmed() == QLatin1String("auth-int"))
                            qop = "auth-int";
                    }
                }
                if (qop.isEmpty())
                    continue;
            }
            // Of several Digest challenges the first supported one wins; SHA-256 is preferred.
            if (auth->scheme_ != Scheme::Digest || (hashFor(algorithm) == QCryptographicHash::Sha256 &&
                                                    hashFor(auth->algorithm_) != QCryptographicHash::Sha256)) {
                auth->scheme_ = Scheme::Digest;
                auth->challenge_ = c;
                auth->algorithm_ = algorithm;
                auth->qop_ = qop;
            }
        } else if (c.isScheme(QStringLiteral("Basic")) && auth->scheme_ == Scheme::None) {
            auth->scheme_ = Scheme::Basic;
            auth->challenge_ = c;
        }
    }
    return auth;
}

QString VKHTTPAuthentication::realm() const {
    return challenge_.parameter(QStringLiteral("realm")).value_or(QString());
}

QString VKHTTPAuthentication::method() const {
    switch (scheme_) {
    case Scheme::Basic:
        return VKURLProtectionSpace::authenticationMethodHTTPBasic();
    case Scheme::Digest:
        return VKURLProtectionSpace::authenticationMethodHTTPDigest();
    case Scheme::None:
        break;
    }
    return {};
}

QByteArray VKHTTPAuthentication::digestResponse(const QByteArray &algorithm, const QString &userName,
                                                const QString &realm, const QString &password,
                                                const QString &nonce, const QByteArray &nc,
                                                const QByteArray &cnonce, const QByteArray &qop,
                                                const QByteArray &method, const QByteArray &uri,
                                                const QByteArray &body) {
    // The user name and password as UTF-8; the realm and nonce as the bytes the challenge
    // carried, which are the bytes sent back.
    const auto h = hashFor(algorithm);
    const QByteArray nonceBytes = received(nonce);
    QByteArray ha1 = hexHash(h, userName.toUtf8() + ':' + received(realm) + ':' + password.toUtf8());
    if (algorithm.toUpper().endsWith("-SESS"))
        ha1 = hexHash(h, ha1 + ':' + nonceBytes + ':' + cnonce);
    QByteArray a2 = method + ':' + uri;
    if (qop == "auth-int")
        a2 += ':' + hexHash(h, body);
    const QByteArray ha2 = hexHash(h, a2);
    if (qop.isEmpty())
        return hexHash(h, ha1 + ':' + nonceBytes + ':' + ha2);
    return hexHash(h, ha1 + ':' + nonceBytes + ':' + nc + ':' + cnonce + ':' + qop + ':' + ha2);
}

bool VKHTTPAuthentication::applyCredentials(VKHTTPMessage &request, const QString &userName,
                                            const QString &password) {
    if (!isValid() || !carriable(userName) || !carriable(password))
        return false;
    if (scheme_ == Scheme::Basic) {
        request.setHeaderField(QStringLiteral("Authorization"),
                               QStringLiteral("Basic ") +
                                   QString::fromLatin1((userName + QLatin1Char(':') + password).toUtf8().toBase64()));
        return true;
    }
    const QString nonce = challenge_.parameter(QStringLiteral("nonce")).value_or(QString());
    QByteArray uri = request.url().path(QUrl::FullyEncoded).toLatin1();
    if (uri.isEmpty())
        uri = "/";
    if (request.url().hasQuery())
        uri += '?' + request.url().query(QUrl::FullyEncoded).toLatin1();
    const QByteArray nc = QByteArray::number(++nonceCount_, 16).rightJustified(8, '0');
    quint32 random[4];
    QRandomGenerator::system()->fillRange(random);
    const QByteArray cnonce = QByteArray(reinterpret_cast<const char *>(random), sizeof random).toHex();
    const QByteArray response = digestResponse(algorithm_, userName, realm(), password, nonce, nc, cnonce, qop_,
                                               request.method(), uri, request.body());
    // The user name goes out as the UTF-8 it was hashed as, the challenge's parameters as the
    // bytes they came as.
    QByteArray value = "Digest username=" + quote(userName.toUtf8()) + ", realm=" + quote(received(realm())) +
                       ", nonce=" + quote(received(nonce)) + ", uri=" + quote(uri) +
                       ", algorithm=" + algorithm_ + ", response=\"" + response + '"';
    if (auto opaque = challenge_.parameter(QStringLiteral("opaque")))
        value += ", opaque=" + quote(received(*opaque));
    if (!qop_.isEmpty())
        value += ", qop=" + qop_ + ", nc=" + nc + ", cnonce=\"" + cnonce + '"';
    request.setHeaderField(QStringLiteral("Authorization"), QString::fromLatin1(value));
    return true;
}

} // namespace pravon
