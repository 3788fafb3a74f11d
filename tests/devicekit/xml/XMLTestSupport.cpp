/*
 * Reads a whole fixture file by name; a failed open is recorded and yields empty bytes, without
 * ending the test.
 */
#include "tests/devicekit/xml/XMLTestSupport.h"

#include "buildpaths/XMLTestPaths.h"

#include <QFile>

namespace pravon::test {

QByteArray xmlFixture(const QString &name) {
    QFile file(QString::fromUtf8(pravon::buildpaths::xmlFixtureDir()) + QStringLiteral("/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

} // namespace pravon::test
