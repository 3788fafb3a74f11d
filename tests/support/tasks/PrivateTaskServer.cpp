/*
 * Runs a session bus with the task services behind it, and reads the stored tasks back through the
 * client library. start() writes the service files and bus configuration, redirects the
 * environment, launches the bus, claims the silent names and last opens the shared connection.
 * That connection then serves the process queries by which stop() and killFactory() find what to
 * signal. Everything hangs on one State object: its presence means started, and stop() drops it
 * after the bus has ended.
 */
#include "tests/support/tasks/PrivateTaskServer.h"
#include "tests/support/PrivateSessionBus.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <signal.h>

#undef signals
#include <libecal/libecal.h>

namespace pravon::test {

// Members are destroyed in reverse order, so the folder, declared first, is removed after the
// process whose socket and files lie in it.
struct PrivateTaskServer::State {
    QTemporaryDir dir;
    QProcess bus;
    // One reference to GLib's shared session connection, null until the bus is up and released in
    // stop().
    GDBusConnection *connection = nullptr;
    // The connections that own a silent service's name.
    QList<GDBusConnection *> silentOwners;
};

namespace {

// The process ids of the bus's peers other than this process (the services it started).
QList<qint64> peerProcesses(GDBusConnection *connection) {
    QList<qint64> pids;
    // A failed or timed-out query gives an empty list, so callers then signal nobody.
    GVariant *names = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
        nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
    if (!names)
        return pids;
    GVariantIter *iter = nullptr;
    const gchar *name = nullptr;
    g_variant_get(names, "(as)", &iter);
    // "&s" borrows the text from `names`, which is why `names` is released only after the loop.
    while (g_variant_iter_next(iter, "&s", &name)) {
        // Each connection has one unique name starting with ':'. Well-known names would only lead
        // to the same processes again.
        if (name[0] != ':')
            continue;
        GVariant *pid = g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "GetConnectionUnixProcessID", g_variant_new("(s)", name), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
        // A peer can leave the bus between the listing and this question; it is then skipped.
        if (!pid)
            continue;
        guint32 value = 0;
        g_variant_get(pid, "(u)", &value);
        g_variant_unref(pid);
        // This process is on the bus too, through the shared connection and any silent owners.
        // Listing it would make stop() and killFactory() signal the test itself. A process with
        // several connections is listed once.
        if (value != 0 && qint64(value) != QCoreApplication::applicationPid() && !pids.contains(value))
            pids << value;
    }
    g_variant_iter_free(iter);
    g_variant_unref(names);
    return pids;
}

// Drops every call that reaches a silent owner: no reply, no error, ever.
GDBusMessage *dropCalls(GDBusConnection *, GDBusMessage *message, gboolean incoming, gpointer) {
    // GDBus runs filters on its worker thread, so nothing here may touch test state. The filter
    // owns the message: to drop it, it must release it and return null. Replies and signals pass
    // through.
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
        g_object_unref(message);
        return nullptr;
    }
    return message;
}

// A connection of its own that owns `name` and never answers a call; null with the reason.
GDBusConnection *ownSilently(const QString &address, const QString &name, QString *why) {
    GError *error = nullptr;
    // A private connection rather than the shared one, so that the filter drops only calls to this
    // name. The message bus flag makes GDBus send the Hello that a bus demands before other calls.
    GDBusConnection *owner = g_dbus_connection_new_for_address_sync(
        address.toUtf8().constData(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!owner) {
        *why = QString::fromUtf8(error ? error->message : "");
        g_clear_error(&error);
        return nullptr;
    }
    g_dbus_connection_set_exit_on_close(owner, FALSE);
    GVariant *reply = g_dbus_connection_call_sync(
        owner, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", name.toUtf8().constData(), 0u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        10000, nullptr, &error);
    // Stays 0 when the call fails, so a failed call and a refused or queued request end in the
    // same check below.
    guint32 result = 0;
    if (reply) {
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
    }
    if (result != 1 /* DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER */) {
        *why = QStringLiteral("cannot own %1: %2").arg(name, QString::fromUtf8(error ? error->message : ""));
        g_clear_error(&error);
        g_object_unref(owner);
        return nullptr;
    }
    // Only now: the name's reply above had to come through.
    g_dbus_connection_add_filter(owner, dropCalls, nullptr, nullptr);
    // The caller takes over the reference; stop() closes and releases it.
    return owner;
}

// The process id of the owner of a name on the bus; 0 when it has none.
qint64 ownerProcess(GDBusConnection *connection, const char *name) {
    // The question goes to the bus itself and does not start the named service, so it can be
    // polled without reviving a killed factory. A name without an owner yields an error, hence
    // null and 0.
    GVariant *pid = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetConnectionUnixProcessID", g_variant_new("(s)", name), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        10000, nullptr, nullptr);
    if (!pid)
        return 0;
    guint32 value = 0;
    g_variant_get(pid, "(u)", &value);
    g_variant_unref(pid);
    return value;
}

// These names must match the ones in the service table of start(), or the running check and
// killFactory() would look for services that were never set up.
constexpr const char *RegistryName = "org.gnome.evolution.dataserver.Sources5";
constexpr const char *FactoryName = "org.gnome.evolution.dataserver.Calendar8";

} // namespace

PrivateTaskServer::PrivateTaskServer() = default;

PrivateTaskServer::~PrivateTaskServer() {
    stop();
}

bool PrivateTaskServer::start(QString *error) {
    return start(error, Options{});
}

bool PrivateTaskServer::start(QString *error, const Options &options) {
    // `error` may be null; the reason is then dropped.
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (state_)
        return fail(QStringLiteral("already started"));
    // A start that fails further down leaves this set, so stop() has to run before another
    // attempt.
    state_ = std::make_unique<State>();
    if (!state_->dir.isValid())
        return fail(QStringLiteral("no temporary folder"));
    const QDir root(state_->dir.path());
    for (const char *folder : {"home", "config", "data", "cache", "runtime", "services"})
        if (!root.mkpath(QString::fromLatin1(folder)))
            return fail(QStringLiteral("cannot make %1").arg(QLatin1String(folder)));
    // The XDG rules ask for a runtime folder that only its owner can use, mode 0700.
    QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Only the two services the task lists need, started from their installed programs (or a
    // program that never takes the name; a silent one is owned once the bus runs).
    struct Started {
        QString name;
        QString program;
        Service behaviour;
    };
    const QList<Started> services{{QStringLiteral("org.gnome.evolution.dataserver.Sources5"),
                                   QStringLiteral("/usr/libexec/evolution-source-registry"), options.registry},
                                  {QStringLiteral("org.gnome.evolution.dataserver.Calendar8"),
                                   QStringLiteral("/usr/libexec/evolution-calendar-factory"), options.factory}};
    // A silent service gets no service file, which leaves the bus nothing to start under that
    // name.
    for (const Started &service : services) {
        if (service.behaviour == Service::Silent)
            continue;
        const QString &name = service.name;
        // The shell variants use exec, so the program replaces the shell and keeps the process id
        // the bus started. With a delay of 3 the shell sleeps 3 seconds and then becomes the
        // service. For a failing first start, the first run finds no marker file, creates it and
        // exits with 1; the second finds it and runs the program. The marker lies in the temporary
        // folder, so a new server begins with a failure again.
        QString program = service.program;
        // Away from the test's output: the test's runner waits for whatever holds that open.
        if (service.behaviour == Service::NeverStarts)
            program = QStringLiteral("/bin/sh -c \"exec /bin/sleep 60 </dev/null >/dev/null 2>&1\"");
        else if (service.behaviour == Service::StartsLate)
            program = QStringLiteral("/bin/sh -c \"/bin/sleep %1 </dev/null >/dev/null 2>&1; exec %2\"")
                          .arg(options.startDelaySeconds)
                          .arg(service.program);
        else if (service.behaviour == Service::FailsFirstStart)
            program = QStringLiteral("/bin/sh -c \"if [ -e '%1' ]; then exec %2; fi; : >'%1'; exit 1\"")
                          .arg(root.filePath(QStringLiteral("started-%1").arg(name)), service.program);
        // Closed at the end of each pass, so the text is on disk before the bus reads the folder.
        QFile file(root.filePath(QStringLiteral("services/%1.service").arg(name)));
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2\n").arg(name, program).toUtf8()) < 0)
            return fail(QStringLiteral("cannot write the service file of %1").arg(name));
    }
    const QString socket = root.filePath(QStringLiteral("bus"));
    QFile config(root.filePath(QStringLiteral("session.conf")));
    if (!config.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write the bus configuration"));
    // The start limit is in milliseconds: an activated program has two minutes to take its name.
    config.write(
        QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1</listen>
  <servicedir>%2</servicedir>
  <limit name="service_start_timeout">120000</limit>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
            .arg(socket, root.filePath(QStringLiteral("services")))
            .toUtf8());
    // The object lives until start() returns, so without this close the daemon could read a file
    // whose text is still buffered.
    config.close();

    // The data server's files go to the temporary home; its settings stay in memory.
    const QList<std::pair<const char *, const char *>> folders{{"HOME", "home"},
                                                               {"XDG_CONFIG_HOME", "config"},
                                                               {"XDG_DATA_HOME", "data"},
                                                               {"XDG_CACHE_HOME", "cache"},
                                                               {"XDG_RUNTIME_DIR", "runtime"}};
    for (const auto &[name, folder] : folders)
        qputenv(name, root.filePath(QString::fromLatin1(folder)).toUtf8());
    qputenv("GSETTINGS_BACKEND", "memory");
    // Keeps GIO on its built-in local file access instead of a gvfs service on the bus.
    qputenv("GIO_USE_VFS", "local");
    // Must be set before g_bus_get_sync() below, which takes the session bus address from here.
    qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket).toUtf8());

    // Without forking, the daemon stays the direct child that stop() can terminate and wait for.
    const QString address =
        startPrivateSessionBus(state_->bus, {QStringLiteral("--config-file=") + config.fileName(),
                                             QStringLiteral("--nofork"), QStringLiteral("--nopidfile")});
    if (address.isEmpty())
        return fail(QStringLiteral("dbus-daemon did not start listening: ") + state_->bus.errorString());
    // Silent names are claimed before start() returns, so the first client call already meets an
    // owner that drops it.
    for (const Started &service : services) {
        if (service.behaviour != Service::Silent)
            continue;
        QString why;
        GDBusConnection *owner = ownSilently(address, service.name, &why);
        if (!owner)
            return fail(why);
        state_->silentOwners << owner;
    }
    // The shared connection the client library will use, made here: GLib ends a process whose
    // shared bus connection closes, which the bus's end in stop() must not do.
    GError *busError = nullptr;
    state_->connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &busError);
    if (!state_->connection) {
        const QString why = QString::fromUtf8(busError ? busError->message : "");
        g_clear_error(&busError);
        return fail(QStringLiteral("no connection to the bus: ") + why);
    }
    g_dbus_connection_set_exit_on_close(state_->connection, FALSE);
    return true;
}

void PrivateTaskServer::stop() {
    if (!state_)
        return;
    // A silent owner's end answers the calls it held with an error (from the bus).
    for (GDBusConnection *owner : std::as_const(state_->silentOwners)) {
        g_dbus_connection_close_sync(owner, nullptr, nullptr);
        g_object_unref(owner);
    }
    state_->silentOwners.clear();
    // The services the bus started (registry, factory and its backends) end first, by the process
    // ids the bus knows them by; then the bus.
    if (state_->connection) {
        for (const qint64 pid : peerProcesses(state_->connection))
            ::kill(pid_t(pid), SIGTERM);
        // Released only after the peer query, which runs over this connection and needs the bus
        // alive.
        g_object_unref(state_->connection);
        state_->connection = nullptr;
    }
    if (state_->bus.state() != QProcess::NotRunning) {
        // The bus gets 10 seconds to end by itself before it is killed; the second wait collects a
        // killed process and returns at once for one already finished.
        state_->bus.terminate();
        if (!state_->bus.waitForFinished(10000))
            state_->bus.kill();
        state_->bus.waitForFinished(10000);
    }
    // Removes the temporary folder and lets start() run again.
    state_.reset();
}

// A silent factory counts as running, because this process owns its name.
bool PrivateTaskServer::isFactoryRunning() const {
    return state_ && state_->connection && ownerProcess(state_->connection, FactoryName) != 0;
}

bool PrivateTaskServer::killFactory(int timeoutMs) {
    if (!state_ || !state_->connection)
        return false;
    // Looked up before any signal is sent. It is 0 when the registry is not running, and then
    // there is no registry to spare.
    const qint64 registry = ownerProcess(state_->connection, RegistryName);
    for (const qint64 pid : peerProcesses(state_->connection))
        if (pid != registry)
            ::kill(pid_t(pid), SIGKILL);
    const QDeadlineTimer deadline(timeoutMs);
    // The bus frees the name only once it notices the closed connection, hence the polling every
    // 50 ms. The name is checked before the deadline, so a factory that was not running gives true
    // even with a timeout of 0.
    while (isFactoryRunning()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

// Any failure gives an empty map, which looks the same as an empty task list.
QMap<QString, QString> PrivateTaskServer::storedToDos() const {
    QMap<QString, QString> todos;
    GError *error = nullptr;
    ESourceRegistry *registry = e_source_registry_new_sync(nullptr, &error);
    if (!registry) {
        if (error)
            g_error_free(error);
        return todos;
    }
    ESource *source = e_source_registry_ref_default_task_list(registry);
    // The -1 means not to wait for the backend to report itself connected.
    EClient *client = e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_TASKS, -1, nullptr, &error);
    GSList *components = nullptr;
    // "#t" is the query that matches every component. It runs only after a successful connect, so
    // `error` is set at most once.
    if (client &&
        e_cal_client_get_object_list_sync(E_CAL_CLIENT(client), "#t", &components, nullptr, &error)) {
        for (GSList *entry = components; entry; entry = entry->next) {
            ICalComponent *component = static_cast<ICalComponent *>(entry->data);
            gchar *text = i_cal_component_as_ical_string(component);
            // Components sharing a UID overwrite each other, and the last one stays. The UID is
            // borrowed from the component, while `text` must be freed.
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

QDateTime PrivateTaskServer::alarmOf(const QString &ical) {
    // Matches absolute UTC triggers only; a relative one such as "TRIGGER:-PT15M" is passed over.
    static const QRegularExpression trigger(QStringLiteral("TRIGGER;VALUE=DATE-TIME:(\\d{8}T\\d{6}Z)"));
    const QRegularExpressionMatch match = trigger.match(ical);
    if (!match.hasMatch())
        return {};
    QDateTime date = QDateTime::fromString(match.captured(1), QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    // The text is parsed as local time. This keeps the digits and relabels them as UTC, so
    // 20300102T090000Z stays 09:00, where a conversion would shift it.
    date.setTimeSpec(Qt::UTC);
    return date;
}

} // namespace pravon::test
