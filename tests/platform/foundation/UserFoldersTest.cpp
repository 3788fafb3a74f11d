/*
 * Checks where UserFolders puts log, cache and temporary folders, and what it does when something
 * already stands at the temporary path. Each test points environment variables into a fresh
 * QTemporaryDir through ScopedEnv, calls UserFolders, then compares both the returned path and
 * what is on disk. The variables must be set before the call, since the results are expected to
 * follow them. The last test runs only as root, because it has to hand a folder to another user.
 */
#include "platform/foundation/UserFolders.h"

#include "tests/platform/foundation/ScopedEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace pravon;

namespace {

TEST(UserFoldersTest, LogAndCacheFoldersFollowTheXdgVariables) {
    QTemporaryDir tmp;
    // The temporary path may itself pass through a link. UserFolders returns resolved paths, so
    // the expected strings have to start from a resolved one too.
    const QString home = QFileInfo(tmp.path()).canonicalFilePath();
    ScopedEnv homeEnv("HOME", QFile::encodeName(home));
    struct Case {
        const char *label;
        QByteArray state, cache;
        QString logs, caches;
    };
    const std::vector<Case> cases = {
        {"unset", "", "", home + "/.local/state/App", home + "/.cache/App"},
        {"absolute", QFile::encodeName(home + "/st"), QFile::encodeName(home + "/ca"), home + "/st/App",
         home + "/ca/App"},
        {"relative values are ignored", "st", "ca", home + "/.local/state/App", home + "/.cache/App"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ScopedEnv state("XDG_STATE_HOME", c.state);
        ScopedEnv cache("XDG_CACHE_HOME", c.cache);
        EXPECT_EQ(UserFolders::logsFolder(QStringLiteral("App")), c.logs);
        EXPECT_EQ(UserFolders::cachesFolder(QStringLiteral("App")), c.caches);
        // Nothing here creates these folders beforehand, so finding them shows that the calls make
        // the folder as well as name it.
        EXPECT_TRUE(QFileInfo(c.logs).isDir());
        EXPECT_TRUE(QFileInfo(c.caches).isDir());
    }

    // Links in the path are resolved.
    ASSERT_TRUE(QFile::link(home + "/st", home + "/link"));
    // The link leads to home/st, which the "absolute" case above already had created.
    ScopedEnv state("XDG_STATE_HOME", QFile::encodeName(home + "/link"));
    EXPECT_EQ(UserFolders::logsFolder(QStringLiteral("App")), home + "/st/App");
}

// Uses lstat so that a link is reported as a link and not as the folder it leads to. A failed call
// gives 0, which no S_ISDIR check accepts.
mode_t modeOf(const QString &path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode;
}

TEST(UserFoldersTest, TemporaryFolderIsPrivateToTheUser) {
    QTemporaryDir tmp;
    const QString base = QFileInfo(tmp.path()).canonicalFilePath();
    ScopedEnv tmpdir("TMPDIR", QFile::encodeName(base));
    const QString expected = base + QStringLiteral("/pravon-%1").arg(::geteuid());
    const QString elsewhere = base + QStringLiteral("/elsewhere");
    QDir().mkpath(elsewhere);

    struct Case {
        const char *label;
        std::function<void()> prepare;
        bool ok;
        // Whether the marker file outlives the call: a folder of ours is kept and its mode
        // tightened from 0777 to 0700, while a link or a file gives way to a new, empty folder.
        bool keepsContent;
    };
    const auto marker = expected + QStringLiteral("/marker");
    const std::vector<Case> cases = {
        {"missing", [] {}, true, false},
        {"ours but open to all",
         [&] {
             QDir().mkpath(expected);
             QFile(marker).open(QIODevice::WriteOnly);
             ::chmod(QFile::encodeName(expected).constData(), 0777);
         },
         true, true},
        {"a link of ours to another folder", [&] { ASSERT_TRUE(QFile::link(elsewhere, expected)); }, true,
         false},
        {"a file of ours", [&] { QFile(expected).open(QIODevice::WriteOnly); }, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // QFile::remove takes away a file or the link itself but not a folder, which the next line
        // clears. In the other order, the recursive removal could reach through the link into its
        // target.
        QFile::remove(expected);
        QDir(expected).removeRecursively();
        c.prepare();
        const Result<QString> folder = UserFolders::temporaryFolder();
        ASSERT_EQ(folder.ok(), c.ok);
        EXPECT_EQ(folder.value(), expected);
        const mode_t mode = modeOf(expected);
        EXPECT_TRUE(S_ISDIR(mode));
        // The mask takes in the set-id and sticky bits too, so none of them may be set either.
        EXPECT_EQ(mode & 07777, 0700u);
        EXPECT_EQ(QFileInfo::exists(marker), c.keepsContent);
    }
    EXPECT_TRUE(QFileInfo(elsewhere).isDir()); // the link's target was left alone
}

TEST(UserFoldersTest, TemporaryFolderOfAnotherUserIsRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a folder owned by another user needs root";
    QTemporaryDir tmp;
    const QString base = QFileInfo(tmp.path()).canonicalFilePath();
    ScopedEnv tmpdir("TMPDIR", QFile::encodeName(base));
    // The name ends in 0 because the test gets this far only with an effective user id of 0.
    const QString path = base + QStringLiteral("/pravon-0");
    const QString link = base + QStringLiteral("/target");
    for (const bool asLink : {false, true}) {
        SCOPED_TRACE(asLink ? "link" : "folder");
        QFile::remove(path);
        QDir(path).removeRecursively();
        if (asLink) {
            QDir().mkpath(link);
            ASSERT_TRUE(QFile::link(link, path));
            // lchown changes the link and not its target, which stays root's. The refusal
            // therefore has to come from the owner of the link itself.
            ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        } else {
            QDir().mkpath(path);
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        }
        const Result<QString> folder = UserFolders::temporaryFolder();
        ASSERT_FALSE(folder.ok());
        EXPECT_EQ(folder.error().domain, UserFolders::ErrorDomain);
        EXPECT_EQ(folder.error().code, UserFolders::NotTrusted);
    }
}

} // namespace
