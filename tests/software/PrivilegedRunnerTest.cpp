// The privileged runner's child when the runner goes: a child of this user is ended with it; a
// child that runs as another user (root through pkexec, here played by the simulated backend) is
// left to finish its work, so that a program that quits neither kills an installation halfway
// nor waits for it.
#include "platform/elevation/SimulatedElevationBackend.h"
#include "software/installer/TVKPrivilegedRunner.h"
#include "tests/support/EventLoopWait.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pravon {

using test::waitFor;

TEST(PrivilegedRunner, WhenItGoesEndsOnlyAChildThatIsItsOwn) {
    struct Case {
        const char *name;
        SimulatedElevationBackend::Answer answer;
        bool childFinishes;
    };
    const Case cases[] = {
        {"this user's child", SimulatedElevationBackend::Answer::Grant, false},
        {"another user's child", SimulatedElevationBackend::Answer::GrantAsAnotherUser, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString started = dir.filePath("started");
        const QString done = dir.filePath("done");
        auto runner = std::make_unique<TVKPrivilegedRunner>(
            "/bin/sh", QStringList {"-c", "touch \"$1\"; sleep 2; touch \"$2\"", "sh", started, done},
            std::make_shared<SimulatedElevationBackend>(c.answer));
        runner->run();
        ASSERT_TRUE(waitFor([&] { return QFile::exists(started); }, 60000));
        const std::optional<TVKIPCPeerIdentity> child = runner->processIdentity();
        ASSERT_TRUE(child);
        runner.reset();
        ASSERT_TRUE(waitFor([&] { return !child->isStillRunning(); }, 60000)) << "the child ends one way or the other";
        EXPECT_EQ(QFile::exists(done), c.childFinishes);
        // Once the child is reaped (gone from /proc), its process object is deleted.
        ASSERT_TRUE(waitFor([&] { return !QFile::exists(QStringLiteral("/proc/%1").arg(child->pid)); }, 60000));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace pravon
