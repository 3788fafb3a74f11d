#include "base/logging/TVKLogSecrets.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <mutex>

namespace pravon {

namespace {

struct Registry {
    std::mutex lock;
    // Replaced, never changed in place: a writer redacts with the list it took under the lock.
    std::shared_ptr<const QStringList> secrets = std::make_shared<const QStringList>();
};

// Never destroyed: lines may be written while the program's statics are being torn down.
Registry &registry() {
    static Registry *state = new Registry;
    return *state;
}

std::shared_ptr<const QStringList> currentSecrets() {
    Registry &state = registry();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.secrets;
}

// The base64 characters that stand for the bytes alone when they begin `offset` bytes (0 to 2)
// after a three-byte boundary of a longer text: the characters whose six bits all come from them.
QString base64Run(const QByteArray &bytes, int offset, QByteArray::Base64Options alphabet) {
    const QByteArray padded = QByteArray(offset, '\0') + bytes + QByteArray(2, '\0');
    const QByteArray encoded = padded.toBase64(alphabet);
    const qsizetype first = (8 * offset + 5) / 6;
    const qsizetype end = 8 * (offset + bytes.size()) / 6;
    return QString::fromLatin1(encoded.mid(first, end - first));
}

// As a JSON string's content: the encoder's own form (quotes, backslashes and control characters
// escaped) and the stricter one that also escapes "/" and everything beyond ASCII.
QStringList jsonForms(const QString &secret) {
    const QByteArray array = QJsonDocument(QJsonArray{secret}).toJson(QJsonDocument::Compact);
    const QString plain = QString::fromUtf8(array.mid(2, array.size() - 4));
    QString strict;
    for (const QChar c : plain) {
        if (c == u'/')
            strict += QStringLiteral("\\/");
        else if (c.unicode() > 0x7e)
            strict += QStringLiteral("\\u%1").arg(uint(c.unicode()), 4, 16, QLatin1Char('0'));
        else
            strict += c;
    }
    return {plain, strict};
}

} // namespace

QStringList TVKLogSecrets::formsOf(const QString &secret, const QString &identity) {
    if (secret.size() < MinimumLength)
        return {};
    const QByteArray bytes = secret.toUtf8();
    QStringList forms{secret};
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(secret));
    forms << encoded << QString(encoded).replace(QStringLiteral("%20"), QStringLiteral("+"));
    forms << QString::fromLatin1(bytes.toHex());
    forms << QString::fromLatin1(bytes.toBase64());
    if (!identity.isEmpty())
        forms << QString::fromLatin1((identity.toUtf8() + ':' + bytes).toBase64());
    for (int offset = 0; offset < 3; ++offset)
        for (const auto alphabet : {QByteArray::Base64Encoding, QByteArray::Base64UrlEncoding})
            forms << base64Run(bytes, offset, alphabet);
    forms << jsonForms(secret);
    QStringList out;
    for (const QString &form : forms)
        if (form.size() >= MinimumLength && !out.contains(form, Qt::CaseInsensitive))
            out << form;
    // The longest first, so that a form that holds another one is replaced whole.
    std::stable_sort(out.begin(), out.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return out;
}

bool TVKLogSecrets::registerSecret(const QString &secret, const QString &identity) {
    const QStringList forms = formsOf(secret, identity);
    if (forms.isEmpty())
        return false;
    Registry &state = registry();
    std::lock_guard<std::mutex> guard(state.lock);
    auto next = std::make_shared<QStringList>(*state.secrets);
    for (const QString &form : forms) {
        if (!next->contains(form, Qt::CaseInsensitive))
            next->append(form);
    }
    if (next->size() == state.secrets->size())
        return true;
    std::stable_sort(next->begin(), next->end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
    state.secrets = std::move(next);
    return true;
}

QString TVKLogSecrets::redacted(const QString &text) {
    const std::shared_ptr<const QStringList> secrets = currentSecrets();
    QString out = text;
    for (const QString &secret : *secrets)
        if (out.contains(secret, Qt::CaseInsensitive))
            out.replace(secret, Redaction, Qt::CaseInsensitive);
    return out;
}

} // namespace pravon
