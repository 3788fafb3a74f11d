// A data server that hangs at its start: on a private session bus whose source registry service
// is a program that never takes its name (the bus gives up on it after a few seconds), asking
// for the shared reminders manager never stalls the main loop, the failure is known once the
// registry could not be opened, and it is remembered: later questions answer at once and nothing
// is tried again.
#include "platform/tasks/EdsTaskStoreBackend.h"
#include "software/reminders/TVKRemindersManager.h"
#include "tests/support/RunLoopWait.h"
#include "tests/support/PrivateSessionBus.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#undef signals
#include <gio/gio.h>

using namespace pravon;
using namespace pravon::test;
using namespace std::chrono_literals;

namespace {

// The largest gap between the ticks of a 10 ms timer on the main loop.
class GapRecorder {
public:
    GapRecorder() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout,
                         [this] { largest_ = std::max(largest_, clock_.restart()); });
        clock_.start();
        timer_.start();
    }
    qint64 largestGapMs() const { return std::max(largest_, clock_.elapsed()); }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 largest_ = 0;
};

} // namespace

TEST(EdsHungServer, AskingForRemindersNeverStallsTheMainLoopAndTheFailureIsKept) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir root(dir.path());
    for (const char *folder : {"home", "config", "data", "cache", "runtime", "services"})
        ASSERT_TRUE(root.mkpath(QString::fromLatin1(folder)));
    QFile::setPermissions(root.filePath("runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The source registry "starts" and never takes its name.
    QFile service(root.filePath("services/org.gnome.evolution.dataserver.Sources5.service"));
    ASSERT_TRUE(service.open(QIODevice::WriteOnly));
    service.write("[D-BUS Service]\nName=org.gnome.evolution.dataserver.Sources5\nExec=/bin/sleep 60\n");
    service.close();
    const QString socket = root.filePath("bus");
    QFile config(root.filePath("session.conf"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(
        QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1</listen>
  <servicedir>%2</servicedir>
  <limit name="service_start_timeout">4000</limit>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
            .arg(socket, root.filePath("services"))
            .toUtf8());
    config.close();
    for (const auto &[name, folder] :
         std::initializer_list<std::pair<const char *, const char *>>{{"HOME", "home"},
                                                                      {"XDG_CONFIG_HOME", "config"},
                                                                      {"XDG_DATA_HOME", "data"},
                                                                      {"XDG_CACHE_HOME", "cache"},
                                                                      {"XDG_RUNTIME_DIR", "runtime"}})
        qputenv(name, root.filePath(QString::fromLatin1(folder)).toUtf8());
    qputenv("GSETTINGS_BACKEND", "memory");
    qputenv("GIO_USE_VFS", "local");
    qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket).toUtf8());

    QProcess bus;
    ASSERT_FALSE(startPrivateSessionBus(bus, {"--config-file=" + config.fileName(), "--nofork", "--nopidfile"}).isEmpty());
    // GLib ends a process whose shared bus connection closes: the bus's end below must not.
    GError *error = nullptr;
    GDBusConnection *connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    ASSERT_TRUE(connection) << (error ? error->message : "");
    g_dbus_connection_set_exit_on_close(connection, FALSE);

    const auto backend = std::make_shared<EdsTaskStoreBackend>();
    TVKRemindersManager::setDefaultBackend(backend);
    {
        GapRecorder gaps;
        bool known = false;
        // What the reminders screen asks before its rows show and again on Continue.
        TVKRemindersManager::whenDefaultManagerKnown([&] { known = true; });
        for (int question = 0; question < 4; ++question) {
            EXPECT_FALSE(TVKRemindersManager::defaultManager());
            EXPECT_FALSE(TVKRemindersManager::areRemindersSupported());
            (void)spinUntil([] { return false; }, 100ms);
        }
        EXPECT_EQ(backend->registryState(), EdsTaskStoreBackend::RegistryState::Opening);
        ASSERT_TRUE(spinUntil([&] { return known; }, 120s)) << "the failure becomes known";
        EXPECT_EQ(backend->registryState(), EdsTaskStoreBackend::RegistryState::Failed);
        EXPECT_LE(gaps.largestGapMs(), 250) << "the main loop stalled";
    }
    // Remembered for the run: asked again, the answer comes inside the call, nothing is opened.
    bool again = false;
    TVKRemindersManager::whenDefaultManagerKnown([&] { again = true; });
    EXPECT_TRUE(again);
    EXPECT_FALSE(TVKRemindersManager::defaultManager());
    EXPECT_EQ(backend->registryState(), EdsTaskStoreBackend::RegistryState::Failed);

    TVKRemindersManager::setDefaultBackend(nullptr);
    g_object_unref(connection);
    bus.terminate();
    if (!bus.waitForFinished(10000))
        bus.kill();
}
