// The copy of the program that asks for the relaunch, for the relaunch test: with the agreements
// accepted and a typed-address device selected, it saves the setup stage and starts the given
// program as the new copy through the setup-stage manager, writes the new copy's process id to
// a file, and ends once the manager asks it to quit (exit 0), or when the relaunch failed
// (exit 2) or nothing happened in time (exit 3).
//   stage-relaunch-driver PROGRAM PID-FILE
#include "app/shell/TVKSetupStageManager.h"
#include "discovery/typedaddress/TVKNotPublishedPrinter.h"
#include "screens/session/TVKSetupSession.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <cstdio>

using namespace pravon;

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Pravon"));
    QCoreApplication::setOrganizationName(QStringLiteral("qz"));
    if (argc != 3) {
        std::fprintf(stderr, "usage: stage-relaunch-driver PROGRAM PID-FILE\n");
        return 64;
    }
    const QString pidFile = QString::fromLocal8Bit(argv[2]);
    TVKSetupStageManager::registerArchivedClasses();

    auto device = std::make_shared<TVKNotPublishedPrinter>(QSet<QString>{QStringLiteral("127.0.0.1")});
    device->setBaseURL(QUrl(QStringLiteral("http://127.0.0.1/")));
    device->setModelName(QStringLiteral("QZ Relaunch 400"));
    device->setLocationDetails(QStringLiteral("127.0.0.1"));
    TVKSetupSession session;
    session.setLicenseAccepted(true);
    session.setSelectedDevice(device);
    session.setAppUsageTrackingEnabled(false);
    session.setDeviceUsageTrackingEnabled(true);

    TVKSetupStageManager::Hooks hooks;
    hooks.session = &session;
    hooks.program = QString::fromLocal8Bit(argv[1]);
    hooks.startDetached = [pidFile](const QString &program, const QStringList &arguments) {
        qint64 pid = 0;
        if (!QProcess::startDetached(program, arguments, QString(), &pid))
            return false;
        QFile file(pidFile);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray::number(pid) + '\n');
        return true;
    };
    hooks.terminate = [] { QCoreApplication::exit(0); };
    hooks.showAlert = [](const QString &message, const QString &) {
        std::fprintf(stderr, "relaunch failed: %s\n", qPrintable(message));
        QCoreApplication::exit(2);
    };
    TVKSetupStageManager manager(std::move(hooks));
    QTimer::singleShot(0, &manager, [&] { manager.restartAppSavingStageForDevice(device); });
    QTimer::singleShot(120000, &app, [] { QCoreApplication::exit(3); });
    return app.exec();
}
