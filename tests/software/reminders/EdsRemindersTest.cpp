// Reminders written to, replaced in and removed from the real evolution-data-server: a private
// session bus (dbus-daemon with a configuration of this test's own, which starts the source
// registry and the calendar factory on demand) and a temporary home for their files, made once
// per test process before anything touches the session bus. What the store holds is read back
// with the calendar client library directly, as iCalendar text.
#include "platform/tasks/EdsTaskStoreBackend.h"
#include "software/reminders/TVKRemindersManager.h"
#include "tests/support/RunLoopWait.h"
#include "tests/support/PrivateSessionBus.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <signal.h>

#undef signals
#include <libecal/libecal.h>

using namespace pravon;
using namespace pravon::test;
using namespace std::chrono_literals;

namespace {

// The state is static, so the cases of one process share one bus, one data server and one task
// list. What a case writes is still there for the next, so a case has to compare with a reading
// taken at its own start, or look for its own UIDs and titles, and not count on an empty list.
class EdsReminders : public ::testing::Test {
protected:
    // The order matters: the folders, service files and bus configuration must be on disk and the
    // environment set before the bus starts, and the bus must run before the connection is made. A
    // failed ASSERT returns from here at once and leaves the later pointers null, which
    // TearDownTestSuite allows for.
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        ASSERT_TRUE(dir->isValid());
        const QDir root(dir->path());
        for (const char *folder : {"home", "config", "data", "cache", "runtime", "services"})
            ASSERT_TRUE(root.mkpath(QString::fromLatin1(folder)));
        // The XDG base directory rules ask for a runtime folder that its owner alone can read,
        // write and enter.
        QFile::setPermissions(root.filePath("runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Only the two services the task lists need, started from their installed programs.
        const QStringList services{
            "org.gnome.evolution.dataserver.Sources5=/usr/libexec/evolution-source-registry",
            "org.gnome.evolution.dataserver.Calendar8=/usr/libexec/evolution-calendar-factory"};
        for (const QString &service : services) {
            // Before the '=' stands the bus name, after it the program. The bus name gives both
            // the file's name and its Name= line, which have to agree for the bus to start the
            // program when a call to that name arrives.
            const QStringList parts = service.split('=');
            // The QFile lives for one turn of the loop, and its destructor flushes and closes it,
            // so the service files are complete before the bus reads them.
            QFile file(root.filePath("services/" + parts[0] + ".service"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(
                QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2\n").arg(parts[0], parts[1]).toUtf8());
        }
        // This path is used twice, in the bus's listen address and in DBUS_SESSION_BUS_ADDRESS
        // below. If the two differed, clients would look for a bus that is not there.
        const QString socket = root.filePath("bus");
        QFile config(root.filePath("session.conf"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        // With a single servicedir and no standard session service folders, the bus can start just
        // the two services written above. The policy lets any client own any name and send to any
        // other.
        config.write(
            QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1</listen>
  <servicedir>%2</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                .arg(socket, root.filePath("services"))
                .toUtf8());
        // QFile buffers what is written and this object lives until the function ends, so without
        // the close the bus could read an empty or partial configuration.
        config.close();

        // The data server's files go to the temporary home; its settings stay in memory.
        for (const auto &[name, folder] :
             std::initializer_list<std::pair<const char *, const char *>>{{"HOME", "home"},
                                                                          {"XDG_CONFIG_HOME", "config"},
                                                                          {"XDG_DATA_HOME", "data"},
                                                                          {"XDG_CACHE_HOME", "cache"},
                                                                          {"XDG_RUNTIME_DIR", "runtime"}})
            qputenv(name, root.filePath(QString::fromLatin1(folder)).toUtf8());
        // These variables, like the folders above, reach the data server by inheritance: the bus
        // process takes this process's environment, and the services it starts take the bus's. Set
        // after the bus's start, they would affect this process alone.
        qputenv("GSETTINGS_BACKEND", "memory");
        // Keeps GIO on its built-in local file access, so that it does not look for the gvfs
        // daemon, which this bus has no service file for.
        qputenv("GIO_USE_VFS", "local");
        // GLib looks up the address when it makes the shared session connection, so this has to
        // come before g_bus_get_sync. Otherwise the tests would talk to the desktop's own bus and
        // to the user's real task list.
        qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket).toUtf8());

        bus = new QProcess;
        // With --nofork the daemon stays the direct child that this QProcess started, so the
        // terminate and kill of the teardown reach it. An empty result counts as a bus that did
        // not start.
        ASSERT_FALSE(startPrivateSessionBus(*bus, {"--config-file=" + config.fileName(), "--nofork", "--nopidfile"})
                         .isEmpty());
        // The shared connection the client library will use, made here: GLib ends a process
        // whose shared bus connection closes, which the bus's end below must not do.
        GError *error = nullptr;
        connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        ASSERT_TRUE(connection) << (error ? error->message : "");
        g_dbus_connection_set_exit_on_close(connection, FALSE);
    }

    static void TearDownTestSuite() {
        // The services the bus started (registry, factory and its backends) end first, by the
        // process ids the bus knows them by; then the bus.
        if (connection) {
            // The list is complete before the first signal is sent, because the loop evaluates
            // peerProcesses() once. It asks over the connection, so this must come before the
            // connection is released.
            for (const qint64 pid : peerProcesses())
                ::kill(pid_t(pid), SIGTERM);
            g_object_unref(connection);
            connection = nullptr;
        }
        if (bus) {
            bus->terminate();
            // The daemon has 10 s to end by itself. After the kill no second wait is needed, since
            // the QProcess destructor returns only when the process has ended.
            if (!bus->waitForFinished(10000))
                bus->kill();
            delete bus;
            bus = nullptr;
        }
        // Comes last because it deletes the folder tree, which holds the bus's socket and
        // configuration and the data server's files.
        delete dir;
        dir = nullptr;
    }

    // Asks the bus for its names, then for the process id behind each unique one. Errors are not
    // reported: without a list of names the result is empty, and a peer that cannot be resolved is
    // left out, so the teardown goes on with what was found.
    static QList<qint64> peerProcesses() {
        QList<qint64> pids;
        GVariant *names = g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
            nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
        if (!names)
            return pids;
        GVariantIter *iter = nullptr;
        const gchar *name = nullptr;
        g_variant_get(names, "(as)", &iter);
        // The "&s" format lends a pointer into the variant's own data. The name is therefore not
        // freed here, and `names` must stay referenced until the loop is over.
        while (g_variant_iter_next(iter, "&s", &name)) {
            // Every connection has a unique name starting with ':', so well-known names would just
            // repeat connections already listed. The skip also leaves out org.freedesktop.DBus,
            // which stands for the bus daemon itself; that one is ended separately, after its
            // services.
            if (name[0] != ':')
                continue;
            GVariant *pid = g_dbus_connection_call_sync(
                connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "GetConnectionUnixProcessID", g_variant_new("(s)", name), G_VARIANT_TYPE("(u)"),
                G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
            // A peer can leave between the listing and this question; the bus then answers with an
            // error and there is nothing to signal.
            if (!pid)
                continue;
            guint32 value = 0;
            g_variant_get(pid, "(u)", &value);
            g_variant_unref(pid);
            // The test process is a peer of the bus too and must not signal itself. Zero is kept
            // out because kill() with pid 0 signals the caller's whole process group. A process
            // with several connections is listed once.
            if (value != 0 && qint64(value) != QCoreApplication::applicationPid() && !pids.contains(value))
                pids << value;
        }
        g_variant_iter_free(iter);
        g_variant_unref(names);
        return pids;
    }

    // Every to-do of the default task list as the data server holds it, as iCalendar text, by
    // UID; read with the client library directly.
    static QMap<QString, QString> storedToDos() {
        // Opens a registry and a client of its own at each call, so the result does not depend on
        // anything the tested backend keeps in memory. Failures are reported with EXPECT, as
        // ASSERT cannot be used in a function that returns a value; the map is then empty.
        QMap<QString, QString> todos;
        GError *error = nullptr;
        ESourceRegistry *registry = e_source_registry_new_sync(nullptr, &error);
        EXPECT_TRUE(registry) << (error ? error->message : "");
        if (!registry)
            return todos;
        ESource *source = e_source_registry_ref_default_task_list(registry);
        // The -1 asks not to wait for a backend to connect to its possibly remote store. The list
        // used here is local.
        EClient *client =
            e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_TASKS, -1, nullptr, &error);
        EXPECT_TRUE(client) << (error ? error->message : "");
        GSList *components = nullptr;
        // The query "#t" is true for every object. If the connection failed, the && stops before
        // the call, so `error` is not passed on while already set.
        if (client &&
            e_cal_client_get_object_list_sync(E_CAL_CLIENT(client), "#t", &components, nullptr, &error)) {
            for (GSList *entry = components; entry; entry = entry->next) {
                ICalComponent *component = static_cast<ICalComponent *>(entry->data);
                // The returned text belongs to the caller, hence the g_free after it has been
                // copied into a QString. The map is keyed by UID, so its size counts distinct
                // UIDs.
                gchar *text = i_cal_component_as_ical_string(component);
                todos.insert(QString::fromUtf8(i_cal_component_get_uid(component)), QString::fromUtf8(text));
                g_free(text);
            }
            g_slist_free_full(components, g_object_unref);
        }
        if (error)
            g_error_free(error);
        if (client)
            g_object_unref(client);
        g_object_unref(source);
        g_object_unref(registry);
        return todos;
    }

    // The date of a to-do's one absolute alarm, from its text.
    static QDateTime alarmOf(const QString &ical) {
        // The first match is taken. Text without such a trigger yields an invalid date, which then
        // fails the comparison with the expected one. The whole property takes 40 characters, so
        // iCalendar's folding at 75 octets does not split it.
        static const QRegularExpression trigger(QStringLiteral("TRIGGER;VALUE=DATE-TIME:(\\d{8}T\\d{6}Z)"));
        const QRegularExpressionMatch match = trigger.match(ical);
        QDateTime date = QDateTime::fromString(match.captured(1), QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
        // The quoted 'Z' in the format is matched as a plain letter, so the parsed value counts as
        // local time. Setting the spec keeps the clock reading and makes it UTC: 20270115T080000Z
        // becomes 08:00 UTC in whatever zone the test runs.
        date.setTimeSpec(Qt::UTC);
        return date;
    }
    static int count(const QString &text, const QString &what) { return int(text.count(what)); }

    // The backend opens its registry in the background: waits for it to be open.
    static bool registryOpened(const EdsTaskStoreBackend &backend) {
        // The wait and the result are separate checks: the callback merely ends the wait, and the
        // state then has to be Opened. The backend must outlive this call, as its state is read
        // after the wait.
        bool ready = false;
        backend.whenReady([&] { ready = true; });
        return spinUntil([&] { return ready; }, 120s) &&
               backend.registryState() == EdsTaskStoreBackend::RegistryState::Opened;
    }

    // `done` tells a save that has not been answered from one that was answered with a failure; in
    // both, `success` is false.
    struct Outcome {
        bool done = false;
        bool success = false;
        std::optional<Error> error;
    };
    // For saves that are meant to succeed: a failure or a missing answer is reported here, so
    // callers can ignore the result. The outcome is shared with the callback because an answer may
    // still arrive after the 60 s wait has been given up, when a local variable would be gone.
    static Outcome save(TVKRemindersManager &manager, const QList<TVKReminder> &reminders) {
        auto outcome = std::make_shared<Outcome>();
        manager.saveReminders(reminders, [outcome](bool success, std::optional<Error> error) {
            *outcome = {true, success, std::move(error)};
        });
        EXPECT_TRUE(spinUntil([&] { return outcome->done; }, 60s));
        EXPECT_TRUE(outcome->success) << (outcome->error ? outcome->error->toString().toStdString() : "");
        return *outcome;
    }

    static inline QTemporaryDir *dir = nullptr;
    static inline QProcess *bus = nullptr;
    // Held for the whole suite, so that the process keeps the connection whose exit-on-close was
    // switched off, and so that the teardown can ask the bus for its peers.
    static inline GDBusConnection *connection = nullptr;
};

// One manager goes through four saves: create, repeat, change the time-out, remove. After each the
// store is read back independently, and the totals are taken relative to `before`, as the list may
// already hold to-dos.
TEST_F(EdsReminders, RemindersAreWrittenReplacedAndRemovedWithTheirAlarms) {
    const auto backend = std::make_shared<EdsTaskStoreBackend>();
    ASSERT_TRUE(registryOpened(*backend));
    ASSERT_TRUE(backend->isAvailable()) << "the private data server has its built-in task list";
    EXPECT_FALSE(backend->isAuthorizationSupported());
    const auto manager = std::make_shared<TVKRemindersManager>(backend);
    EXPECT_TRUE(manager->areRemindersAllowed());

    // A to-do of the user's own, with texts like ours: never touched.
    const QMap<QString, QString> before = storedToDos();
    const QString notes = QStringLiteral("Photo editing; see https://apps.qz.example/photo, today");
    // A creation date one minute back shows what the alarm counts from. The one-hour alarm then
    // lies 59 minutes ahead; counted from the moment of the save it would be 60 s later and the
    // comparison below would fail.
    const QDateTime created = QDateTime::currentDateTimeUtc().addSecs(-60);
    save(*manager, {TVKReminder(QStringLiteral("QZ Photo"), notes, TVKReminder::InOneHour, created),
                    TVKReminder(QStringLiteral("QZ Scan"), QString(), TVKReminder::InThirtyMinutes, created),
                    TVKReminder(QStringLiteral("QZ Print"), QString(), TVKReminder::NoReminder, created)});
    QMap<QString, QString> todos = storedToDos();
    // Three reminders but two to-dos: the one with NoReminder has no alarm and is not written.
    ASSERT_EQ(todos.size(), before.size() + 2);
    QString photo, scan;
    // The UIDs are not known in advance, so the to-dos are picked out by their summary line.
    for (const QString &text : todos) {
        if (text.contains(QStringLiteral("SUMMARY:QZ Photo")))
            photo = text;
        if (text.contains(QStringLiteral("SUMMARY:QZ Scan")))
            scan = text;
    }
    ASSERT_FALSE(photo.isEmpty());
    // iCalendar wants semicolons and commas in a text escaped with a backslash. The escaped line
    // is 69 octets long, under the folding limit of 75, so it can be searched for in one piece;
    // longer notes would be broken by a fold.
    EXPECT_TRUE(photo.contains(
        QStringLiteral("DESCRIPTION:Photo editing\\; see https://apps.qz.example/photo\\, today")))
        << photo.toStdString();
    EXPECT_EQ(count(photo, QStringLiteral("BEGIN:VALARM")), 1);
    // iCalendar times have whole seconds while `created` carries milliseconds, so the expected
    // date is cut to seconds: a creation at 10:00:00.700 must give an alarm at 11:00:00.
    EXPECT_EQ(alarmOf(photo),
              QDateTime::fromSecsSinceEpoch(created.addSecs(3600).toSecsSinceEpoch(), Qt::UTC));
    EXPECT_TRUE(photo.contains(QStringLiteral("X-PRAVON-REMINDER:TRUE")));
    EXPECT_EQ(alarmOf(scan),
              QDateTime::fromSecsSinceEpoch(created.addSecs(1800).toSecsSinceEpoch(), Qt::UTC));

    // The same again: found in the store, nothing written.
    save(*manager, {TVKReminder(QStringLiteral("QZ Photo"), notes, TVKReminder::InOneHour)});
    // This reminder was created about a minute later than the first, so its own alarm would
    // differ. Equal maps mean that UID, text and alarm are all the old ones: the repeat neither
    // moved the alarm nor made a second to-do.
    EXPECT_EQ(storedToDos(), todos);

    // One day instead: the earlier to-do goes, a new one has the new alarm.
    const QDateTime later = QDateTime::currentDateTimeUtc();
    // The title and notes are unchanged and the time-out differs. The total stays the same because
    // one to-do goes and one comes, and the UID check in the loop tells this from an edit in
    // place.
    save(*manager, {TVKReminder(QStringLiteral("QZ Photo"), notes, TVKReminder::InOneDay, later)});
    const QMap<QString, QString> replaced = storedToDos();
    EXPECT_EQ(replaced.size(), todos.size());
    QString newPhoto;
    for (auto it = replaced.begin(); it != replaced.end(); ++it)
        if (it.value().contains(QStringLiteral("SUMMARY:QZ Photo"))) {
            EXPECT_FALSE(todos.contains(it.key())) << "a new to-do";
            newPhoto = it.value();
        }
    EXPECT_EQ(alarmOf(newPhoto),
              QDateTime::fromSecsSinceEpoch(later.addSecs(86400).toSecsSinceEpoch(), Qt::UTC));

    // Removed: only the scan reminder of ours is left.
    save(*manager, {TVKReminder(QStringLiteral("QZ Photo"), notes, TVKReminder::RemoveReminder)});
    // One more than at the start: the scan to-do, which was not part of the last two saves.
    // Leaving a reminder out of a save does not remove it, and this one stays in the store when
    // the case ends.
    const QMap<QString, QString> after = storedToDos();
    EXPECT_EQ(after.size(), before.size() + 1);
    for (const QString &text : after)
        EXPECT_FALSE(text.contains(QStringLiteral("SUMMARY:QZ Photo")));
}

// Works on the store interface directly as well as through the manager. First a foreign to-do must
// be readable but refused for removal, then one of ours is followed through writing, deletion
// behind the manager's back, and writing again.
TEST_F(EdsReminders, OnlyOurOwnToDosAreRemovedAndAToDoTheUserDeletedIsWrittenAgain) {
    const auto backend = std::make_shared<EdsTaskStoreBackend>();
    ASSERT_TRUE(registryOpened(*backend));
    const ITaskStoreRef store = backend->makeStore();
    ASSERT_TRUE(store);
    const std::optional<TaskList> list = store->defaultTaskList();
    ASSERT_TRUE(list);

    // A to-do written by someone else (through the client library directly).
    {
        GError *error = nullptr;
        ESourceRegistry *registry = e_source_registry_new_sync(nullptr, &error);
        ASSERT_TRUE(registry);
        ESource *source = e_source_registry_ref_default_task_list(registry);
        EClient *client =
            e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_TASKS, -1, nullptr, &error);
        ASSERT_TRUE(client) << (error ? error->message : "");
        // The text has no X-PRAVON-REMINDER line, the mark that the written to-dos carry, and no
        // alarm. Its fixed UID is what the lookups below ask for.
        ICalComponent *todo = i_cal_component_new_from_string(
            "BEGIN:VTODO\r\nUID:users-own-todo\r\nSUMMARY:Buy paper\r\nEND:VTODO\r\n");
        ASSERT_TRUE(e_cal_client_create_object_sync(E_CAL_CLIENT(client), todo, E_CAL_OPERATION_FLAG_NONE,
                                                    nullptr, nullptr, &error))
            << (error ? error->message : "");
        g_object_unref(todo);
        g_object_unref(client);
        g_object_unref(source);
        g_object_unref(registry);
    }
    // Reads the foreign to-do back through the tested store. It has to be found although it is not
    // ours, with madeByUs false.
    const std::optional<TaskItem> users =
        store->taskWithIdentifier(list->identifier, QStringLiteral("users-own-todo"));
    ASSERT_TRUE(users);
    EXPECT_FALSE(users->madeByUs);
    EXPECT_EQ(users->title, QStringLiteral("Buy paper"));
    EXPECT_TRUE(users->alarmDates.isEmpty());
    // The refusal must come as the NotOurs error and not as a silent success. The separate reading
    // of the store then shows that the to-do is still there.
    const Status refused = store->removeTask(*users, true);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, ITaskStore::NotOurs);
    EXPECT_TRUE(storedToDos().contains(QStringLiteral("users-own-todo")));

    // Ours, read back through the store: texts, mark and alarm.
    const auto manager = std::make_shared<TVKRemindersManager>(backend);
    // The line break in the notes has to survive the round trip: it is stored as an escaped \n in
    // the iCalendar text and must come back as a real one.
    save(*manager, {TVKReminder(QStringLiteral("QZ Utility"), QStringLiteral("Line one\nLine two"),
                                TVKReminder::InOneHour)});
    // Asserted, not merely expected, because first() on an empty list is not allowed. The same
    // holds for the check of the alarm dates below.
    ASSERT_EQ(manager->installedItems().size(), 1);
    const TaskItem ours = manager->installedItems().first();
    EXPECT_TRUE(ours.madeByUs);
    EXPECT_EQ(ours.notes, QStringLiteral("Line one\nLine two"));
    ASSERT_EQ(ours.alarmDates.size(), 1);
    EXPECT_TRUE(ours.alarmDates.first().isValid());

    // Deleted by the user in the store: the next save finds nothing and writes it again.
    ASSERT_TRUE(store->removeTask(ours, true).ok());
    EXPECT_FALSE(storedToDos().contains(ours.identifier));
    // The manager was not told of the removal, so an empty answer shows that installedItems goes
    // by what the store holds now.
    EXPECT_TRUE(manager->installedItems().isEmpty());
    save(*manager, {TVKReminder(QStringLiteral("QZ Utility"), QStringLiteral("Line one\nLine two"),
                                TVKReminder::InOneHour)});
    ASSERT_EQ(manager->installedItems().size(), 1);
    // A different UID proves that a new to-do was made for the same texts and time-out, so the
    // earlier one was not taken for still being there.
    EXPECT_NE(manager->installedItems().first().identifier, ours.identifier);
    EXPECT_TRUE(storedToDos().contains(manager->installedItems().first().identifier));
}

} // namespace
