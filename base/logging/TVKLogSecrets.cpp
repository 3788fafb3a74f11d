#include "base/logging/TVKLogSecrets.h"

#include <QStringList>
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

} // namespace

bool TVKLogSecrets::registerSecret(const QString &secret) {
    if (secret.size() < MinimumLength)
        return false;
    // The secret as it is, and as a plug-in echoes it in a URL's query or a form body.
    QStringList forms{secret};
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(secret));
    if (encoded != secret)
        forms << encoded;
    Registry &state = registry();
    std::lock_guard<std::mutex> guard(state.lock);
    auto next = std::make_shared<QStringList>(*state.secrets);
    for (const QString &form : forms) {
        if (!next->contains(form, Qt::CaseInsensitive))
            next->append(form);
    }
    if (next->size() == state.secrets->size())
        return true;
    // The longest first, so that a secret that holds another one is replaced whole.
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
