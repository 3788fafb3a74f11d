// A named notification: its name, the object that posted it (an identity used for filtering,
// with a type-checked accessor) and user information. Plain values; the object pointer is only
// valid while the notification is being delivered.
#pragma once

#include <QString>
#include <QVariantMap>
#include <typeindex>
#include <typeinfo>

namespace pravon {

// The sender of a notification. Observers filter on the pointer's identity; an observer that
// needs the sender itself asks for it with the exact type it was posted as (`as<T>()`), which
// answers nullptr for any other type, so a wrong cast cannot happen. A null NotificationObject
// means "no object" when posting and "any object" when observing.
class NotificationObject {
public:
    NotificationObject() = default;
    NotificationObject(std::nullptr_t) {}
    template <typename T> NotificationObject(const T *object) : ptr_(object), type_(typeid(T)) {}

    bool isNull() const { return ptr_ == nullptr; }
    const void *identity() const { return ptr_; }

    // The sender when it was posted as a T (exact type, not a base or derived class).
    template <typename T> T *as() const {
        if (ptr_ == nullptr || type_ != std::type_index(typeid(T)))
            return nullptr;
        return const_cast<T *>(static_cast<const T *>(ptr_));
    }

    bool operator==(const NotificationObject &other) const { return ptr_ == other.ptr_; }

private:
    const void *ptr_ = nullptr;
    std::type_index type_ = std::type_index(typeid(void));
};

struct Notification {
    QString name;
    NotificationObject object;
    QVariantMap userInfo;
};

} // namespace pravon
