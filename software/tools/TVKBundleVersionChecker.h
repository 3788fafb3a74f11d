// The installed version of an application, found by its identifier (reverse-DNS, as
// "com.qz.pravon"). An application is installed by a package that owns its desktop entry
// "<desktop entries folder>/<identifier>.desktop"; its version is that package's installed
// version in the package database ("dpkg-query"; a test names a fixture database with its admin
// folder). The identifier is matched literally (never as a pattern). When the database knows no
// such application, one known application is looked for at a fixed folder below the
// applications folder (knownPackagesInfo()): a bundle there (resources/Info.json) with exactly
// that identifier gives the version of its info values (bundleVersionFromInfoDictionary()).
// The completion receives the version, or a null string when none is found.
//
// Threads: lives on the thread that makes it (which runs a Qt event loop); the completion is
// called there, never from within checkBundleVersion(). One check at a time; cancel() (or
// destruction) drops the completion.
#pragma once

#include "software/tools/TVKCommandLineToolInvocation.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <functional>

namespace pravon {

class TVKPackageVersionChecker;

class TVKBundleVersionChecker : public QObject, private TVKCommandLineToolInvocationDelegate {
    Q_OBJECT
public:
    using Completion = std::function<void(const QString &version)>;
    struct Locations {
        // The package database to read; the system's own when empty.
        QString adminFolder;
        QString desktopEntriesFolder = QStringLiteral("/usr/share/applications");
        // Where the known applications' folders are.
        QString applicationsFolder = QStringLiteral("/opt");
    };

    explicit TVKBundleVersionChecker(const QString &bundleIdentifier, QObject *parent = nullptr);
    TVKBundleVersionChecker(const QString &bundleIdentifier, Locations locations, QObject *parent = nullptr);
    ~TVKBundleVersionChecker() override;

    QString bundleIdentifier() const { return bundleIdentifier_; }
    // Starts a check; nothing without a completion or while a check runs.
    void checkBundleVersion(Completion completion);
    bool isChecking() const { return checking_; }
    void cancel();

    // Identifier to folder, relative to the applications folder.
    static const QHash<QString, QString> &knownPackagesInfo();
    // The short version ("CFBundleShortVersionString"), joined by "." with the build version
    // ("CFBundleVersion") when that is a non-empty text; null without a short version text.
    static QString bundleVersionFromInfoDictionary(const QVariantMap &info);
    // The packages that own exactly `path`, by the search output of the package database tool
    // ("package[, package...]: path" lines; diversion lines are skipped, architecture
    // qualifiers dropped).
    static QStringList ownersFromSearchOutput(const QByteArray &output, const QString &path);
    // `text` as a search pattern of the tool that matches only itself.
    static QString literalPattern(const QString &text);

private:
    void commandLineToolInvocationDidFinish(TVKCommandLineToolInvocation *invocation, int status,
                                            const QByteArray &output) override;
    void completeWithVersion(const QString &version);
    QString obtainVersionForKnownPackage() const;
    QString desktopEntryPath() const;
    void stop();

    QString bundleIdentifier_;
    Locations locations_;
    Completion completion_;
    bool checking_ = false;
    QPointer<TVKCommandLineToolInvocation> invocation_;
    QPointer<TVKPackageVersionChecker> packageChecker_;
};

} // namespace pravon
