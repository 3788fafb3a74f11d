// Loads a setup-task plug-in (a shared library with a Qt plug-in's metadata) and answers its
// principal object as the interface asked for. The plug-in's path is resolved once (links
// followed); that resolved path is checked and that same string is loaded. It is loaded only when
// every folder from / down to it and the file itself belong to an allowed owner (root; also the
// running user in a development build) and none may be written by group or others - the one
// exception being a sticky folder owned by root (like /tmp), whose next entry only its owner can
// rename or remove, so that entry must belong to an allowed owner. Code another user could change
// or swap is never run. After loading, the file is read again and must still be the checked one
// (same device and inode). A refused or unloadable plug-in is logged and answered as an error.
// Threads: the main thread. Owns: the library loader, whose principal object lives as long as
// the loader (the library stays loaded for the rest of the process).
#pragma once

#include "platform/foundation/Error.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sys/types.h>

class QPluginLoader;

namespace pravon {

class TVKPlugInLoader {
public:
    static inline const QString ErrorDomain = QStringLiteral("com.qz.pravon.PlugInLoader");
    enum Code : int { NotFound = 1, Unsafe = 2, LoadFailed = 3, WrongInterface = 4 };

    // One entry of a path as lstat answers it (a link is answered as the link, not its target).
    struct PathEntry {
        uid_t owner = 0;
        mode_t mode = 0;
        dev_t device = 0;
        ino_t inode = 0;
    };
    // Reads one entry; nullopt when it cannot be read.
    using EntryReader = std::function<std::optional<PathEntry>(const QString &path)>;
    static std::optional<PathEntry> readEntry(const QString &path);

    // Root, and in a development build also the running user.
    static std::set<uid_t> defaultAllowedOwners();

    // The reader is lstat; another one lets a test play entries it cannot make without root.
    explicit TVKPlugInLoader(std::set<uid_t> allowedOwners = defaultAllowedOwners(),
                             EntryReader reader = readEntry);
    ~TVKPlugInLoader();
    TVKPlugInLoader(const TVKPlugInLoader &) = delete;
    TVKPlugInLoader &operator=(const TVKPlugInLoader &) = delete;

    // Checks a resolved path (absolute, clean, no links) entry by entry from / down: each folder
    // and the file must belong to one of the owners and be writable by nobody else; a folder
    // that is a link or a file that is not a regular file is refused; a sticky folder owned by
    // root passes whoever may write it, its next entry being held to the owners. Answers the
    // file's entry, or why not (code Unsafe or NotFound).
    static Result<PathEntry> checkChain(const QString &resolvedPath, const std::set<uid_t> &owners,
                                        const EntryReader &reader);

    // Null when the plug-in at the path (links resolved) passes checkChain, else why not.
    std::optional<Error> checkOwnership(const QString &path) const;

    // The principal object of the plug-in at the path as the interface T (declared with
    // Q_DECLARE_INTERFACE). Loads one plug-in per loader.
    template <typename T> Result<T *> load(const QString &path) {
        Result<QObject *> object = loadObject(path);
        if (!object)
            return object.error();
        if (T *typed = qobject_cast<T *>(object.value()))
            return typed;
        return refuse(path, Error::make(ErrorDomain, WrongInterface,
                                        QStringLiteral("the plug-in has another interface")));
    }

private:
    Result<QObject *> loadObject(const QString &path);
    Error refuse(const QString &path, const Error &error) const;

    std::set<uid_t> allowedOwners_;
    EntryReader reader_;
    std::unique_ptr<QPluginLoader> loader_;
};

} // namespace pravon
