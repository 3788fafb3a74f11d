// A list that does not own its elements, for lists of delegates. Lives on its owner's thread;
// owns nothing: whoever adds an element removes it before the element goes away.
#pragma once

#include <QList>

namespace pravon {

template <typename T>
class TVKUnretainedArray {
public:
    void addObject(T *object) { objects_.append(object); }
    void removeObject(T *object) { objects_.removeAll(object); }
    void removeAllObjects() { objects_.clear(); }
    bool containsObject(T *object) const { return objects_.contains(object); }
    qsizetype count() const { return objects_.size(); }
    T *objectAtIndex(qsizetype index) const { return objects_.at(index); }
    // A snapshot, so that callbacks may add or remove elements while the caller iterates.
    QList<T *> allObjects() const { return objects_; }

private:
    QList<T *> objects_;
};

namespace TVKMutableArrayExtentions {
template <typename T>
TVKUnretainedArray<T> com_qz_tarvik_arrayForUnretainedObjects() {
    return {};
}
} // namespace TVKMutableArrayExtentions

} // namespace pravon
