// The reminders screen's logic without widgets, over a simulated task store: the texts with and
// without a store and with access denied, what Continue saves (a table), the links rows show,
// loading that waits for every link search, leaving while searches run, the choices kept for a
// return, and Continue unavailable while a save runs.
#include "platform/tasks/SimulatedTaskStore.h"
#include "platform/tasks/SimulatedTaskStoreBackend.h"
#include "screens/context/TVKModelContext.h"
#include "screens/session/TVKSetupSession.h"
#include "screens/software/model/TVKReminderRowModel.h"
#include "screens/software/model/TVKRemindersModel.h"
#include "software/reminders/TVKRemindersLoader.h"
#include "tests/support/RunLoopWait.h"
#include "tests/support/http/HTTPTestServer.h"
#include "tests/websetup/applinks/ReminderItemFixture.h"
#include "websetup/applinks/TVKAppLinkSearcher.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <atomic>

namespace pravon {
namespace {

using Choice = TVKRemindersModel::RowChoice;
using test::ReminderItemFixture;

// None leaves the context without a manager, Allowed builds a backend with its default setup, and
// Denied builds one that supports authorization and reports it as refused.
enum class Store { None, Allowed, Denied };

// Holds one context whose manager closure reads `manager` at each call, so a test can swap the
// store after the context and the model exist. `model` is declared last, so it is built when
// everything it can reach exists and is destroyed before any of it.
class RemindersModelTest : public ::testing::Test {
protected:
    // The context's task store from now on (none for Store::None).
    void useStore(Store kind) {
        if (kind == Store::None) {
            manager = nullptr;
            return;
        }
        // Allowed changes nothing here: it relies on the simulated backend's defaults granting
        // access.
        SimulatedTaskStoreBackend::Setup setup;
        if (kind == Store::Denied) {
            setup.authorizationSupported = true;
            setup.authorizationStatus = TaskAuthorizationStatus::Denied;
        }
        // The backend takes the store that `store` points to now. A test that wants a fresh store
        // must replace `store` before it calls useStore().
        backend = std::make_shared<SimulatedTaskStoreBackend>(store, setup);
        manager = std::make_shared<TVKRemindersManager>(backend);
    }
    // The screen appears and the loader delivers the items.
    void appearWith(const QList<TVKReminderItemRef> &items) {
        // The order is that of a real appearance: set up, about to appear, appeared, and only then
        // the items. The second argument of itemLoaded() says whether more follow: with two items,
        // i = 0 gives 1 < 2, true, and i = 1 gives 2 < 2, false. An empty list sends no item and
        // so no end of loading either.
        model.setUp();
        model.viewWillAppear(QStringLiteral("Pravon"));
        model.viewDidAppear();
        for (qsizetype i = 0; i < items.size(); ++i)
            model.itemLoaded(items[i], i + 1 < items.size());
    }
    // Both halves of leaving. Tests that need only the first, where link searches are cancelled,
    // call viewWillDisappear() themselves.
    void leave() {
        model.viewWillDisappear();
        model.viewDidDisappear();
    }

