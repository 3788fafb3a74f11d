// Whether the current user is an administrator: a listed member of the administrator group,
// which on this platform is a setting ("AdministratorGroup"; by default "lpadmin", the group the
// local print server treats as its administrators). Reads the user and group databases
// synchronously; any thread. No state.
#pragma once

#include <QSet>
#include <QString>
#include <optional>

namespace pravon {

class TVKUserManagement {
public:
    static inline const QString AdministratorGroupKey = QStringLiteral("AdministratorGroup");
    static inline const QString DefaultAdministratorGroup = QStringLiteral("lpadmin");

    // The account name of the process's real user; none when the user database has no entry.
    static std::optional<QString> currentUserName();
    // The member names the group database lists for the group; none for an empty name or a
    // group that does not exist. Members only through their primary group are not listed.
    static std::optional<QSet<QString>> membersOfGroup(const QString &groupName);
    // The administrator group's name from the settings.
    static QString administratorGroupName();
    // The current user is listed among the administrator group's members.
    static bool isCurrentUserAdministrator();
};

} // namespace pravon
