// Loads a setup-task plug-in (a shared library with a Qt plug-in's metadata) and answers its
// principal object as the interface asked for. A plug-in is loaded only when its file and the
// folder holding it (links resolved) belong to an allowed owner (root; also the running user in
// a development build) and neither may be written by group or others: code another user could
// change is never run. A refused or unloadable plug-in is logged and answered as an error.
// Threads: the main thread. Owns: the library loader, whose principal object lives as long as
// the loader (the library stays loaded for the rest of the process).
#pragma once

#include "platform/foundation/Error.h"

#include <QObject>
#include <QString>
#include <memory>
#include <set>
#include <sys/types.h>

class QPluginLoader;

namespace pravon {

class TVKPlugInLoader {
public:
    static inline const QString ErrorDomain = QStringLiteral("com.qz.pravon.PlugInLoader");
    enum Code : int { NotFound = 1, Unsafe = 2, LoadFailed = 3, WrongInterface = 4 };

    // Root, and in a development build also the running user.
    static std::set<uid_t> defaultAllowedOwners();

    explicit TVKPlugInLoader(std::set<uid_t> allowedOwners = defaultAllowedOwners());
    ~TVKPlugInLoader();
    TVKPlugInLoader(const TVKPlugInLoader &) = delete;
    TVKPlugInLoader &operator=(const TVKPlugInLoader &) = delete;

    // Null when the file and its folder pass the check, else why not (code Unsafe or NotFound).
    std::optional<Error> checkOwnership(const QString &path) const;

    // The principal object of the plug-in at the path as the interface T (declared with
    // Q_DECLARE_INTERFACE). Loads one plug-in per loader.
    template <typename T>
    Result<T *> load(const QString &path) {
        Result<QObject *> object = loadObject(path);
        if (!object)
            return object.error();
        if (T *typed = qobject_cast<T *>(object.value()))
            return typed;
        return refuse(path, Error::make(ErrorDomain, WrongInterface, QStringLiteral("the plug-in has another interface")));
    }

private:
    Result<QObject *> loadObject(const QString &path);
    Error refuse(const QString &path, const Error &error) const;

    std::set<uid_t> allowedOwners_;
    std::unique_ptr<QPluginLoader> loader_;
};

} // namespace pravon
