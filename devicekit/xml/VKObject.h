// The root of the kit's run-time-typed objects: every object has a VKClass, and methods of that
// class can be called by name with string arguments (used by the path expressions of Vesk
// requests and by result classes found by name).
//
// Thread: as the concrete object. Owns: nothing.
#pragma once

#include "devicekit/xml/VKClass.h"

#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

namespace pravon {

class VKObject : public std::enable_shared_from_this<VKObject> {
public:
    VKObject() = default;
    VKObject(const VKObject &) = delete;
    VKObject &operator=(const VKObject &) = delete;
    virtual ~VKObject();

    static const VKClass &staticClass();
    virtual const VKClass &vkClass() const;

    bool isKindOfClass(const VKClass &cls) const { return vkClass().isSubclassOf(cls); }
    bool respondsToSelector(const QString &selector) const { return vkClass().methodNamed(selector); }
    // Calls the method of that selector; std::nullopt when the class has no such method.
    std::optional<QVariant> invoke(const QString &selector, const QStringList &arguments = {});
};

using VKObjectPtr = std::shared_ptr<VKObject>;

} // namespace pravon

// Declares the run-time class accessors of a subclass of VKObject.
#define VK_DECLARE_CLASS()                                                                              \
public:                                                                                                 \
    static const ::pravon::VKClass &staticClass();                                                      \
    const ::pravon::VKClass &vkClass() const override { return staticClass(); }
