// Turns the set mutations of an observed object's set-valued key path into calls of a union
// handler (added objects) and a minus handler (removed objects); a replacement calls the minus
// handler, then the union handler; a plain setting calls nothing. Each handler receives the
// observer's owner.
//
// Threads: handlers run on the thread that changes the observed set. Keeps the observed object;
// the owner is not owned (it outlives the observer).
#pragma once

#include "base/core/TVKSetKeyValueObserving.h"

#include <functional>
#include <memory>

namespace pravon {

template <typename T, typename Owner>
class TVKSetObserver {
public:
    using Handler = std::function<void(Owner *owner, const QSet<T> &objects)>;

    // Not yet observing.
    TVKSetObserver(Owner *owner, std::shared_ptr<TVKSetKeyValueObserving<T>> object, QString keyPath)
        : owner_(owner), object_(std::move(object)), keyPath_(std::move(keyPath)) {}
    // Still observing: unregisters.
    ~TVKSetObserver() { stopObserving(); }
    TVKSetObserver(const TVKSetObserver &) = delete;
    TVKSetObserver &operator=(const TVKSetObserver &) = delete;

    void startObserving() {
        if (observation_.isActive() || !object_)
            return;
        observation_ = object_->observeSetKeyPath(keyPath_, [this](const TVKSetChange<T> &change) { handle(change); });
    }
    void stopObserving() { observation_.cancel(); }
    bool isObserving() const { return observation_.isActive(); }

    void setUnionHandler(Handler handler) { unionHandler_ = std::move(handler); }
    void setMinusHandler(Handler handler) { minusHandler_ = std::move(handler); }
    const Handler &unionHandler() const { return unionHandler_; }
    const Handler &minusHandler() const { return minusHandler_; }

    Owner *owner() const { return owner_; }
    const std::shared_ptr<TVKSetKeyValueObserving<T>> &object() const { return object_; }
    void setObject(std::shared_ptr<TVKSetKeyValueObserving<T>> object) { object_ = std::move(object); }
    const QString &keyPath() const { return keyPath_; }
    void setKeyPath(const QString &keyPath) { keyPath_ = keyPath; }

private:
    void handle(const TVKSetChange<T> &change) {
        using Kind = typename TVKSetChange<T>::Kind;
        switch (change.kind) {
        case Kind::Insertion:
            if (unionHandler_)
                unionHandler_(owner_, change.newObjects);
            break;
        case Kind::Removal:
            if (minusHandler_)
                minusHandler_(owner_, change.oldObjects);
            break;
        case Kind::Replacement:
            if (minusHandler_)
                minusHandler_(owner_, change.oldObjects);
            if (unionHandler_)
                unionHandler_(owner_, change.newObjects);
            break;
        case Kind::Setting:
            break;
        }
    }

    Owner *owner_;
    std::shared_ptr<TVKSetKeyValueObserving<T>> object_;
    QString keyPath_;
    Handler unionHandler_;
    Handler minusHandler_;
    Observation observation_;
};

} // namespace pravon
