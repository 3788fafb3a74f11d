// The process-wide registry of named run-time classes (VKClass). A class is entered when it is
// first used (its static accessor registers it), and can then be found by its name or by the
// kit's namespace followed by its name.
//
// Thread: any; guarded by one lock. Owns: nothing (classes are static objects).
#pragma once

#include <QString>
#include <QStringList>

namespace pravon {

class VKClass;

class VKClassRegistry {
public:
    // Enters the class under its name; the first class of a name wins.
    static void registerClass(const VKClass &cls);
    // The class of that name (with or without the kit's namespace in front), or nullptr.
    static const VKClass *classNamed(const QString &name);
    static QStringList registeredClassNames();
};

} // namespace pravon
