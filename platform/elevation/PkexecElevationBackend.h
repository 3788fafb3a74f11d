// The real elevation backend: pkexec (polkit asks for the right; the action that names our
// program is installed with it), or a direct start when this process already runs as root.
// Stateless; any thread.
#pragma once

#include "platform/elevation/IElevationBackend.h"

namespace pravon {

class PkexecElevationBackend : public IElevationBackend {
public:
    static inline const QString DefaultPkexecPath = QStringLiteral("/usr/bin/pkexec");

    // Automatic starts the program directly when this process is root; AlwaysPkexec goes through
    // pkexec even then (a stand-in pkexec in the tests, which run as root in their namespace).
    enum class Mode { Automatic, AlwaysPkexec };
    explicit PkexecElevationBackend(QString pkexecPath = DefaultPkexecPath, Mode mode = Mode::Automatic)
        : pkexecPath_(std::move(pkexecPath)), mode_(mode) {}

    Result<ElevatedLaunch> launchCommand(const QString &program, const QStringList &arguments) const override;
    // pkexec answers 126 when the user dismissed the dialog and 127 when it refused or failed.
    std::optional<Error> authorizationFailure(int exitStatus) const override;
    // Through pkexec polkit asks the user; a direct start as root asks nothing.
    bool asksForPassword() const override { return !runsAsRoot(); }
    // pkexec runs the program in root's environment; a direct start as root keeps this one.
    bool keepsCallersSettings() const override { return runsAsRoot(); }

private:
    bool runsAsRoot() const;
    QString pkexecPath_;
    Mode mode_;
};

} // namespace pravon
