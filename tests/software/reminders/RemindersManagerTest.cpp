// The reminders manager against the simulated task store: what each time-out does to the store,
// what it finds again of what it wrote, the access question of a store that asks for it, and
// every failure with nothing of the failed save left in the store.
#include "platform/tasks/SimulatedTaskStoreBackend.h"
#include "software/reminders/TVKRemindersManager.h"
#include "tests/support/MainLoopStallMeter.h"
#include "tests/support/RunLoopWait.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;
using namespace std::chrono_literals;

namespace {

struct Outcome {
    bool called = false;
    int calls = 0;
    bool success = false;
    std::optional<Error> error;
};

class RemindersManagerTest : public ::testing::Test {
protected:
    void makeManager(SimulatedTaskStoreBackend::Setup setup = {}) {
        backend = std::make_shared<SimulatedTaskStoreBackend>(store, setup);
        manager = std::make_shared<TVKRemindersManager>(backend);
    }
    // Saves and waits for the completion (which may come later, on the main thread).
    Outcome save(const QList<TVKReminder> &reminders) {
        auto outcome = std::make_shared<Outcome>();
        manager->saveReminders(reminders, [outcome](bool success, std::optional<Error> error) {
            EXPECT_TRUE(RunLoop::main()->isCurrent());
            outcome->called = true;
            ++outcome->calls;
            outcome->success = success;
            outcome->error = std::move(error);
        });
        EXPECT_TRUE(spinUntil([&] { return outcome->called; }));
        return *outcome;
    }
    TVKReminder reminder(qint64 timeout, const QDateTime &created = QDateTime::currentDateTimeUtc()) {
        return TVKReminder(QStringLiteral("QZ Photo"), QStringLiteral("https://apps.qz.example/photo"),
                           timeout, created);
    }

