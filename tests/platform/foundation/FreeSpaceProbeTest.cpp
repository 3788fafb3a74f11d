// The free-space probe reads what the file system gives an unprivileged user, as Qt's storage
// information reads it, and nothing for a path that does not exist (with the system's error).
#include "platform/foundation/FreeSpaceProbe.h"

#include <QStorageInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>

namespace pravon {
namespace {

TEST(FreeSpaceProbe, ReadsTheUsersFreeSpaceOfThePathsFileSystem) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    StatvfsFreeSpaceProbe probe;
    // Other writers change the figure between the two reads: they agree within 64 MB.
    const std::optional<quint64> free = probe.freeSpaceAtPath(dir.path());
    const qint64 reference = QStorageInfo(dir.path()).bytesAvailable();
    ASSERT_TRUE(free.has_value());
    ASSERT_GT(reference, 0);
    EXPECT_LT(std::llabs(qint64(*free) - reference), 64LL * 1024 * 1024) << *free << " against " << reference;

    EXPECT_FALSE(probe.freeSpaceAtPath(dir.filePath(QStringLiteral("missing/folder"))).has_value());
    EXPECT_FALSE(probe.freeSpaceAtPath(QString()).has_value());
    const Result<quint64> missing = probe.freeSpaceOrErrorAtPath(dir.filePath(QStringLiteral("missing/folder")));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().domain, POSIXError::domain());
    EXPECT_EQ(missing.error().code, ENOENT);
}

} // namespace
} // namespace pravon
