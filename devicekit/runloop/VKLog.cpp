/*
 * Caches the registry's answer for the logger class behind one mutex until vkForgetLoggerClass()
 * clears it.
 */
#include "devicekit/runloop/VKLog.h"

#include "devicekit/runloop/VKClassRegistry.h"

#include <mutex>

namespace pravon::detail {

namespace {
std::mutex lookupLock;
// Kept apart from the pointer so that a null answer is cached too.
bool lookedUp = false;
std::shared_ptr<IVKLoggerClass> loggerClass;
} // namespace

std::shared_ptr<IVKLoggerClass> vkLoggerClass() {
    {
        std::lock_guard<std::mutex> lock(lookupLock);
        if (lookedUp)
            return loggerClass;
    }
    // The look-up runs outside the lock; a concurrent first call only repeats it.
    std::shared_ptr<IVKLoggerClass> found = VKClassRegistry::classNamed<IVKLoggerClass>(VKLoggerClassName);
    std::lock_guard<std::mutex> lock(lookupLock);
    // Tested again because another thread may have stored its answer between the two locks; the
    // first stored one wins.
    if (!lookedUp) {
        loggerClass = std::move(found);
        lookedUp = true;
    }
    return loggerClass;
}

void vkForgetLoggerClass() {
    // Destroyed after the lock, so releasing the class never happens under it.
    std::shared_ptr<IVKLoggerClass> released;
    std::lock_guard<std::mutex> lock(lookupLock);
    released = std::move(loggerClass);
    lookedUp = false;
}

} // namespace pravon::detail
