// The installation lock: where it lives, how it is made, and that waiting for it ends.
#include "installer-tool/TVKFileLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace pravon {

TEST(FileLock, LivesWhereOnlyItsUserCanMakeIt) {
    QTemporaryDir dir;
    const QString runtime = dir.filePath("runtime");
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    EXPECT_EQ(TVKFileLock::lockFilePath(false), runtime + "/" + TVKFileLock::LockFileName);
    EXPECT_EQ(TVKFileLock::lockFilePath(true), "/run/" + TVKFileLock::LockFileName);
    // A runtime folder others may write to is not used.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::WriteOther | QFile::ExeOther);
    EXPECT_FALSE(TVKFileLock::lockFilePath(false).startsWith(runtime));
    qputenv("XDG_RUNTIME_DIR", saved);
}

TEST(FileLock, IsPrivateNeverFollowsALinkAndStopsWaiting) {
    QTemporaryDir dir;
    const QString path = dir.filePath("lock");
    TVKFileLock first(path);
    ASSERT_EQ(first.lock(), TVKFileLock::Outcome::Locked);
    EXPECT_TRUE(first.isLocked());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Another holder waits at most its limit.
    TVKFileLock second(path, std::chrono::milliseconds(300));
    EXPECT_EQ(second.lock(), TVKFileLock::Outcome::TimedOut);
    EXPECT_FALSE(second.isLocked());
    first.unlock();
    EXPECT_EQ(second.lock(), TVKFileLock::Outcome::Locked);
    second.unlock();

    // A link planted at the lock's place is not followed: the file it names stays untouched.
    const QString target = dir.filePath("precious");
    QFile precious(target);
    ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
    precious.close();
    const QFileDevice::Permissions before = QFileInfo(target).permissions();
    const QString linked = dir.filePath("linked-lock");
    ASSERT_TRUE(QFile::link(target, linked));
    TVKFileLock planted(linked, std::chrono::milliseconds(300));
    EXPECT_EQ(planted.lock(), TVKFileLock::Outcome::Unavailable);
    EXPECT_EQ(QFileInfo(target).permissions(), before);
    EXPECT_EQ(QFileInfo(target).size(), 0);
    EXPECT_FALSE(TVKFileLock(QString()).isLocked());
    EXPECT_EQ(TVKFileLock(QString()).lock(), TVKFileLock::Outcome::Unavailable);
}

} // namespace pravon