    TVKSetupSession session;
    // No loader and no whenRemindersManagerKnown are given, so items come from the tests by hand
    // and the manager is known as soon as it is asked for.
    TVKModelContext context{session, {.remindersManager = [this] { return manager; }}};
    ReminderItemFixture items;
    // Has a home page, so its link needs no search. It also has notes of its own, which shows in
    // the save table that a link takes precedence over them.
    TVKReminderItemRef editor =
        items.item(QStringLiteral("Editor"),
                   {{TVKReminderItem::AppNameKey, QStringLiteral("Photo Editor")},
                    {TVKReminderItem::AppHomePageKey, QStringLiteral("https://qz.example/editor")},
                    {TVKReminderItem::ReminderNotesKey, QStringLiteral("Edit your scans")}});
    // Has no home page, so a saved reminder falls back to the item's notes. Its reminder title
    // differs from the application name, which shows which of the two becomes the to-do's title.
    TVKReminderItemRef mobile =
        items.item(QStringLiteral("Mobile"),
                   {{TVKReminderItem::AppNameKey, QStringLiteral("QZ Mobile")},
                    {TVKReminderItem::ReminderTitleKey, QStringLiteral("Try QZ Mobile")},
                    {TVKReminderItem::ReminderNotesKey, QStringLiteral("Print from a phone")}});
    TVKReminderItemRef bare = items.itemWithoutContent(QStringLiteral("Bare"));
    std::shared_ptr<SimulatedTaskStore> store = std::make_shared<SimulatedTaskStore>();
    std::shared_ptr<SimulatedTaskStoreBackend> backend;
    TVKRemindersManagerRef manager;
    TVKRemindersModel model{context, {}};
};

// Stops after viewWillAppear(), which is enough to settle the texts and the access right, while no
// item has been delivered.
TEST_F(RemindersModelTest, TextsFollowTheStoreAndTheAccessRight) {
    const struct {
        const char *name;
        Store store;
        QString title;
        QString description;
        bool allowed;
    } cases[] = {
        {"allowed", Store::Allowed, "Remind Me...",
         "Set reminders to explore and install free QZ-recommended software.", true},
        {"denied", Store::Denied, "Remind Me...",
         "Please allow Pravon to access your reminders in the system settings", false},
        {"no store", Store::None, "Other Software", "Explore and install free QZ recommended software.",
         false},
    };
    for (const auto &c : cases) {
        // Built before useStore() on purpose: the model has to look the manager up when it
        // appears. One kept from construction would be the previous case's, or none in the first
        // case.
        TVKRemindersModel fresh(context, {});
        useStore(c.store);
        fresh.setUp();
        fresh.viewWillAppear(QStringLiteral("Pravon"));
        EXPECT_EQ(fresh.screenTitle(), c.title) << c.name;
        EXPECT_EQ(fresh.screenDescription(), c.description) << c.name;
        EXPECT_EQ(fresh.areRemindersAllowed(), c.allowed) << c.name;
        EXPECT_FALSE(fresh.canContinue()) << c.name << ": Continue waits for the rows";
        EXPECT_TRUE(fresh.canGoBack()) << c.name;
    }
}

// Timeout 0 means that nothing was chosen earlier, so the row keeps its own selection. Where
// reminders are not allowed, the row is set to no reminders instead.
TEST_F(RemindersModelTest, RowsOfferTheChoiceOrTheLinkAsTheStoreAllows) {
    const struct {
        const char *name;
        Store store;
        bool allowed;
        qint64 timeout; // selected when shown
    } cases[] = {
        {"allowed: no earlier choice, left as it is", Store::Allowed, true, 0},
        {"denied: disabled, set to no reminders", Store::Denied, false, TVKReminder::RemoveReminder},
        {"no store: links instead", Store::None, false, TVKReminder::RemoveReminder},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TVKRemindersModel fresh(context, {});
        useStore(c.store);
        // Connected before the items arrive, because rowsReady is emitted inside the last
        // itemLoaded() call; the count is checked without running the event loop.
        QSignalSpy ready(&fresh, &TVKRemindersModel::rowsReady);
        fresh.setUp();
        fresh.viewWillAppear(QStringLiteral("Pravon"));
        fresh.viewDidAppear();
        fresh.itemLoaded(editor, true);
        fresh.itemLoaded(bare, false);
        EXPECT_EQ(ready.count(), 1) << "home pages and bare items resolve at once";
        EXPECT_TRUE(fresh.canContinue());
        const QList<TVKRemindersModel::Row> rows = fresh.rowsToShow();
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(rows[0].item, editor);
        EXPECT_EQ(rows[0].homePageURL, QUrl("https://qz.example/editor"));
        EXPECT_TRUE(rows[1].homePageURL.isEmpty()) << "an item without content still gets a row";
        for (const auto &row : rows) {
            EXPECT_EQ(row.totalItemsCount, 2);
            EXPECT_EQ(row.remindersAllowed, c.allowed);
            EXPECT_EQ(row.timeout, c.timeout);
        }
        // A link needs both conditions: no store and a URL to open. The editor's row therefore
        // shows one only for Store::None, and the bare item's row never does. Denied access still
        // counts as having a store.
        const bool store = c.store != Store::None;
        EXPECT_EQ(TVKReminderRowModel::showsLink(store, rows[0].homePageURL), !store);
        EXPECT_FALSE(TVKReminderRowModel::showsLink(store, rows[1].homePageURL));
        fresh.viewWillDisappear();
    }
}

// Each row gives one code per item, in the order editor, mobile, bare. Codes 1 to 3 set a
// reminder, 4 asks for none, and 0 stands for a choice that was hidden or disabled.
TEST_F(RemindersModelTest, WhatContinueSaves) {
    const QUrl editorLink("https://qz.example/editor");
    const struct {
        const char *name;
        Store store;
        // Whether the manager is told that an earlier save took place. It decides if code 4 counts
        // as work: 4, 4, 4 without it pushes on, while 4, 2, 4 with it starts a save.
        bool savedBefore;
        qint64 editorCode, mobileCode, bareCode;
        TVKRemindersModel::ContinueStep step;
        QStringList saved; // "title|notes" of the committed to-dos, in order
        int commits;
    } cases[] = {
        {"all no reminders on a first visit: nothing",
         Store::Allowed,
         false,
         4,
         4,
         4,
         TVKRemindersModel::ContinueStep::PushNext,
         {},
         0},
        {"hidden or disabled choices (code 0): nothing",
         Store::Allowed,
         false,
         0,
         0,
         0,
         TVKRemindersModel::ContinueStep::PushNext,
         {},
         0},
        {"chosen times: notes are the link, else the item's notes",
         Store::Allowed,
         false,
         1,
         3,
         4,
         TVKRemindersModel::ContinueStep::Saving,
         {"Photo Editor|https://qz.example/editor", "Try QZ Mobile|Print from a phone"},
         1},
        {"after an earlier save no reminders are sent to remove",
         Store::Allowed,
         true,
         4,
         2,
         4,
         TVKRemindersModel::ContinueStep::Saving,
         {"Try QZ Mobile|Print from a phone"},
         1},
        {"denied: straight on",
         Store::Denied,
         false,
         1,
         2,
         3,
         TVKRemindersModel::ContinueStep::PushNext,
         {},
         0},
        {"no store: straight on",
         Store::None,
         false,
         1,
         2,
         3,
         TVKRemindersModel::ContinueStep::PushNext,
         {},
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each case keeps tasks and commit counts from adding up. It must come
        // before useStore(), which builds the backend on it.
        store = std::make_shared<SimulatedTaskStore>();
        TVKRemindersModel fresh(context, {});
        useStore(c.store);
        // Store::None leaves no manager to tell.
        if (manager)
            manager->setAreRemindersPreviouslySaved(c.savedBefore);
        fresh.setUp();
        fresh.viewWillAppear(QStringLiteral("Pravon"));
        fresh.viewDidAppear();
        fresh.itemLoaded(editor, true);
        fresh.itemLoaded(mobile, true);
        fresh.itemLoaded(bare, false);
        QSignalSpy finished(&fresh, &TVKRemindersModel::savingFinished);
        // Only the editor is passed with a link. With codes 1, 3, 4 the editor is saved with the
        // link as notes in place of "Edit your scans", the mobile item with its own notes, and the
        // bare item not at all.
        const auto step = fresh.continueWithChoices(
            {{editor, editorLink, c.editorCode}, {mobile, QUrl(), c.mobileCode}, {bare, QUrl(), c.bareCode}});
        EXPECT_EQ(step, c.step);
        // Only a started save ends with a signal. For PushNext the checks below run at once and
        // must find the store untouched.
        if (step == TVKRemindersModel::ContinueStep::Saving) {
            ASSERT_TRUE(test::spinUntil([&] { return finished.count() == 1; }));
        }
        QStringList saved;
        for (const TaskItem &task : store->committedTasks())
            saved << task.title + QLatin1Char('|') + task.notes;
        EXPECT_EQ(saved, c.saved);
        // Reminders chosen together go in one commit: the case with codes 1, 3, 4 saves two to-dos
        // and still counts 1.
        EXPECT_EQ(store->commitCount(), c.commits);
        EXPECT_TRUE(fresh.canContinue());
        EXPECT_TRUE(fresh.canGoBack());
    }
}

// The earlier save is a real one here, not a flag set by hand: the manager has to note it by
// itself for the second Continue to return Saving instead of PushNext.
TEST_F(RemindersModelTest, ARemoveIsSentOnlyOnceRemindersWereSavedAndRemovesTheEarlierOne) {
    useStore(Store::Allowed);
    appearWith({mobile});
    ASSERT_EQ(model.continueWithChoices({{mobile, QUrl(), TVKReminder::InOneHour}}),
              TVKRemindersModel::ContinueStep::Saving);
    // The save finishes through the event loop, so the store may be read only after isSaving() has
    // turned false.
    ASSERT_TRUE(test::spinUntil([&] { return !model.isSaving(); }));
    ASSERT_EQ(store->committedTasks().size(), 1);
    EXPECT_EQ(model.continueWithChoices({{mobile, QUrl(), TVKReminder::RemoveReminder}}),
              TVKRemindersModel::ContinueStep::Saving);
    ASSERT_TRUE(test::spinUntil([&] { return !model.isSaving(); }));
    EXPECT_TRUE(store->committedTasks().isEmpty()) << "the earlier reminder was removed";
}

// The choices must outlive the items: leaving empties the item list, yet the next visit's rows
// start with what was chosen before.
TEST_F(RemindersModelTest, ReturningShowsTheEarlierChoices) {
    useStore(Store::Allowed);
    appearWith({editor, mobile});
    ASSERT_EQ(model.continueWithChoices({{editor, QUrl(), TVKReminder::InOneDay}, {mobile, QUrl(), 4}}),
              TVKRemindersModel::ContinueStep::Saving);
    ASSERT_TRUE(test::spinUntil([&] { return !model.isSaving(); }));
    leave();
    EXPECT_TRUE(model.reminderItems().isEmpty());
    // The loader delivers new item objects for the same components.
    appearWith(
        {items.item(QStringLiteral("Editor"),
                    {{TVKReminderItem::AppNameKey, QStringLiteral("Photo Editor")},
                     {TVKReminderItem::AppHomePageKey, QStringLiteral("https://qz.example/editor")}}),
         items.item(QStringLiteral("Mobile"), {{TVKReminderItem::AppNameKey, QStringLiteral("QZ Mobile")}})});
    // The items are new objects, and the mobile one now lacks its reminder title, so the match can
    // rest neither on the pointer nor on that title. The editor gets its one day back, and code 4
    // comes back as no reminders.
    const QList<TVKRemindersModel::Row> rows = model.rowsToShow();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].timeout, TVKReminder::InOneDay);
    EXPECT_EQ(rows[1].timeout, TVKReminder::RemoveReminder);
}

TEST_F(RemindersModelTest, ContinueIsUnavailableWhileASaveRuns) {
    // A first save on a store that asks for access waits for the user's answer.
    SimulatedTaskStoreBackend::Setup setup;
    setup.authorizationSupported = true;
    setup.authorizationStatus = TaskAuthorizationStatus::NotDetermined;
    backend = std::make_shared<SimulatedTaskStoreBackend>(store, setup);
    // Wired by hand because none of the Store kinds gives a status that is still undecided.
    manager = std::make_shared<TVKRemindersManager>(backend);
    appearWith({mobile});
    QSignalSpy finished(&model, &TVKRemindersModel::savingFinished);
    ASSERT_EQ(model.continueWithChoices({{mobile, QUrl(), TVKReminder::InThirtyMinutes}}),
              TVKRemindersModel::ContinueStep::Saving);
    EXPECT_TRUE(model.isSaving());
    EXPECT_FALSE(model.canContinue());
    EXPECT_FALSE(model.canGoBack());
    // A second Continue during a save answers Stay and is dropped, not queued: after the save the
    // store holds one task, from the first choice.
    EXPECT_EQ(model.continueWithChoices({{mobile, QUrl(), TVKReminder::InOneDay}}),
              TVKRemindersModel::ContinueStep::Stay);
    ASSERT_TRUE(test::spinUntil([&] { return finished.count() == 1; }));
    EXPECT_TRUE(model.canContinue());
    EXPECT_TRUE(model.canGoBack());
    ASSERT_EQ(store->committedTasks().size(), 1);
    EXPECT_EQ(store->committedTasks().first().title, QStringLiteral("Try QZ Mobile"));
}

// The store refuses the save: the user hears so (savingFailed with the alert's texts), the
// screen stays, and Continue is available again to try once more; the second try is saved.
TEST_F(RemindersModelTest, ARefusedSaveIsToldAndTheScreenStays) {
    useStore(Store::Allowed);
    appearWith({mobile});
    QSignalSpy finished(&model, &TVKRemindersModel::savingFinished);
    QSignalSpy failed(&model, &TVKRemindersModel::savingFailed);
    // Applies to the next commit alone, so the retry below goes through without any change to the
    // store.
    store->failNextCommit(Error(QStringLiteral("test.Store"), 1));
    const QList<Choice> choices{{mobile, QUrl(), TVKReminder::InThirtyMinutes}};
    ASSERT_EQ(model.continueWithChoices(choices), TVKRemindersModel::ContinueStep::Saving);
    ASSERT_TRUE(test::spinUntil([&] { return failed.count() == 1; }));
    EXPECT_EQ(finished.count(), 0) << "no move to the next screen";
    // The first emission's first argument, carried as a QVariant and read back as the alert's
    // texts.
    const auto alert = failed.first().first().value<TVKRemindersModel::AlertTexts>();
    EXPECT_EQ(alert.message, "Cannot set the reminders.");
    EXPECT_FALSE(alert.informativeText.isEmpty());
    EXPECT_TRUE(store->committedTasks().isEmpty());
    EXPECT_FALSE(model.isSaving());
    EXPECT_TRUE(model.canContinue());
    EXPECT_TRUE(model.canGoBack());

    // The same choices again: a refused save must leave nothing behind that blocks or alters the
    // next one. The failure count staying at 1 shows that the retry raised no second alert.
    ASSERT_EQ(model.continueWithChoices(choices), TVKRemindersModel::ContinueStep::Saving);
    ASSERT_TRUE(test::spinUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(store->committedTasks().size(), 1);
}

namespace {

// A task store backend still reaching its store: unavailable, and ready only when told.
class PendingBackend : public ITaskStoreBackend {
public:
    bool isAvailable() const override { return false; }
    bool isAuthorizationSupported() const override { return false; }
    TaskAuthorizationStatus authorizationStatus() const override {
        return TaskAuthorizationStatus::Authorized;
    }
    ITaskStoreRef makeStore() const override { return nullptr; }
    void whenReady(std::function<void()> ready) const override { waiting.append(std::move(ready)); }
    void release() const {
        // The list is emptied before any callback runs. One that calls whenReady() again then adds
        // to the new list instead of changing the one being walked, and no callback runs twice.
        const auto callbacks = std::exchange(waiting, {});
        for (const auto &ready : callbacks)
            ready();
    }
    // Mutable because whenReady() is const in the interface but has to record its caller.
    mutable QList<std::function<void()>> waiting;
};

} // namespace

// The shared manager's answer is not known yet (its store is still being reached): the screen
// asks once, shows no rows and sets no texts until the answer is there, then goes on.
TEST_F(RemindersModelTest, RowsWaitForTheSharedManagersAnswer) {
    const auto pending = std::make_shared<PendingBackend>();
    // The default backend is shared by the whole process, so it is put back at the end for the
    // tests that follow. Only EXPECT checks stand in between: a failed ASSERT would return early
    // and skip the restore.
    const ITaskStoreBackendRef before = TVKRemindersManager::defaultBackend();
    TVKRemindersManager::setDefaultBackend(pending);
    // The shared manager, as the application gives it to the screens.
    TVKModelContext shared(session, {.remindersManager = [] { return TVKRemindersManager::defaultManager(); },
                                     .whenRemindersManagerKnown = [](std::function<void()> ready) {
                                         TVKRemindersManager::whenDefaultManagerKnown(std::move(ready));
                                     }});
    TVKRemindersModel fresh(shared, {});
    QSignalSpy ready(&fresh, &TVKRemindersModel::rowsReady);
    fresh.setUp();
    fresh.viewWillAppear(QStringLiteral("Pravon"));
    fresh.viewDidAppear();
    fresh.itemLoaded(mobile, false);
    // Setting up, both appearance steps and an item have all passed by now, and together they may
    // register only one callback.
    EXPECT_EQ(pending->waiting.size(), 1) << "asked once";
    EXPECT_FALSE(fresh.isManagerKnown());
    EXPECT_EQ(ready.count(), 0);
    EXPECT_FALSE(fresh.canContinue());
    EXPECT_TRUE(fresh.screenTitle().isEmpty());

    // Runs the model's callback inside this call, so the checks below need no event loop. The item
    // delivered earlier was kept and becomes a row now.
    pending->release();
    EXPECT_TRUE(fresh.isManagerKnown());
    EXPECT_EQ(ready.count(), 1);
    EXPECT_TRUE(fresh.canContinue());
    EXPECT_EQ(fresh.screenTitle(), "Other Software");
    TVKRemindersManager::setDefaultBackend(before);
}

// Uses the real loader, and the same screen twice, so state left over from the first visit would
// show in the second.
TEST_F(RemindersModelTest, TheContextsLoaderDeliversOneItemPerComponentEachAppearance) {
    // Components without a package give items without content at once, inside startLoading():
    // the model lets go of the loader only after the loader's own call has returned.
    QTemporaryDir caches;
    // Without a remindersManager part the screen has no store; only the loading matters here.
    TVKModelContext::Parts parts;
    int loadersMade = 0;
    parts.makeRemindersLoader = [&](QList<std::shared_ptr<const ITVKSoftwareComponent>> components) {
        ++loadersMade;
        TVKRemindersLoader::Configuration configuration;
        configuration.baseFolderPath = caches.path();
        return std::make_shared<TVKRemindersLoader>(std::move(components), std::move(configuration));
    };
    TVKModelContext withLoader(session, std::move(parts));
    TVKRemindersModel screen(withLoader, {ReminderItemFixture::makeComponent(QStringLiteral("First")),
                                          ReminderItemFixture::makeComponent(QStringLiteral("Second"))});
    QSignalSpy ready(&screen, &TVKRemindersModel::rowsReady);
    for (int visit = 1; visit <= 2; ++visit) {
        screen.setUp();
        screen.viewWillAppear(QStringLiteral("Pravon"));
        screen.viewDidAppear();
        // The spy counts over both visits, so the second one waits for a total of 2.
        ASSERT_TRUE(test::spinUntil([&] { return ready.count() == visit; }));
        EXPECT_FALSE(screen.isLoading());
        EXPECT_TRUE(screen.canContinue());
        const QList<TVKRemindersModel::Row> rows = screen.rowsToShow();
        ASSERT_EQ(rows.size(), 2);
        // Without content the item's name is that of its component, and the rows keep the order of
        // the component list.
        EXPECT_EQ(rows[0].item->applicationName(), QStringLiteral("First"));
        EXPECT_EQ(rows[1].item->applicationName(), QStringLiteral("Second"));
        EXPECT_TRUE(rows[0].item->presentationPath().isEmpty());
        screen.viewWillDisappear();
        screen.viewDidDisappear();
    }
    EXPECT_EQ(loadersMade, 2) << "every appearance loads afresh";
    // Runs the event loop a little longer while the screen and the folder still exist, so that
    // work left over from the loaders would run here and not after the test.
    test::spinFor(std::chrono::milliseconds(100));
}

// Adds a local search server whose answer is held until the test allows it, so a test can look at
// the screen while a link search is certainly still open.
class RemindersModelSearchTest : public RemindersModelTest {
protected:
    void SetUp() override {
        server.setHandler(
            [this](const test::HTTPRecordedRequest &) -> std::optional<test::HTTPScriptedResponse> {
                auto response = test::HTTPScriptedResponse::ok(
                    R"({"results":[{"trackViewUrl":"https://store.example/scanner"}]})", "application/json");
                // Held until the test releases it; `answered` tells that it was then written
                // (unless the connection had already gone).
                response.holdUntil = [this] {
                    // Returning false keeps the answer held. The flag is atomic because this runs
                    // on the server's thread while the test sets it from its own.
                    if (!release.load())
                        return false;
                    answered = true;
                    return true;
                };
                return response;
            });
        ASSERT_TRUE(server.start());
        // Without a store the rows show links, which is what these searches are for.
        useStore(Store::None);
    }
    TVKReminderItemRef storeItem() {
        return items.storeItem(QStringLiteral("Scanner"), server.url(QStringLiteral("/search?term=scanner")));
    }

    std::atomic<bool> release{false};
    std::atomic<bool> answered{false};
    test::HTTPTestServer server; // stops before the flags its answers read go
};

TEST_F(RemindersModelSearchTest, RowsWaitForEveryLinkSearchAndShowTheStoreLink) {
    QSignalSpy ready(&model, &TVKRemindersModel::rowsReady);
    const TVKReminderItemRef scanner = storeItem();
    appearWith({editor, scanner});
    // Without this wait the checks below could pass simply because the search had not begun.
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(ready.count(), 0);
    EXPECT_FALSE(model.canContinue());
    // The editor's home page resolved at once, so only the scanner's search is still counted.
    EXPECT_EQ(model.itemsToResolveCount(), 1);
    release = true;
    ASSERT_TRUE(test::spinUntil([&] { return ready.count() == 1; }));
    EXPECT_TRUE(model.canContinue());
    const QList<TVKRemindersModel::Row> rows = model.rowsToShow();
    ASSERT_EQ(rows.size(), 2);
    // The trackViewUrl of the server's scripted result, taken over as the row's link.
    EXPECT_EQ(rows[1].homePageURL, QUrl("https://store.example/scanner"));
}

TEST_F(RemindersModelSearchTest, LeavingWhileLinksAreSearchedCancelsThemAndAddsNoRowLater) {
    QSignalSpy ready(&model, &TVKRemindersModel::rowsReady);
    appearWith({storeItem()});
    ASSERT_TRUE(server.waitForRequests(1));
    // Only the first half of leaving: the searches must be gone already at this point, before
    // viewDidDisappear().
    model.viewWillDisappear();
    EXPECT_EQ(model.linkSearcher()->pendingSearchCount(), 0) << "the search was cancelled";
    // Released only after the cancelling, so an answer that still gets through is a late one.
    release = true;
    // The answer had its chance: written to a connection still open, or the connection gone
    // (both seen on the server's thread, which does not wake this one: polled).
    ASSERT_TRUE(test::pollUntil([&] { return answered.load() || server.openConnectionCount() == 0; }));
    // Proving that nothing happens takes time: the event loop runs for a second so that a late
    // answer could reach the model before the checks.
    test::spinFor(std::chrono::milliseconds(1000));
    EXPECT_EQ(ready.count(), 0);
    EXPECT_FALSE(model.canContinue());
    model.viewDidDisappear();
    EXPECT_TRUE(model.reminderItems().isEmpty());
}

// The row's rules are static functions of plain numbers, so they are checked without a model or a
// store.
TEST(ReminderRowModel, TimeChoiceCodesZoomAndHeights) {
    const struct {
        int index;
        qint64 code;
    } entries[] = {{0, 4}, {1, 1}, {2, 2}, {3, 3}};
    for (const auto &e : entries) {
        EXPECT_EQ(TVKReminderRowModel::timeoutForIndex(e.index), e.code);
        EXPECT_EQ(TVKReminderRowModel::indexForTimeout(e.code), e.index);
    }
    // An index outside the four entries, on either side, gives 0, the code for no choice, and not
    // a neighbouring entry.
    EXPECT_EQ(TVKReminderRowModel::timeoutForIndex(4), 0);
    EXPECT_EQ(TVKReminderRowModel::timeoutForIndex(-1), 0);
    EXPECT_FALSE(TVKReminderRowModel::indexForTimeout(0));
    EXPECT_FALSE(TVKReminderRowModel::indexForTimeout(5));
    // The chosen code passes only when the choice is both shown and enabled; otherwise it becomes
    // 0, which Continue does not save.
    EXPECT_EQ(TVKReminderRowModel::reminderTimeout(true, true, 2), 2);
    EXPECT_EQ(TVKReminderRowModel::reminderTimeout(false, true, 2), 0) << "hidden";
    EXPECT_EQ(TVKReminderRowModel::reminderTimeout(true, false, 2), 0) << "disabled";
    EXPECT_EQ(TVKReminderRowModel::timeChoiceTitles(),
              (QStringList{"No reminders", "30 minutes", "1 hour", "1 day"}));

    EXPECT_DOUBLE_EQ(TVKReminderRowModel::zoomFactor(1, 383.0), 2.0) << "one row: 766 points";
    EXPECT_DOUBLE_EQ(TVKReminderRowModel::zoomFactor(2, 373.0), 2.0) << "several rows: 746 points";
    // A page not laid out yet may report width 0. The result is then 0 and not the infinity that a
    // division would give.
    EXPECT_EQ(TVKReminderRowModel::zoomFactor(3, 0.0), 0.0) << "a page without width";
    // 746 / 800 is 0.9325, which the script carries as 0.93.
    EXPECT_EQ(TVKReminderRowModel::zoomScript(746.0 / 800.0),
              "document.documentElement.style.zoom = \"0.93\"");
    // The page's 100 points count at zoom 2, so 200 are added to the text part of 50 + 84 - 34 =
    // 100, 300 in all.
    EXPECT_DOUBLE_EQ(TVKReminderRowModel::contentHeightWithPage(50.0, 34.0, 2.0, 100.0),
                     50.0 + 84.0 - 34.0 + 200.0);

    // The description of 60 exceeds 34 by 26, and the content grows with it from 84 to 110. The
    // name of 40 would need only 84 + 40 - 34 + 6 = 96, so it adds nothing.
    const auto grown = TVKReminderRowModel::textHeights(60.0, 34.0, 40.0, 18.0);
    EXPECT_DOUBLE_EQ(grown.descriptionHeight, 60.0);
    EXPECT_DOUBLE_EQ(grown.contentHeight, 60.0 + 84.0 - 34.0)
        << "a two-line name within the description's growth";
    // Here the description of 20 stays below 34 and asks for no growth, so the name decides: 84 +
    // 12 = 96.
    const auto tallName = TVKReminderRowModel::textHeights(20.0, 34.0, 40.0, 18.0);
    EXPECT_DOUBLE_EQ(tallName.contentHeight, 84.0 + (40.0 - 34.0 + 6.0));
    // With a short description and a short name the height stays at 84; neither can shrink it
    // below that.
    EXPECT_DOUBLE_EQ(TVKReminderRowModel::textHeights(20.0, 34.0, 10.0, 18.0).contentHeight, 84.0);
}

} // namespace
} // namespace pravon