    std::shared_ptr<SimulatedTaskStore> store = std::make_shared<SimulatedTaskStore>();
    std::shared_ptr<SimulatedTaskStoreBackend> backend;
    std::shared_ptr<TVKRemindersManager> manager;
};

TEST_F(RemindersManagerTest, WritesOneToDoWithItsAlarmAndFindsItAgain) {
    makeManager();
    const QDateTime first = QDateTime::currentDateTimeUtc().addSecs(-600);
    Outcome outcome = save({reminder(TVKReminder::InOneHour, first)});
    ASSERT_TRUE(outcome.success) << (outcome.error ? outcome.error->toString().toStdString() : "");
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_TRUE(manager->areRemindersPreviouslySaved());
    ASSERT_EQ(store->committedTasks().size(), 1);
    const TaskItem written = store->committedTasks().first();
    EXPECT_EQ(written.title, QStringLiteral("QZ Photo"));
    EXPECT_EQ(written.notes, QStringLiteral("https://apps.qz.example/photo"));
    EXPECT_EQ(written.listIdentifier, QStringLiteral("system-task-list"));
    EXPECT_TRUE(written.madeByUs);
    EXPECT_EQ(written.alarmDates, QList<QDateTime>{first.addSecs(3600)});
    EXPECT_EQ(manager->installedReminders().size(), 1);

    // The same texts and time-out again: found, left as it was (the first alarm stays).
    outcome = save({reminder(TVKReminder::InOneHour)});
    EXPECT_TRUE(outcome.success);
    ASSERT_EQ(store->committedTasks().size(), 1);
    EXPECT_EQ(store->committedTasks().first().identifier, written.identifier);
    EXPECT_EQ(store->committedTasks().first().alarmDates, written.alarmDates);

    // Another time-out replaces it, the alarm counted from the new reminder's creation.
    const QDateTime later = QDateTime::currentDateTimeUtc();
    outcome = save({reminder(TVKReminder::InOneDay, later)});
    EXPECT_TRUE(outcome.success);
    ASSERT_EQ(store->committedTasks().size(), 1);
    EXPECT_NE(store->committedTasks().first().identifier, written.identifier);
    EXPECT_EQ(store->committedTasks().first().alarmDates, QList<QDateTime>{later.addSecs(86400)});

    // Time-out 4 removes it; time-out 0 then leaves the store alone.
    outcome = save({reminder(TVKReminder::RemoveReminder)});
    EXPECT_TRUE(outcome.success);
    EXPECT_TRUE(store->committedTasks().isEmpty());
    EXPECT_TRUE(manager->installedReminders().isEmpty());
}

TEST_F(RemindersManagerTest, TimeoutsOfNothingLeaveTheStoreAlone) {
    makeManager();
    ASSERT_TRUE(save({reminder(TVKReminder::InThirtyMinutes)}).success);
    const QList<TaskItem> before = store->committedTasks();

    // Time-out 0 for the same texts: nothing changes.
    EXPECT_TRUE(save({reminder(TVKReminder::NoReminder)}).success);
    ASSERT_EQ(store->committedTasks().size(), 1);
    EXPECT_EQ(store->committedTasks().first().identifier, before.first().identifier);

    // Time-out 4 for texts never written: success, nothing changes.
    EXPECT_TRUE(
        save({TVKReminder(QStringLiteral("Never written"), QString(), TVKReminder::RemoveReminder)}).success);
    EXPECT_EQ(store->committedTasks().size(), 1);

    // A to-do of the user's with the same texts is never taken for ours.
    TaskItem users = before.first();
    users.identifier = QStringLiteral("users-own");
    users.madeByUs = false;
    store->deleteTaskAsUser(before.first().identifier);
    store->addTaskAsUser(users);
    EXPECT_TRUE(save({reminder(TVKReminder::RemoveReminder)}).success);
    ASSERT_EQ(store->committedTasks().size(), 1);
    EXPECT_EQ(store->committedTasks().first().identifier, QStringLiteral("users-own"));
}

TEST_F(RemindersManagerTest, ToDosTheUserChangedAreWrittenAgain) {
    struct Case {
        const char *name;
        std::function<void(SimulatedTaskStore &, const QString &identifier)> userChange;
        bool writtenAgain;
    };
    const Case cases[] = {
        {"deleted by the user", [](SimulatedTaskStore &s, const QString &id) { s.deleteTaskAsUser(id); },
         true},
        {"alarm moved by 5 s", [](SimulatedTaskStore &s, const QString &id) { s.moveAlarmAsUser(id, 5); },
         true},
        {"alarm moved by 4 s", [](SimulatedTaskStore &s, const QString &id) { s.moveAlarmAsUser(id, 4); },
         false},
    };
    for (const Case &c : cases) {
        store = std::make_shared<SimulatedTaskStore>();
        makeManager();
        ASSERT_TRUE(save({reminder(TVKReminder::InOneHour)}).success) << c.name;
        const QString first = store->committedTasks().first().identifier;
        c.userChange(*store, first);
        ASSERT_TRUE(save({reminder(TVKReminder::InOneHour)}).success) << c.name;
        const QList<TaskItem> tasks = store->committedTasks();
        const int ours = int(std::count_if(tasks.begin(), tasks.end(),
                                           [&](const TaskItem &t) { return t.identifier != first; }));
        EXPECT_EQ(ours, c.writtenAgain ? 1 : 0) << c.name;
        EXPECT_EQ(manager->installedReminders().size(), 1) << c.name;
    }
}

TEST_F(RemindersManagerTest, AccessIsAskedOnceAndARefusalWritesNothing) {
    makeManager({true, true, TaskAuthorizationStatus::NotDetermined});
    EXPECT_TRUE(manager->areRemindersAllowed());
    store->setAccessAnswer(false, Error(QStringLiteral("test.Access"), 7));
    Outcome outcome = save({reminder(TVKReminder::InOneHour)});
    EXPECT_FALSE(outcome.success);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain, QStringLiteral("TVKReminderErrorDomain"));
    EXPECT_EQ(outcome.error->code, TVKRemindersManager::AccessDenied);
    ASSERT_TRUE(outcome.error->underlyingError());
    EXPECT_EQ(outcome.error->underlyingError()->code, 7);
    EXPECT_TRUE(store->committedTasks().isEmpty());
    EXPECT_EQ(store->accessRequestCount(), 1);

