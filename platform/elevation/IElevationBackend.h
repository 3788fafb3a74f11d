// Starting a program with the administrator right. The real backend runs it through pkexec,
// which asks the user (polkit) and then runs the program in the same process, or starts it
// directly when this process already runs as root. The simulated backend starts it directly
// with this process's rights, or answers as a cancelled or unavailable authorization.
//
// Threads: the backends hold no mutable state; any thread.
#pragma once

#include "platform/foundation/Error.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace pravon {

struct ElevatedLaunch {
    QString program;
    QStringList arguments;
    // The command runs as another user (root through pkexec): this process can neither end it
    // nor should it; it is left to finish its work.
    bool asAnotherUser = false;
    // Variables of this process's environment the command must not see (the elevation tool
    // refuses to run for some values the program never needs).
    QStringList removedEnvironment;

    // The command's environment: this process's, less removedEnvironment.
    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString &name : removedEnvironment)
            environment.remove(name);
        return environment;
    }
};

class IElevationBackend {
public:
    static inline const QString ErrorDomain = QStringLiteral("pravon.Elevation");
    enum ErrorCode {
        Cancelled = 1,   // the user dismissed the authorization
        Unavailable = 2, // no way to obtain the right on this system
        Refused = 3,     // the authorization was refused
    };

    virtual ~IElevationBackend() = default;

    // The command that runs `program` with `arguments` with the administrator right, or why it
    // cannot be run.
    virtual Result<ElevatedLaunch> launchCommand(const QString &program,
                                                 const QStringList &arguments) const = 0;
    // What an exit status of that command says about the authorization: nullopt when the status
    // is the program's own, else the authorization's error (the program never ran).
    virtual std::optional<Error> authorizationFailure(int exitStatus) const = 0;
    // True when the command of launchCommand() asks the user for the right (the user's password)
    // before the program runs; false when it starts the program without asking.
    virtual bool asksForPassword() const = 0;
    // True when the program that command starts runs in this process's environment (its home
    // and settings folders), so it reads the settings this process reads; false when the
    // elevation gives it another one (pkexec resets it to root's, with root's home).
    virtual bool keepsCallersSettings() const = 0;
};

using IElevationBackendRef = std::shared_ptr<const IElevationBackend>;

} // namespace pravon
