// The Secret Service credential store against a Secret Service of the test's own: a private
// session bus (dbus-daemon) with secret_service_mock.py on it, started once per test process
// before anything touches the session bus. One of its items sits in a locked collection whose
// unlock prompt nobody answers.
#include "devicekit/http/VKSecretServiceCredentialStore.h"
#include "platform/dispatch/RunLoopTimer.h"
#include "tests/support/RunLoopWait.h"
#include "tests/support/TestPaths.h"
#include "tests/support/PrivateSessionBus.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#undef signals
#include <gio/gio.h>

using namespace pravon;
using namespace pravon::test;
using namespace std::chrono_literals;

namespace {

// Builds one element of the array that SetUpTestSuite writes to items.json. The port goes in as
// decimal text, so 8601 becomes "8601", while `locked` stays a JSON boolean beside the attributes.
QJsonObject item(const QString &server, int port, const QString &user, const QString &secret,
                 bool locked = false) {
    // As the network-password schema stores them (its name included).
    const QJsonObject attributes{{"xdg:schema", "org.gnome.keyring.NetworkPassword"},
                                 {"server", server},
                                 {"protocol", "http"},
                                 {"port", QString::number(port)},
                                 {"user", user}};
    return {{"attributes", attributes}, {"secret", secret}, {"locked", locked}};
}

// The statics are shared by the whole suite: one bus, one mock and one events file serve all its
// tests. Nothing here empties that file between tests, so a word logged during one test can still
// be found in a later one.
class SecretService : public ::testing::Test {
protected:
    // The order matters: directory, bus, address, connection, items, mock, each step using what
    // the one before it left. A failed ASSERT returns from here at once and leaves the later
    // pointers null, which TearDownTestSuite allows for.
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        ASSERT_TRUE(dir->isValid());
        const QString socket = dir->filePath(QStringLiteral("bus"));
        bus = new QProcess;
        ASSERT_FALSE(
            startPrivateSessionBus(*bus, {"--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket})
                .isEmpty());
        // Set before g_bus_get_sync, which looks the session bus up by this variable. The mock
        // started further down inherits it too, and so joins the same private bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket).toUtf8());
        // The shared connection libsecret will use, made here before any look-up: GLib ends a
        // process whose shared bus connection closes, which the bus's end below must not do.
        GError *error = nullptr;
        // GLib hands out one shared connection for as long as somebody holds a reference. Keeping
        // this one until teardown means later callers get the same object, with the exit-on-close
        // setting made below.
        connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        ASSERT_TRUE(connection) << (error ? error->message : "");
        g_dbus_connection_set_exit_on_close(connection, FALSE);

        QFile items(dir->filePath(QStringLiteral("items.json")));
        ASSERT_TRUE(items.open(QIODevice::WriteOnly));
        // One item per situation: a plain match, a user that is present but empty, and a locked
        // secret.
        items.write(QJsonDocument(QJsonArray{item("127.0.0.1", 8601, "admin", "s3cret"),
                                             item("127.0.0.1", 8602, "", "no user"),
                                             item("10.0.0.9", 80, "locked-user", "locked secret", true)})
                        .toJson());
        // QFile buffers its writes, so the file must be closed before the mock is started on it,
        // or the mock could read it cut short.
        items.close();
        mock = new QProcess;
        mock->setProcessChannelMode(QProcess::ForwardedChannels);
        mock->start(
            QStringLiteral("/usr/bin/python3"),
            {sourceDir() + "/tests/devicekit/http/secret_service_mock.py", items.fileName(), eventsFile()});
        ASSERT_TRUE(mock->waitForStarted());
        // A started process need not be serving yet. The word "ready" in the events file is what
        // the tests wait for.
        ASSERT_TRUE(pollUntil([] { return events().contains("ready"); }, 30s))
            << "the mock Secret Service did not start";
    }
    // Also copes with a set-up that stopped half-way: null pointers are skipped. The mock goes
    // before the bus it is connected to, and each gets ten seconds to end by itself before it is
    // killed.
    static void TearDownTestSuite() {
        if (connection) {
            g_object_unref(connection);
            connection = nullptr;
        }
        for (QProcess *p : {mock, bus}) {
            if (!p)
                continue;
            p->terminate();
            if (!p->waitForFinished(10000))
                p->kill();
            delete p;
        }
        mock = bus = nullptr;
        // Last, because the directory is removed with its object, and the bus socket and the
        // events file lie inside it.
        delete dir;
        dir = nullptr;
    }
    static QString eventsFile() { return dir->filePath(QStringLiteral("events")); }
    // Reads the whole file afresh on each call. A file that can't be opened yet gives an empty
    // list, so polling may begin before it exists. contains() on the result compares entire lines,
    // not parts of them.
    static QStringList events() {
        QFile f(eventsFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)
                                           : QStringList();
    }

    static inline QTemporaryDir *dir = nullptr;
    static inline QProcess *bus = nullptr;
    static inline QProcess *mock = nullptr;
    static inline GDBusConnection *connection = nullptr;
};

VKURLProtectionSpace space(const QString &host, int port, const QString &protocol = QStringLiteral("http")) {
    VKURLProtectionSpace s;
    s.host = host;
    s.port = port;
    s.protocol = protocol;
    return s;
}

} // namespace

TEST_F(SecretService, FindsTheStoredCredentialOfTheSpace) {
    ASSERT_TRUE(VKSecretServiceCredentialStore::isAvailable());
    EXPECT_TRUE(std::dynamic_pointer_cast<VKSecretServiceCredentialStore>(VKCredentialStore::systemStore()));
    VKSecretServiceCredentialStore store;
    struct Case {
        const char *name;
        VKURLProtectionSpace space;
        // No password means that no credential is expected. The ASSERT in the loop ends the test
        // on a mismatch, so the optionals are dereferenced only where both sides have a value. An
        // empty user is still a find: port 8602 must give "" and not nullopt.
        std::optional<QString> user, password;
    } cases[] = {
        {"server, port and protocol match", space("127.0.0.1", 8601), "admin", "s3cret"},
        {"the protocol in capitals", space("127.0.0.1", 8601, "HTTP"), "admin", "s3cret"},
        {"an item without a user", space("127.0.0.1", 8602), "", "no user"},
        {"another port", space("127.0.0.1", 8603), std::nullopt, std::nullopt},
        {"another server", space("127.0.0.2", 8601), std::nullopt, std::nullopt},
        {"another protocol", space("127.0.0.1", 8601, "https"), std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto found = store.credentialForProtectionSpace(c.space, {});
        ASSERT_EQ(found.has_value(), c.password.has_value()) << c.name;
        if (found) {
            EXPECT_EQ(found->user, *c.user) << c.name;
            EXPECT_EQ(found->password, *c.password) << c.name;
        }
    }
}

TEST_F(SecretService, AnUnansweredUnlockPromptEndsAtOnceWhenTheCallerStops) {
    VKSecretServiceCredentialStore store;
    // The caller gives up once the service shows its prompt; a timer wakes the waiting loop to
    // look.
    bool stop = false;
    // Repeats every 20 ms on this thread's loop, so the look-up has to run that loop for `stop`
    // ever to change, and a plain bool is enough. Once true it stays true, and the events file is
    // no longer read.
    auto watcher = RunLoopTimer::scheduled(
        RunLoop::current(), RunLoop::Clock::now() + 20ms,
        [&](RunLoopTimer &) { stop = stop || events().contains("prompt"); }, 20ms);
    QElapsedTimer timer;
    timer.start();
    const auto found = store.credentialForProtectionSpace(space("10.0.0.9", 80), [&] { return stop; });
    // The repeating callback holds `stop` by reference, so it must not outlive this test.
    watcher->invalidate();
    EXPECT_FALSE(found);
    EXPECT_TRUE(stop) << "returned before the prompt was shown";
    // The prompt is dismissed on the service's side.
    EXPECT_TRUE(pollUntil([] { return events().contains("dismiss"); }, 30s))
        << events().join(',').toStdString();

    // Look-ups go on afterwards.
    const auto next = store.credentialForProtectionSpace(space("127.0.0.1", 8601), {});
    ASSERT_TRUE(next);
    EXPECT_EQ(next->password, "s3cret");
}

// Covers both kinds of item: the locked one, and the one on port 8601 that would be found if the
// stop function returned false. Neither may give a credential.
TEST_F(SecretService, AStopThatHoldsAlreadyEndsTheLookUpWithoutWaiting) {
    VKSecretServiceCredentialStore store;
    EXPECT_FALSE(store.credentialForProtectionSpace(space("10.0.0.9", 80), [] { return true; }));
    EXPECT_FALSE(store.credentialForProtectionSpace(space("127.0.0.1", 8601), [] { return true; }));
}
