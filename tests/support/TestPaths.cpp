#include "tests/support/TestPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QtGlobal>
#include <QProcess>

#include <algorithm>

namespace pravon::test {

// The tests' fixtures are found from the source tree that CTest names; a test started by hand
// without it stops at once, saying so, instead of failing later over a missing fixture.
QString sourceDir() {
    const QString dir = qEnvironmentVariable("PRAVON_SOURCE_DIR");
    if (dir.isEmpty())
        qFatal("PRAVON_SOURCE_DIR is not set: set it to the source tree (CTest sets it), e.g. "
               "PRAVON_SOURCE_DIR=$PWD build/test/tests/... from the checkout's top folder");
    return dir;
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

qsizetype testPrinterDocuments(const QString &port) {
    const QFileInfoList files =
        QDir(peersDir() + QStringLiteral("/ippeveprinter-%1/spool").arg(port)).entryInfoList(QDir::Files);
    return std::count_if(files.begin(), files.end(), [](const QFileInfo &file) { return file.size() > 0; });
}

} // namespace pravon::test
