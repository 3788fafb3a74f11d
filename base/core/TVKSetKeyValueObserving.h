// Key-value observing of set-valued keys: an object that offers set-valued keys derives from
// TVKSetKeyValueObserving<T> and announces each change of such a key as a set mutation; its
// observers receive the change as insertion, removal, replacement or plain setting, computed
// against the key's value before the change.
//
// Threads: no ordering between threads is promised; observers run synchronously on the thread
// that changes the set, before the change returns, with no lock held. Owns the observer list.
#pragma once

#include "platform/foundation/Observation.h"

#include <QSet>
#include <QString>
#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace pravon {

template <typename T>
struct TVKSetChange {
    enum class Kind { Setting, Insertion, Removal, Replacement };
    Kind kind = Kind::Setting;
    QSet<T> oldObjects; // removed (removal, replacement)
    QSet<T> newObjects; // added (insertion, replacement)
};

template <typename T>
class TVKSetKeyValueObserving {
public:
    using Observer = std::function<void(const TVKSetChange<T> &)>;

    virtual ~TVKSetKeyValueObserving() = default;

    // Observes changes of the set-valued key `keyPath` while the Observation lives.
    [[nodiscard]] Observation observeSetKeyPath(const QString &keyPath, Observer observer) {
        auto entry = std::make_shared<Entry>(Entry{keyPath, std::move(observer)});
        {
            std::lock_guard<std::mutex> lock(core_->mutex);
            core_->entries.push_back(entry);
        }
        std::weak_ptr<Core> weakCore = core_;
        return Observation([weakCore, entry] {
            if (auto core = weakCore.lock()) {
                std::lock_guard<std::mutex> lock(core->mutex);
                std::erase(core->entries, entry);
            }
        });
    }

    // Announces a change of `key` to its observers.
    void didChangeSetKey(const QString &key, const TVKSetChange<T> &change) {
        std::vector<std::shared_ptr<Entry>> targets;
        {
            std::lock_guard<std::mutex> lock(core_->mutex);
            targets = core_->entries;
        }
        for (const auto &entry : targets) {
            if (entry->keyPath != key)
                continue;
            bool stillRegistered = false;
            {
                std::lock_guard<std::mutex> lock(core_->mutex);
                stillRegistered = std::find(core_->entries.begin(), core_->entries.end(), entry) != core_->entries.end();
            }
            if (stillRegistered)
                entry->observer(change);
        }
    }

    int setObserverCount() const {
        std::lock_guard<std::mutex> lock(core_->mutex);
        return int(core_->entries.size());
    }

private:
    struct Entry {
        QString keyPath;
        Observer observer;
    };
    struct Core {
        std::mutex mutex;
        std::vector<std::shared_ptr<Entry>> entries;
    };
    std::shared_ptr<Core> core_ = std::make_shared<Core>();
};

} // namespace pravon
