// The file a download writes: whatever the path held before, afterwards it holds exactly the
// bytes written, and a link in its place is refused, not followed.
#include "software/downloads/TVKDownloadDestinationFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace pravon {
namespace {

TEST(DownloadDestinationFile, HoldsExactlyWhatWasWrittenWhateverThePathHeldBefore) {
    const QByteArray written(300 * 1024, 'w');
    struct Case {
        const char *name;
        std::optional<QByteArray> before; // nullopt: no file
    };
    const Case cases[] = {
        {"no file", std::nullopt},
        {"an empty file", QByteArray()},
        {"a shorter file", QByteArray(1000, 'o')},
        {"a longer file", QByteArray(1024 * 1024, 'o')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("pkg.deb"));
        if (c.before) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(*c.before), c.before->size());
        }
        TVKDownloadDestinationFile file;
        ASSERT_TRUE(file.open(path).ok());
        ASSERT_TRUE(file.write(written.constData(), written.size()).ok());
        ASSERT_TRUE(file.close().ok());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll() == written);
    }
}

TEST(DownloadDestinationFile, ALinkInItsPlaceIsRefused) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("victim"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the user's own file");
    }
    ASSERT_TRUE(QFile::link(target, dir.filePath(QStringLiteral("pkg.deb"))));
    TVKDownloadDestinationFile file;
    EXPECT_FALSE(file.open(dir.filePath(QStringLiteral("pkg.deb"))).ok());
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("the user's own file"));
}

} // namespace
} // namespace pravon
