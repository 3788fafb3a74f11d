// A holder of one unowned object, through which blocks reach an owner without keeping it alive.
// Used on the main thread. The owner that stores itself here stores null again before it goes
// away; blocks test for null before they use it.
#pragma once

#include <memory>

namespace pravon {

template <typename T>
class TVKWeakReferenceHolder {
public:
    static std::shared_ptr<TVKWeakReferenceHolder> make() { return std::make_shared<TVKWeakReferenceHolder>(); }

    T *representedObject() const { return representedObject_; }
    void setRepresentedObject(T *object) { representedObject_ = object; }

private:
    T *representedObject_ = nullptr;
};

} // namespace pravon