    // The store made then is kept; the next save does not ask again and writes at once.
    EXPECT_TRUE(save({reminder(TVKReminder::InOneHour)}).success);
    EXPECT_EQ(store->accessRequestCount(), 1);
    EXPECT_EQ(backend->storesMade(), 1);
    EXPECT_EQ(store->committedTasks().size(), 1);
}

TEST_F(RemindersManagerTest, NewToDosGoToTheDefaultListElseTheFirstElseANewOne) {
    struct Case {
        const char *name;
        std::function<void(SimulatedTaskStore &)> arrange;
        QString list;
    };
    const TaskList work{QStringLiteral("work"), QStringLiteral("Work")};
    const TaskList home{QStringLiteral("home"), QStringLiteral("Home")};
    const Case cases[] = {
        {"default list",
         [&](SimulatedTaskStore &s) {
             s.setTaskLists({home, work});
         },
         "home"},
        {"no default: the first list",
         [&](SimulatedTaskStore &s) {
             s.setTaskLists({work, home});
             s.setHasDefaultTaskList(false);
         },
         "work"},
        {"no list: a new one",
         [](SimulatedTaskStore &s) {
             s.setTaskLists({});
             s.setCanMakeTaskList(true);
         },
         "new-task-list-0"},
    };
    for (const Case &c : cases) {
        store = std::make_shared<SimulatedTaskStore>();
        c.arrange(*store);
        makeManager();
        ASSERT_TRUE(save({reminder(TVKReminder::InOneDay)}).success) << c.name;
        ASSERT_EQ(store->committedTasks().size(), 1) << c.name;
        EXPECT_EQ(store->committedTasks().first().listIdentifier, c.list) << c.name;
    }
}

TEST_F(RemindersManagerTest, AllowedFollowsTheAccessRight) {
    struct Case {
        const char *name;
        bool authorizationSupported;
        TaskAuthorizationStatus status;
        bool allowed;
    };
    const Case cases[] = {
        {"store asks nothing", false, TaskAuthorizationStatus::Denied, true},
        {"not determined", true, TaskAuthorizationStatus::NotDetermined, true},
        {"authorized", true, TaskAuthorizationStatus::Authorized, true},
        {"restricted", true, TaskAuthorizationStatus::Restricted, false},
        {"denied", true, TaskAuthorizationStatus::Denied, false},
        {"unknown value", true, TaskAuthorizationStatus(9), false},
    };
    for (const Case &c : cases) {
        makeManager({true, c.authorizationSupported, c.status});
        EXPECT_EQ(manager->areRemindersAllowed(), c.allowed) << c.name;
    }
}

