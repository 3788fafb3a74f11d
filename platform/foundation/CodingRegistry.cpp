/*
 * Keeps the process's single table of decoding factories, with each access made under its mutex.
 */
#include "platform/foundation/CodingRegistry.h"

#include <QHash>
#include <mutex>

namespace pravon {

namespace {

struct Table {
    std::mutex mutex;
    QHash<QString, CodingRegistry::Factory> factories;
};

// Built on first use, so callers need no set-up order.
Table &table() {
    static Table t;
    return t;
}

} // namespace

void CodingRegistry::registerClass(const QString &className, Factory factory) {
    Table &t = table();
    std::lock_guard lock(t.mutex);
    t.factories.insert(className, std::move(factory));
}

bool CodingRegistry::isRegistered(const QString &className) {
    Table &t = table();
    std::lock_guard lock(t.mutex);
    return t.factories.contains(className);
}

// Hands out a copy, so a factory runs unlocked and may look up others for nested objects.
CodingRegistry::Factory CodingRegistry::factory(const QString &className) {
    Table &t = table();
    std::lock_guard lock(t.mutex);
    return t.factories.value(className);
}

} // namespace pravon
