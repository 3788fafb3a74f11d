#include "platform/elevation/PkexecElevationBackend.h"

#include <QFileInfo>
#include <unistd.h>

namespace pravon {

bool PkexecElevationBackend::runsAsRoot() const {
    return mode_ == Mode::Automatic && ::geteuid() == 0;
}

Result<ElevatedLaunch> PkexecElevationBackend::launchCommand(const QString &program,
                                                             const QStringList &arguments) const {
    if (runsAsRoot())
        return ElevatedLaunch{program, arguments};
    if (!QFileInfo(pkexecPath_).isExecutable())
        return Error::make(ErrorDomain, Unavailable, QStringLiteral("pkexec is not available"));
    // pkexec takes the program's absolute path; "--" is not needed since the path comes first.
    QStringList wrapped{QFileInfo(program).absoluteFilePath()};
    wrapped += arguments;
    // pkexec refuses to run anything (status 127, as for a refused authorization) when SHELL
    // names a shell /etc/shells does not list; the program never uses the caller's shell, and
    // without SHELL pkexec gives it the target user's.
    return ElevatedLaunch{pkexecPath_, wrapped, true, {QStringLiteral("SHELL")}};
}

std::optional<Error> PkexecElevationBackend::authorizationFailure(int exitStatus) const {
    if (runsAsRoot())
        return std::nullopt;
    if (exitStatus == 126)
        return Error::make(ErrorDomain, Cancelled, QStringLiteral("authorization cancelled"));
    if (exitStatus == 127)
        return Error::make(ErrorDomain, Refused, QStringLiteral("authorization refused"));
    return std::nullopt;
}

} // namespace pravon
