// Starts an installed pakrun the way Pravon's installation pipeline starts it: its package
// runner, with the tool's path and the trust anchor of the installation and Pravon's signing
// origin. The runner checks the tool's signature, starts it (the simulated elevation backend
// starts it directly) and waits until the tool has accepted this process as its parent and
// asked for the package list; then it ends the start. Built in the tree and signed with the
// tree's key, which is the key the installed trust anchor names.
//
// Usage: installed-pakrun-starter PAKRUN TRUST-ANCHOR ORIGIN
// Prints "ready: <socket path of the channel>" and exits 0 when the tool became ready; else says why on
// standard error and exits 1 (2 for a wrong command line).
#include "platform/elevation/SimulatedElevationBackend.h"
#include "software/installer/TVKInstallationPackageRunner.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

using namespace pravon;

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: installed-pakrun-starter PAKRUN TRUST-ANCHOR ORIGIN\n");
        return 2;
    }
    TVKInstallationPackageRunner::Configuration configuration;
    configuration.pakrunPath = arguments.at(1);
    configuration.trust = TVKSignatureTrust({arguments.at(2)});
    configuration.signingOrigin = arguments.at(3);
    configuration.elevation =
        std::make_shared<SimulatedElevationBackend>(SimulatedElevationBackend::Answer::Grant);
    configuration.readyTimeLimit = std::chrono::minutes(2);

    TVKInstallationPackageRunner runner(configuration);
    int status = 1;
    runner.startInstallationScript([&](const std::optional<Error> &error) {
        if (error) {
            std::fprintf(stderr, "pakrun did not become ready: %s\n", qPrintable(error->toString()));
        } else {
            std::printf("ready: %s\n", qPrintable(runner.communicationPortName()));
            status = 0;
            runner.stop();
        }
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    });
    app.exec();
    return status;
}
