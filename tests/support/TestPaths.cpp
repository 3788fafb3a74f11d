#include "tests/support/TestPaths.h"

#include <QDir>
#include <QProcess>

namespace pravon::test {

QString sourceDir() {
    const QString dir = qEnvironmentVariable("PRAVON_SOURCE_DIR");
    return dir.isEmpty() ? QDir::currentPath() : dir;
}

QString fixture(const QString &relative) {
    return sourceDir() + QStringLiteral("/tests/") + relative;
}

QString veskSimDeviceDir() {
    return sourceDir() + QStringLiteral("/tests/sim/vesk/device");
}

QString outputDir() {
    QString dir = qEnvironmentVariable("PRAVON_TEST_OUTPUT");
    if (dir.isEmpty())
        dir = QDir::tempPath() + QStringLiteral("/pravon-test-output");
    QDir().mkpath(dir);
    return dir;
}

QString peersDir() {
    return qEnvironmentVariable("PRAVON_PEERS_DIR");
}

std::string peerReport(const QString &id) {
    if (peersDir().isEmpty())
        return {};
    QProcess why;
    why.setProcessChannelMode(QProcess::MergedChannels);
    why.start(sourceDir() + QStringLiteral("/tests/peers/peer"), {QStringLiteral("why"), id});
    if (!why.waitForFinished(30000))
        why.kill();
    return "\n" + why.readAll().toStdString();
}

} // namespace pravon::test
