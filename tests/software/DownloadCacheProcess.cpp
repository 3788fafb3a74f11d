// A process that uses the program's shared download cache as a run of Pravon does, for the
// tests of what one run's quit leaves of another's packages:
//   download-cache-process keep|quit [<application folder name>]
// Both roles put a package into the shared cache's folder (in the private temporary folder
// below TMPDIR; in the application folder named, as the program whose cache that is names it,
// when one is given), record it, and print "ready <process id> <package path>". "quit" then deletes
// its entire download folder, as Pravon does when it quits, and ends. "keep" waits for a line on
// its standard input, prints "kept" when its package is still there or "lost" when it is not,
// then deletes its folder as well. Exits with 2 when it cannot set itself up.
// Main thread only.
#include "platform/foundation/UserFolders.h"
#include "software/components/TVKSoftwareComponent.h"
#include "software/downloads/TVKSoftwareDownloadCache.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <unistd.h>

using namespace pravon;

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Pravon"));
    const QString role = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (role != QLatin1String("keep") && role != QLatin1String("quit")) {
        std::fprintf(stderr, "usage: download-cache-process keep|quit\n");
        return 2;
    }
    // The shared cache as the program makes it, under the given application folder name.
    std::optional<TVKSoftwareDownloadCache> named;
    if (argc > 2)
        named.emplace(&UserFolders::temporaryFolder, QString::fromLocal8Bit(argv[2]),
                      TVKSoftwareDownloadCache::processFolderNameOfThisProcess());
    TVKSoftwareDownloadCache &cache = named ? *named : TVKSoftwareDownloadCache::defaultCache();
    if (!cache.isAppFolderUsed()) {
        std::fprintf(stderr, "no download folder of the application's own\n");
        return 2;
    }
    // A package in a folder of its own, as an installation moves each downloaded package.
    const QString folder = QDir(cache.tempFolderPath()).filePath(QStringLiteral("SoftwareComponentInstallations/") + role);
    const QString package = QDir(folder).filePath(QStringLiteral("qz-package.deb"));
    QFile file(package);
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) || file.write("package") != 7) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(package));
        return 2;
    }
    file.close();
    const std::optional<TVKSoftwareComponent> component = TVKSoftwareComponent::softwareComponentWithPackageIdentifier(
        QStringLiteral("qz-package-") + role, QStringLiteral("1.0"), TVKComponentType::InstallerPackage,
        TVKSolutionType::EssentialRequired, QString());
    if (!component)
        return 2;
    cache.addDownloadedFile(package, *component);
    std::printf("ready %lld %s\n", static_cast<long long>(::getpid()), qPrintable(package));
    std::fflush(stdout);

    if (role == QLatin1String("keep")) {
        std::string line;
        std::getline(std::cin, line);
        std::printf("%s\n", QFileInfo::exists(package) ? "kept" : "lost");
        std::fflush(stdout);
    }
    cache.deleteEntireTempFolder();
    return 0;
}
