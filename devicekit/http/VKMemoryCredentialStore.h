// Credentials kept in memory for the life of the store (tests and systems without a Secret
// Service). Any thread.
#pragma once

#include "devicekit/http/IVKCredentialStore.h"

#include <QList>
#include <QPair>
#include <mutex>

namespace pravon {

class VKMemoryCredentialStore : public IVKCredentialStore {
public:
    void add(const VKURLProtectionSpace &space, const VKURLCredential &credential) {
        std::lock_guard lock(mutex_);
        entries_.append({space, credential});
    }
    // Answers at once.
    std::optional<VKURLCredential> credentialForProtectionSpace(const VKURLProtectionSpace &space,
                                                                const std::function<bool()> &) override {
        std::lock_guard lock(mutex_);
        for (const auto &e : entries_) {
            if (e.first == space && !e.second.password.isNull())
                return e.second;
        }
        return std::nullopt;
    }

private:
    std::mutex mutex_;
    QList<QPair<VKURLProtectionSpace, VKURLCredential>> entries_;
};

} // namespace pravon
