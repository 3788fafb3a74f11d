// Reminders after a failure of the real evolution-data-server, on a private session bus per case
// (each case its own process: the client library keeps one session connection per process). A
// calendar factory that starts only after the save's time limit (and after the bus call's own
// time-out), one whose first start fails, and one killed after a good save: each time the user
// is told as the model would tell it, nothing is left in the task list of a save told as failed,
// and once the factory runs again the next save (the user's next Continue) is written.
#include "platform/tasks/EdsTaskStoreBackend.h"
#include "software/reminders/TVKRemindersManager.h"
#include "tests/support/RunLoopWait.h"
#include "tests/support/tasks/PrivateTaskServer.h"

#include <gtest/gtest.h>

namespace pravon {
namespace {

using namespace std::chrono_literals;
using test::PrivateTaskServer;
using Service = PrivateTaskServer::Service;

// The save's time limit of these cases: short, so that a factory that starts later than it
// still starts within the case.
constexpr std::chrono::milliseconds SaveTimeLimit{3000};

struct RecoveryCase {
    const char *name;
    PrivateTaskServer::Options services;
    // Whether the first save succeeds (then the factory is killed after it).
    bool firstSaveSucceeds;
};

void PrintTo(const RecoveryCase &c, std::ostream *out) {
    *out << c.name;
}

struct Outcome {
    bool done = false;
    bool success = false;
    std::optional<Error> error;
};

Outcome save(TVKRemindersManager &manager, const QString &title) {
    auto outcome = std::make_shared<Outcome>();
    manager.saveReminders({TVKReminder(title, QStringLiteral("https://qz.example/app"), TVKReminder::InOneHour)},
                          [outcome](bool success, std::optional<Error> error) {
                              *outcome = {true, success, std::move(error)};
                          });
    EXPECT_TRUE(test::spinUntil([&] { return outcome->done; }, 120s)) << "the save was never answered";
    return *outcome;
}

// The to-dos of the default task list whose summary is `title`.
int storedWithTitle(const PrivateTaskServer &server, const QString &title) {
    int count = 0;
    for (const QString &todo : server.storedToDos())
        count += todo.contains(QStringLiteral("SUMMARY:") + title) ? 1 : 0;
    return count;
}

class EdsRemindersRecovery : public ::testing::TestWithParam<RecoveryCase> {};

TEST_P(EdsRemindersRecovery, TheNextSaveWorksOnceTheFactoryRunsAndAFailedOneLeavesNothing) {
    const RecoveryCase &c = GetParam();
    PrivateTaskServer server;
    QString why;
    ASSERT_TRUE(server.start(&why, c.services)) << why.toStdString();
    const auto backend = std::make_shared<EdsTaskStoreBackend>();
    bool ready = false;
    backend->whenReady([&] { ready = true; });
    ASSERT_TRUE(test::spinUntil([&] { return ready; }, 120s));
    ASSERT_TRUE(backend->isAvailable()) << "the registry runs in every case";
    const auto manager = std::make_shared<TVKRemindersManager>(backend, SaveTimeLimit);

    const QString first = QStringLiteral("QZ Photo");
    const Outcome told = save(*manager, first);
    if (c.firstSaveSucceeds) {
        ASSERT_TRUE(told.success) << (told.error ? told.error->toString().toStdString() : "");
        ASSERT_EQ(storedWithTitle(server, first), 1);
        // The factory dies, as in a crash; the bus starts it again on the next call to it.
        ASSERT_TRUE(server.killFactory());
    } else {
        ASSERT_FALSE(told.success);
        ASSERT_TRUE(told.error);
        EXPECT_EQ(told.error->domain, TVKRemindersManager::ErrorDomain);
        EXPECT_EQ(told.error->code, TVKRemindersManager::SaveFailed);
        // The hung call ends (cancelled, or answered late) and the factory comes up.
        ASSERT_TRUE(test::pollUntil([&] { return !manager->isStoreBusy(); }, 120s));
        if (c.services.factory == Service::StartsLate) {
            ASSERT_TRUE(test::pollUntil([&] { return server.isFactoryRunning(); }, 120s));
        }
        // Read back with the factory running (a failed first start: the read starts it again).
        EXPECT_EQ(storedWithTitle(server, first), 0) << "a reminder was written that the user was told was not set";
        EXPECT_TRUE(manager->installedReminders().isEmpty());
        EXPECT_FALSE(manager->areRemindersPreviouslySaved());
    }

    // The user's next Continue, with the factory running: written.
    const QString second = QStringLiteral("QZ Scan");
    const Outcome again = save(*manager, second);
    EXPECT_TRUE(again.success) << (again.error ? again.error->toString().toStdString() : "");
    EXPECT_EQ(storedWithTitle(server, second), 1);
    EXPECT_EQ(storedWithTitle(server, first), c.firstSaveSucceeds ? 1 : 0);
    // And what it wrote is found again by the next one: nothing written twice.
    EXPECT_TRUE(save(*manager, second).success);
    EXPECT_EQ(storedWithTitle(server, second), 1);
    server.stop();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EdsRemindersRecovery,
    ::testing::Values(
        // Later than the bus call's own time-out (some 25 s): the connection fails, unless the
        // time limit ended it first.
        RecoveryCase{"FactoryStartsAfterTheCallTimeOut",
                     {.factory = Service::StartsLate, .startDelaySeconds = 30},
                     false},
        // After the time limit but within the bus call's time-out: the connection would
        // succeed, and the save with it, after the user was told it failed.
        RecoveryCase{"FactoryStartsAfterTheTimeLimit",
                     {.factory = Service::StartsLate, .startDelaySeconds = 8},
                     false},
        RecoveryCase{"FactoryFirstStartFails", {.factory = Service::FailsFirstStart}, false},
        RecoveryCase{"FactoryKilledAfterAGoodSave", {}, true}),
    [](const ::testing::TestParamInfo<RecoveryCase> &param) { return std::string(param.param.name); });

} // namespace
} // namespace pravon
