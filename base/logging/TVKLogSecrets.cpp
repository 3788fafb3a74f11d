#include "base/logging/TVKLogSecrets.h"

#include <QStringList>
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
    Registry &state = registry();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.secrets->contains(secret, Qt::CaseInsensitive))
        return true;
    auto next = std::make_shared<QStringList>(*state.secrets);
    next->append(secret);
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
