#include "tests/devicekit/xml/XMLTestSupport.h"

#include <QFile>

namespace pravon::test {

QByteArray xmlFixture(const QString &name) {
    QFile file(QStringLiteral(VK_XML_FIXTURE_DIR "/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

} // namespace pravon::test
