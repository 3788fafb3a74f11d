// Stand-ins for pkexec in the tests, and an environment variable set for a scope. Header-only;
// the thread that runs the test.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

namespace pravon::test {

// A pkexec that checks SHELL as the real one does: a value /etc/shells does not list makes it
// refuse to run anything, with pkexec's message and status 127. Otherwise it runs the program.
inline QString shellCheckingPkexec(const QTemporaryDir &dir) {
    const QString path = dir.filePath(QStringLiteral("pkexec-checks-shell"));
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return {};
    script.write("#!/bin/sh\n"
                 "if shell=$(printenv SHELL) && ! grep -qxF -- \"$shell\" /etc/shells; then\n"
                 "  echo 'The value for the SHELL variable was not found in the /etc/shells file' >&2\n"
                 "  echo 'This incident has been reported.' >&2\n"
                 "  exit 127\n"
                 "fi\n"
                 "exec \"$@\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Sets an environment variable of this process for the scope of the object.
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(const char *name, const QByteArray &value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnvironmentVariable() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable &) = delete;
    ScopedEnvironmentVariable &operator=(const ScopedEnvironmentVariable &) = delete;

private:
    const char *name_;
    bool had_;
    QByteArray old_;
};

} // namespace pravon::test
