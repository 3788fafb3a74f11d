#include "base/core/TVKUserManagement.h"

#include "platform/foundation/UserDefaults.h"

#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace pravon {

namespace {
// The reentrant database calls want a buffer; grow it while they report ERANGE, up to a limit.
constexpr size_t InitialBufferSize = 4096;
constexpr size_t MaximumBufferSize = 1 << 20;
} // namespace

std::optional<QString> TVKUserManagement::currentUserName() {
    std::vector<char> buffer(InitialBufferSize);
    passwd entry{};
    passwd *result = nullptr;
    for (;;) {
        const int rc = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result);
        if (rc == ERANGE && buffer.size() < MaximumBufferSize) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0 || !result || !result->pw_name)
            return std::nullopt;
        return QString::fromLocal8Bit(result->pw_name);
    }
}

std::optional<QSet<QString>> TVKUserManagement::membersOfGroup(const QString &groupName) {
    if (groupName.isEmpty())
        return std::nullopt;
    const QByteArray name = groupName.toLocal8Bit();
    std::vector<char> buffer(InitialBufferSize);
    group entry{};
    group *result = nullptr;
    for (;;) {
        const int rc = getgrnam_r(name.constData(), &entry, buffer.data(), buffer.size(), &result);
        if (rc == ERANGE && buffer.size() < MaximumBufferSize) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0 || !result)
            return std::nullopt;
        QSet<QString> members;
        for (char **member = result->gr_mem; member && *member; ++member)
            members.insert(QString::fromLocal8Bit(*member));
        return members;
    }
}

QString TVKUserManagement::administratorGroupName() {
    const QString configured = UserDefaults::standard().stringForKey(AdministratorGroupKey);
    return configured.isEmpty() ? DefaultAdministratorGroup : configured;
}

bool TVKUserManagement::isCurrentUserAdministrator() {
    const auto user = currentUserName();
    const auto members = membersOfGroup(administratorGroupName());
    return user && members && members->contains(*user);
}

} // namespace pravon
