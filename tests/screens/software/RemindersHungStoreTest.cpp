// The reminders screen over a calendar service that hangs, as a broken desktop session's may:
// the source registry never starts; the calendar factory never starts; the factory takes its
// name and never answers. Each case runs in a process of its own, on a session bus of its own
// (the client library keeps one session connection per process), through the screen's load
// (with the shared reminders manager, as the program asks for it) and its save (Continue with a
// reminder chosen). In every case the main loop never stalls for more than 250 ms, and the user
// is told within the time limits: without a registry the screen says there is no reminder store
// ("Other Software") and Continue goes on; with a hung factory the rows come and the save is
// answered with the alert, and a second Continue is answered at once, not after another wait.
#include "platform/tasks/EdsTaskStoreBackend.h"
#include "screens/context/TVKModelContext.h"
#include "screens/session/TVKSetupSession.h"
#include "screens/software/model/TVKRemindersModel.h"
#include "software/reminders/TVKRemindersManager.h"
#include "tests/support/MainLoopStallMeter.h"
#include "tests/support/RunLoopWait.h"
#include "tests/support/tasks/PrivateTaskServer.h"
#include "tests/websetup/applinks/ReminderItemFixture.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace pravon {
namespace {

using namespace std::chrono_literals;
using test::PrivateTaskServer;
using Service = PrivateTaskServer::Service;

struct HungCase {
    const char *name;
    PrivateTaskServer::Options services;
    // What the load tells the user.
    QString title;
    // What Continue with a reminder does: PushNext without a store, else Saving (and refused).
    TVKRemindersModel::ContinueStep step;
    // How long the backend waits for the source registry: the program's default where the
    // registry hangs (the case is that limit), longer where it starts (the case is the factory,
    // and a loaded machine may take the program's limit to start a sound registry).
    std::chrono::milliseconds registryLimit = EdsTaskStoreBackend::DefaultOpeningTimeLimit;
};

// A registry that starts is given this long before the screen counts it as missing.
constexpr std::chrono::milliseconds StartingRegistryLimit = 120s;

void PrintTo(const HungCase &c, std::ostream *out) {
    *out << c.name;
}

class RemindersHungStore : public ::testing::TestWithParam<HungCase> {};

TEST_P(RemindersHungStore, TheWindowNeverFreezesAndTheUserIsTold) {
    const HungCase &c = GetParam();
    PrivateTaskServer server;
    QString why;
    ASSERT_TRUE(server.start(&why, c.services)) << why.toStdString();
    // The program's own wiring: the shared manager over the session's data server, with the
    // default time limits but the registry's where it starts (see HungCase::registryLimit).
    const auto backend = std::make_shared<EdsTaskStoreBackend>(c.registryLimit);
    TVKRemindersManager::setDefaultBackend(backend);
    TVKSetupSession session;
    TVKModelContext context{session,
                            {.remindersManager = [] { return TVKRemindersManager::defaultManager(); },
                             .whenRemindersManagerKnown =
                                 [](std::function<void()> ready) {
                                     TVKRemindersManager::whenDefaultManagerKnown(std::move(ready));
                                 }}};
    test::ReminderItemFixture items;
    const TVKReminderItemRef editor =
        items.item(QStringLiteral("Editor"),
                   {{TVKReminderItem::AppNameKey, QStringLiteral("Photo Editor")},
                    {TVKReminderItem::AppHomePageKey, QStringLiteral("https://qz.example/editor")}});
    TVKRemindersModel model(context, {});
    QSignalSpy failed(&model, &TVKRemindersModel::savingFailed);
    QSignalSpy finished(&model, &TVKRemindersModel::savingFinished);
    const test::MainLoopStallMeter stalls;

    // The load: the rows and Continue come once the store's answer is known, or its time is up.
    model.setUp();
    model.viewWillAppear(QStringLiteral("Pravon"));
    model.viewDidAppear();
    model.itemLoaded(editor, false);
    ASSERT_TRUE(test::spinUntil([&] { return model.canContinue(); }, 120s)) << "the rows never came";
    EXPECT_EQ(model.screenTitle(), c.title);
    EXPECT_LE(stalls.longestStall(), 250ms) << "the main loop stalled while loading";

    // The save.
    const QList<TVKRemindersModel::RowChoice> choice{
        {editor, QUrl(QStringLiteral("https://qz.example/editor")), TVKReminder::InOneHour}};
    ASSERT_EQ(model.continueWithChoices(choice), c.step);
    if (c.step == TVKRemindersModel::ContinueStep::Saving) {
        ASSERT_TRUE(test::spinUntil([&] { return failed.count() == 1; }, 120s)) << "the user was never told";
        EXPECT_EQ(failed.first().first().value<TVKRemindersModel::AlertTexts>().message,
                  QStringLiteral("Cannot set the reminders."));
        EXPECT_TRUE(model.canContinue());
        EXPECT_TRUE(model.canGoBack());
        // Tried again: told without another wait on the service.
        QElapsedTimer clock;
        clock.start();
        ASSERT_EQ(model.continueWithChoices(choice), TVKRemindersModel::ContinueStep::Saving);
        ASSERT_TRUE(test::spinUntil([&] { return failed.count() == 2; }, 120s));
        EXPECT_LT(clock.elapsed(), TVKRemindersManager::DefaultSaveTimeLimit.count() / 2)
            << "the retry waited on the hung service again";
        EXPECT_EQ(finished.count(), 0);
    } else {
        EXPECT_EQ(model.screenDescription(), QStringLiteral("Explore and install free QZ recommended software."));
        // Known for the run: asked again, the answer comes inside the call.
        bool again = false;
        TVKRemindersManager::whenDefaultManagerKnown([&] { again = true; });
        EXPECT_TRUE(again);
        EXPECT_FALSE(TVKRemindersManager::defaultManager());
    }
    EXPECT_LE(stalls.longestStall(), 250ms) << "the main loop stalled";

    // The hung calls end with the service's end; the workers that made them end too.
    server.stop();
    const auto manager = TVKRemindersManager::defaultManager();
    EXPECT_TRUE(test::pollUntil(
        [&] {
            return backend->registryState() != EdsTaskStoreBackend::RegistryState::Opening &&
                   backend->registryState() != EdsTaskStoreBackend::RegistryState::TimedOut &&
                   (!manager || !manager->isStoreBusy());
        },
        120s));
    TVKRemindersManager::setDefaultBackend(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RemindersHungStore,
    ::testing::Values(HungCase{"RegistryNeverStarts",
                               {.registry = Service::NeverStarts},
                               QStringLiteral("Other Software"),
                               TVKRemindersModel::ContinueStep::PushNext},
                      HungCase{"FactoryNeverStarts",
                               {.factory = Service::NeverStarts},
                               QStringLiteral("Remind Me..."),
                               TVKRemindersModel::ContinueStep::Saving,
                               StartingRegistryLimit},
                      HungCase{"FactoryNeverAnswers",
                               {.factory = Service::Silent},
                               QStringLiteral("Remind Me..."),
                               TVKRemindersModel::ContinueStep::Saving,
                               StartingRegistryLimit}),
    [](const ::testing::TestParamInfo<HungCase> &param) { return std::string(param.param.name); });

} // namespace
} // namespace pravon
