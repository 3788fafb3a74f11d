// The user's folders for this program: logs ($XDG_STATE_HOME/<app>, default
// ~/.local/state/<app>), caches ($XDG_CACHE_HOME/<app>, default ~/.cache/<app>) and a private
// temporary folder (QDir::tempPath()/pravon-<uid>, mode 0700). <app> is the application name
// of QCoreApplication unless one is given. Each folder is created when missing.
//
// The temporary folder lives in a directory other users can write to, so it is trusted only when
// it is a real directory (not a link) owned by this user; its mode is then tightened to 0700.
// A link or non-directory owned by this user is replaced; anything owned by another user is
// refused with an error rather than used.
// Threads: safe from any thread. Owns nothing.
#pragma once

#include "platform/foundation/Error.h"

#include <QString>
#include <sys/types.h>

namespace pravon {

class UserFolders {
public:
    static inline const QString ErrorDomain = QStringLiteral("pravon.UserFolders");
    enum ErrorCode { CannotCreate = 1, NotTrusted = 2 };

    // Absolute paths with symbolic links resolved; creation failures leave the path unresolved
    // (the caller's later file operations fail and report).
    static QString logsFolder(const QString &appName = {});
    static QString cachesFolder(const QString &appName = {});
    static Result<QString> temporaryFolder();
    // The name of that folder for a user ("pravon-<uid>"): Pakrun takes packages only from the
    // folder of this name that its parent names as its own.
    static QString temporaryFolderName(uid_t uid);

private:
    static QString xdgFolder(const char *variable, const QString &fallbackUnderHome, const QString &appName);
};

} // namespace pravon
