// The process-wide table from archived class names to the factories that decode them.
// A class must be registered before an archive holding it is decoded. Register from an explicit
// set-up function of the library that owns the classes (called at start-up and by its tests),
// not from static initialisers: static libraries drop unreferenced initialisers.
// Threads: safe from any thread. Owns: the table (entries are never removed).
#pragma once

#include "platform/foundation/Coding.h"

#include <QString>
#include <functional>

namespace pravon {

class CodingRegistry {
public:
    // Builds the object from its fields. Returning nullptr decodes the value as null; calling
    // coder.failWithError(...) makes the whole decoding fail.
    using Factory = std::function<CodingObject(KeyedUnarchiver &coder)>;

    // Registering a name again replaces its factory.
    static void registerClass(const QString &className, Factory factory);
    // For a class T with `static std::shared_ptr<T> decode(KeyedUnarchiver &)`.
    template <typename T> static void registerClass(const QString &className) {
        registerClass(className, [](KeyedUnarchiver &coder) -> CodingObject { return T::decode(coder); });
    }
    static bool isRegistered(const QString &className);
    // The factory, or an empty function for an unknown name.
    static Factory factory(const QString &className);
};

} // namespace pravon
