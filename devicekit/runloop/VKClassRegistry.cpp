/*
 * Keeps the registered objects in one process-wide table, with every access under one mutex. Both
 * are function-local statics, created on first use, so registration also works during static
 * initialisation.
 */
#include "devicekit/runloop/VKClassRegistry.h"

#include <QHash>
#include <mutex>

namespace pravon {

namespace {
std::mutex &registryLock() {
    static std::mutex lock;
    return lock;
}
QHash<QString, std::any> &registry() {
    static QHash<QString, std::any> classes;
    return classes;
}
} // namespace

void VKClassRegistry::store(const QString &name, std::any classObject) {
    std::lock_guard<std::mutex> lock(registryLock());
    registry().insert(name, std::move(classObject));
}

std::any VKClassRegistry::lookup(const QString &name) {
    std::lock_guard<std::mutex> lock(registryLock());
    return registry().value(name);
}

void VKClassRegistry::unregisterClass(const QString &name) {
    // Declared before the lock, so the mutex is already released when the removed object is
    // destroyed, and its destructor may call the registry.
    std::any removed;
    std::lock_guard<std::mutex> lock(registryLock());
    removed = registry().take(name);
}

} // namespace pravon
