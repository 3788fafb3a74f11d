/*
 * Keeps a mutex-guarded table of observers and delivers each post from a snapshot of it. A
 * registration becomes a shared entry with its own id; posting copies the matching entries under
 * the lock, releases it and then calls them in turn. Removal clears the entry's active flag as
 * well as erasing it, because a snapshot may still hold the entry.
 */
#include "platform/foundation/NotificationCenter.h"

#include <atomic>

namespace pravon {

struct NotificationCenter::Entry {
    quint64 id;
    QString name;
    const void *object;
    Callback callback;
    std::atomic<bool> active{true};

    // Compares addresses only; the type recorded in a NotificationObject plays no part in the
    // filter.
    bool matches(const Notification &n) const {
        return (name.isEmpty() || name == n.name) && (object == nullptr || object == n.object.identity());
    }
};

NotificationCenter::NotificationCenter() = default;
NotificationCenter::~NotificationCenter() = default;

NotificationCenter &NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

NotificationCenter::ObserverToken
NotificationCenter::addObserver(const QString &name, NotificationObject object, Callback callback) {
    std::lock_guard lock(mutex_);
    auto entry = std::make_shared<Entry>();
    entry->id = nextId_++;
    entry->name = name;
    entry->object = object.identity();
    entry->callback = std::move(callback);
    entries_.push_back(entry);
    return ObserverToken{entry->id};
}

void NotificationCenter::removeObserver(ObserverToken token) {
    if (!token.isValid())
        return;
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if ((*it)->id == token.id) {
            // A delivery in progress holds its own reference; the flag stops it from calling.
            (*it)->active.store(false);
            entries_.erase(it);
            return;
        }
    }
}

void NotificationCenter::post(const Notification &notification) {
    std::vector<std::shared_ptr<Entry>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto &e : entries_) {
            if (e->matches(notification))
                targets.push_back(e);
        }
    }
    for (const auto &e : targets) {
        // The flag is read just before the call, not when the snapshot is taken, so a callback
        // that removes a later observer of the same post keeps it from running. An empty callback
        // is skipped, as calling an empty std::function throws.
        if (e->active.load() && e->callback)
            e->callback(notification);
    }
}

void NotificationCenter::post(const QString &name, NotificationObject object, const QVariantMap &userInfo) {
    post(Notification{name, object, userInfo});
}

int NotificationCenter::observerCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(entries_.size());
}

} // namespace pravon
