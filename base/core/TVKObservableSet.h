// A set held by an owner whose changes reach the owner's observers of one set-valued key as set
// mutations. The owner answers its key with objects() and outlives the set.
//
// Threads: no lock; observers run synchronously on the thread that changes the set, before the
// change method returns. Owns the members; the owner is not owned.
#pragma once

#include "base/core/TVKSetKeyValueObserving.h"

#include <QSet>
#include <QString>

namespace pravon {

template <typename T>
class TVKObservableSet {
public:
    TVKObservableSet(TVKSetKeyValueObserving<T> *owner, QString key) : owner_(owner), key_(std::move(key)) {}

    // A union with {object}: observers see the insertion of the object when it was no member.
    void addObject(const T &object) {
        TVKSetChange<T> change{TVKSetChange<T>::Kind::Insertion, {}, {}};
        if (!mutableObjects_.contains(object))
            change.newObjects.insert(object);
        mutableObjects_.insert(object);
        announce(change);
    }
    // A minus with {object}: observers see the removal of the object when it was a member.
    void removeObject(const T &object) {
        TVKSetChange<T> change{TVKSetChange<T>::Kind::Removal, {}, {}};
        if (mutableObjects_.contains(object))
            change.oldObjects.insert(object);
        mutableObjects_.remove(object);
        announce(change);
    }
    // Setting the set to the empty set: observers see a replacement that removes every member
    // and adds none.
    void removeAllObjects() {
        TVKSetChange<T> change{TVKSetChange<T>::Kind::Replacement, mutableObjects_, {}};
        mutableObjects_.clear();
        announce(change);
    }

    // The members themselves.
    const QSet<T> &objects() const { return mutableObjects_; }
    QSet<T> &mutableObjects() { return mutableObjects_; }
    TVKSetKeyValueObserving<T> *owner() const { return owner_; }
    const QString &key() const { return key_; }

private:
    void announce(const TVKSetChange<T> &change) {
        if (owner_)
            owner_->didChangeSetKey(key_, change);
    }

    QSet<T> mutableObjects_;
    TVKSetKeyValueObserving<T> *owner_;
    QString key_;
};

} // namespace pravon
