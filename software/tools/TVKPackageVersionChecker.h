// The installed version of a software package, from the package database ("dpkg-query"; the
// caller names another database with its admin folder: a test's fixture, or the one the installer
// tool installs into, TVKInstallerPackageDatabase). The completion receives the version of the
// installed package, or a null string when the package is not installed, the database cannot
// be read, or the name is no valid package name (a name is never taken as a pattern or an
// option).
//
// Threads: lives on the thread that makes it (which runs a Qt event loop); the completion is
// called there. Single use: one check, its completion called at most once; cancel() (or
// destruction) drops it.
#pragma once

#include "software/tools/TVKCommandLineToolInvocation.h"

#include <QObject>
#include <functional>

namespace pravon {

class TVKPackageVersionChecker : public QObject, private TVKCommandLineToolInvocationDelegate {
    Q_OBJECT
public:
    static inline const QString ToolPath = QStringLiteral("/usr/bin/dpkg-query");
    using Completion = std::function<void(const QString &version)>;

    // `adminFolder`: the package database to read; the system's own when empty.
    explicit TVKPackageVersionChecker(const QString &packageID, const QString &adminFolder = QString(),
                                      QObject *parent = nullptr);
    ~TVKPackageVersionChecker() override;

    QString packageID() const { return packageID_; }
    // Starts the check; nothing without a completion or when this checker has started before.
    void checkInstalledVersion(Completion completion);
    void cancel();

    // A Debian package name: lower-case letters, digits, "+", "-" and ".", at least two
    // characters, beginning with a letter or digit.
    static bool isValidPackageName(const QString &name);
    // The version of the first installed entry in the tool's output (lines of status, a tab
    // and the version); null when none is installed.
    static QString installedVersionFromOutput(const QByteArray &output);

private:
    void commandLineToolInvocationDidFinish(TVKCommandLineToolInvocation *invocation, int status,
                                            const QByteArray &output) override;

    QString packageID_;
    QString adminFolder_;
    Completion completion_;
    TVKCommandLineToolInvocation *invocation_ = nullptr;
    bool started_ = false;
};

} // namespace pravon