TEST_F(RemindersManagerTest, FailuresAreCodeTwoAndCommitNothing) {
    const Error storeFailure(QStringLiteral("test.Store"), 42);
    struct Case {
        const char *name;
        std::function<void(SimulatedTaskStore &)> arrange;
        QList<qint64> timeouts;
        bool underlying;
    };
    const Case cases[] = {
        {"empty list", [](SimulatedTaskStore &) {}, {}, false},
        {"no task list", [](SimulatedTaskStore &s) { s.setTaskLists({}); }, {1}, false},
        {"the save of a reminder fails",
         [&](SimulatedTaskStore &s) { s.failNextSave(storeFailure); },
         {0, 1},
         true},
        {"commit fails", [&](SimulatedTaskStore &s) { s.failNextCommit(storeFailure); }, {1}, true},
    };
    for (const Case &c : cases) {
        store = std::make_shared<SimulatedTaskStore>(QList<TaskList>{});
        c.arrange(*store);
        makeManager();
        QList<TVKReminder> reminders;
        int n = 0;
        for (qint64 timeout : c.timeouts)
            reminders << TVKReminder(QStringLiteral("Item %1").arg(n++), QString(), timeout);
        const Outcome outcome = save(reminders);
        EXPECT_FALSE(outcome.success) << c.name;
        ASSERT_TRUE(outcome.error) << c.name;
        EXPECT_EQ(outcome.error->code, TVKRemindersManager::SaveFailed) << c.name;
        EXPECT_EQ(outcome.error->underlyingError().has_value(), c.underlying) << c.name;
        if (c.underlying) {
            EXPECT_EQ(outcome.error->underlyingError()->code, 42) << c.name;
        }
        EXPECT_TRUE(store->committedTasks().isEmpty()) << c.name;
        EXPECT_EQ(store->pendingChangeCount(), 0) << c.name;
        EXPECT_FALSE(manager->areRemindersPreviouslySaved()) << c.name;
    }
}

TEST_F(RemindersManagerTest, AFailedSaveLeavesNothingForTheNextCommit) {
    makeManager();
    const auto named = [](const char *title, qint64 timeout) {
        return TVKReminder(title, QString(), timeout);
    };
    ASSERT_TRUE(save({named("One", 1)}).success);
    // "Two" is written as a pending change, then the removal of "One" fails: the save ends.
    store->failNextRemove(Error(QStringLiteral("test.Store"), 1));
    EXPECT_FALSE(save({named("Two", 1), named("One", 4)}).success);
    EXPECT_EQ(store->pendingChangeCount(), 0);
    // The next save commits its own reminder only.
    EXPECT_TRUE(save({named("Three", 1)}).success);
    QStringList titles;
    for (const TaskItem &task : store->committedTasks())
        titles << task.title;
    EXPECT_EQ(titles, (QStringList{"One", "Three"}));
}

TEST_F(RemindersManagerTest, SharedManagerOnlyWhileRemindersAreSupported) {
    auto shared = std::make_shared<SimulatedTaskStoreBackend>(store, SimulatedTaskStoreBackend::Setup{false});
    TVKRemindersManager::setDefaultBackend(shared);
    EXPECT_FALSE(TVKRemindersManager::areRemindersSupported());
    EXPECT_EQ(TVKRemindersManager::defaultManager(), nullptr);
    shared->setSetup({true, true, TaskAuthorizationStatus::Authorized});
    EXPECT_TRUE(TVKRemindersManager::areRemindersSupported());
    EXPECT_TRUE(TVKRemindersManager::isRemindersAutorizationSupported());
    const auto made = TVKRemindersManager::defaultManager();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(TVKRemindersManager::defaultManager(), made);
}


