// A registry of named classes: an object that stands for a class's class methods is registered
// under the class's name, and code that must not link against that class finds it by name at
// run time (the kit's log finds the application's logger so). Any thread; owns the registered
// objects.
#pragma once

#include <QString>
#include <any>
#include <memory>

namespace pravon {

class VKClassRegistry {
public:
    // Registers `classObject` under `name`, replacing an earlier registration.
    template <typename Interface>
    static void registerClass(const QString &name, std::shared_ptr<Interface> classObject) {
        store(name, std::any(std::move(classObject)));
    }
    // The object registered under `name` when it was registered as an `Interface`; null
    // otherwise (no such class, or another interface).
    template <typename Interface>
    static std::shared_ptr<Interface> classNamed(const QString &name) {
        const std::any found = lookup(name);
        if (const auto *object = std::any_cast<std::shared_ptr<Interface>>(&found))
            return *object;
        return nullptr;
    }
    static void unregisterClass(const QString &name);

private:
    static void store(const QString &name, std::any classObject);
    static std::any lookup(const QString &name);
};

} // namespace pravon
