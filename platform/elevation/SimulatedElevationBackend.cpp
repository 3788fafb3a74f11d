/*
 * Answers each launch request from the one answer fixed at construction, without checking that the
 * program exists.
 */
#include "platform/elevation/SimulatedElevationBackend.h"

namespace pravon {

Result<ElevatedLaunch> SimulatedElevationBackend::launchCommand(const QString &program, const QStringList &arguments) const {
    switch (answer_) {
    case Answer::Cancel:
        return Error::make(ErrorDomain, Cancelled, QStringLiteral("authorization cancelled"));
    case Answer::Unavailable:
        return Error::make(ErrorDomain, Unavailable, QStringLiteral("elevation is not available"));
    case Answer::Grant:
    case Answer::GrantAsAnotherUser:
        break;
    }
    // Both grants start the same command; only asAnotherUser differs, and removedEnvironment stays
    // empty.
    return ElevatedLaunch {program, arguments, answer_ == Answer::GrantAsAnotherUser};
}

} // namespace pravon