// A replace (another time-out) whose save fails leaves the to-do written before in the store;
// it stays the manager's: a later save of the new time-out replaces it (one to-do, not two),
// and "No reminders" removes it.
TEST_F(RemindersManagerTest, AToDoKeptByAFailedReplaceIsStillReplacedAndRemovedLater) {
    struct Case {
        const char *name;
        std::function<void(SimulatedTaskStore &)> fail;
    };
    const Error failure(QStringLiteral("test.Store"), 1);
    const Case cases[] = {
        {"the new to-do's save fails", [&](SimulatedTaskStore &s) { s.failNextSave(failure); }},
        {"the commit fails", [&](SimulatedTaskStore &s) { s.failNextCommit(failure); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        store = std::make_shared<SimulatedTaskStore>();
        makeManager();
        ASSERT_TRUE(save({reminder(TVKReminder::InThirtyMinutes)}).success);
        ASSERT_EQ(store->committedTasks().size(), 1);
        const QString first = store->committedTasks().first().identifier;
        // One day instead: the earlier to-do's removal is pending when the save fails.
        c.fail(*store);
        EXPECT_FALSE(save({reminder(TVKReminder::InOneDay)}).success);
        ASSERT_EQ(store->committedTasks().size(), 1) << "nothing of the failed save reached the store";
        EXPECT_EQ(manager->installedReminders().size(), 1) << "the to-do written first is still known";

        const QDateTime later = QDateTime::currentDateTimeUtc();
        EXPECT_TRUE(save({reminder(TVKReminder::InOneDay, later)}).success);
        ASSERT_EQ(store->committedTasks().size(), 1) << "replaced, not written beside the first";
        EXPECT_NE(store->committedTasks().first().identifier, first);
        EXPECT_EQ(store->committedTasks().first().alarmDates, QList<QDateTime>{later.addSecs(86400)});

        EXPECT_TRUE(save({reminder(TVKReminder::RemoveReminder)}).success);
        EXPECT_TRUE(store->committedTasks().isEmpty()) << "no to-do of ours is left in the user's list";
    }
}

// A store that does not answer (its commit held, as a hung calendar service's would be): the
// main loop keeps turning, the save is answered as failed once its time limit has passed, a
// retry while the first still waits fails at once instead of waiting again, and what the first
// save wrote once the store lets it through is known afterwards (found again, not written twice).
TEST_F(RemindersManagerTest, AStoreThatDoesNotAnswerIsToldWithinTheTimeLimitAndNotWaitedForTwice) {
    backend = std::make_shared<SimulatedTaskStoreBackend>(store, SimulatedTaskStoreBackend::Setup{});
    manager = std::make_shared<TVKRemindersManager>(backend, 2000ms);
    store->holdCommits();
    const MainLoopStallMeter stalls;
    QElapsedTimer clock;
    clock.start();
    Outcome first = save({reminder(TVKReminder::InOneHour)});
    EXPECT_GE(clock.elapsed(), 2000) << "answered by the time limit, not by the store";
    EXPECT_TRUE(store->isCommitWaiting());
    EXPECT_FALSE(first.success);
    ASSERT_TRUE(first.error);
    EXPECT_EQ(first.error->code, TVKRemindersManager::SaveFailed);
    ASSERT_TRUE(first.error->underlyingError());
    EXPECT_EQ(first.error->underlyingError()->domain, TVKRemindersManager::TimeoutErrorDomain);
    EXPECT_EQ(first.error->underlyingError()->code, TVKRemindersManager::StoreTimedOut);
    EXPECT_TRUE(manager->isStoreBusy());

    // Retried while the first still waits on the store: refused without another wait.
    clock.restart();
    Outcome retry = save({reminder(TVKReminder::InOneHour)});
    EXPECT_LT(clock.elapsed(), 1500) << "a retry does not wait on the store again";
    EXPECT_FALSE(retry.success);
    ASSERT_TRUE(retry.error && retry.error->underlyingError());
    EXPECT_EQ(retry.error->underlyingError()->code, TVKRemindersManager::StoreTimedOut);
    EXPECT_LE(stalls.longestStall(), 250ms) << "the main loop stalled";

    // The store lets the first save through after all (it had been handed the change before the
    // limit): the user was told it failed, so its to-do is taken out again.
    store->releaseCommits();
    ASSERT_TRUE(spinUntil([&] { return !manager->isStoreBusy(); }, 60s));
    EXPECT_TRUE(store->committedTasks().isEmpty()) << "a reminder stayed that the user was told was not set";
    EXPECT_TRUE(manager->installedReminders().isEmpty());
    EXPECT_FALSE(manager->areRemindersPreviouslySaved());

    // The next save works on the store again, and is found the time after.
    EXPECT_TRUE(save({reminder(TVKReminder::InOneHour)}).success);
    ASSERT_EQ(store->committedTasks().size(), 1);
    EXPECT_EQ(manager->installedReminders().size(), 1);
    EXPECT_TRUE(save({reminder(TVKReminder::InOneHour)}).success);
    EXPECT_EQ(store->committedTasks().size(), 1) << "found again, not written twice";
}

} // namespace
