// Named notifications within the process: observers register for a name (or any name) and an
// object (or any object); a post is delivered synchronously, on the posting thread, to every
// observer that matches, in registration order.
//
// Threads: registration, removal and posting are safe from any thread. Callbacks run on the
// posting thread with no lock held, so they may post, add or remove observers (themselves
// included). An observer added during a delivery is not called for that delivery; an observer
// removed during a delivery is not called after the removal (on the same thread). A callback
// already running on another thread when removeObserver returns may still finish.
// Owns: the observer table.
#pragma once

#include "platform/foundation/Notification.h"

#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace pravon {

class NotificationCenter {
public:
    using Callback = std::function<void(const Notification &)>;

    // Identifies one registration; 0 is never issued (a default token removes nothing).
    struct ObserverToken {
        quint64 id = 0;
        bool isValid() const { return id != 0; }
        bool operator==(const ObserverToken &) const = default;
    };

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter &) = delete;
    NotificationCenter &operator=(const NotificationCenter &) = delete;

    // The process-wide centre.
    static NotificationCenter &defaultCenter();

    // An empty name matches every name; a null object matches every object.
    ObserverToken addObserver(const QString &name, NotificationObject object, Callback callback);
    void removeObserver(ObserverToken token);

    void post(const Notification &notification);
    void post(const QString &name, NotificationObject object = {}, const QVariantMap &userInfo = {});

    // Number of registered observers (for diagnostics and tests).
    int observerCount() const;

private:
    struct Entry;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Entry>> entries_;
    quint64 nextId_ = 1;
};

} // namespace pravon
