#include "tests/support/TestPaths.h"

#include <QDir>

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

} // namespace pravon::test
