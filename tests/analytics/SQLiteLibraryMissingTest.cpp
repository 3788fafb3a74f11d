// The activity store when the SQLite library the loader finds lacks functions (an incomplete
// libsqlite3.so.0 first in LD_LIBRARY_PATH, see IncompleteSQLiteLibrary.cpp): the store fails to
// open as any failed open does (no context, insertions throw MissingContextError, saves fail),
// logs the loader's error naming the library, and does so again on every later try; closing,
// resetting and destroying it are harmless; the write filter catches the failure and keeps its
// hit queued; and nothing ever appears in the store's folder (no store file, no lock file).
#include "analytics/kit/SQLiteLibrary.h"
#include "analytics/kit/TLKActivity.h"
#include "analytics/kit/TLKActivityStore.h"
#include "analytics/kit/TLKActivityStoreFilters.h"
#include "analytics/kit/TLKQueue.h"
#include "platform/dispatch/DispatchQueue.h"
#include "tests/analytics/RecordingKitLogger.h"
#include "tests/support/RunLoopWait.h"
#include "tests/support/StandInLibrary.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace pravon::test {

namespace {

std::shared_ptr<TLKActivity> hit() {
    return TLKActivity::eventActivity(QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("l"));
}

class SQLiteLibraryMissing : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(loaderFindsTheStandIn(SQLiteLibrary::kSoname))
            << "LD_LIBRARY_PATH: " << qgetenv("LD_LIBRARY_PATH").constData();
        ASSERT_TRUE(folder.isValid());
    }
    std::shared_ptr<TLKActivityStore> makeStore() const {
        return TLKActivityStore::activityStoreWithURL(folder.filePath(QStringLiteral("store.sqlite")));
    }
    // The names of everything in the store's folder, hidden files included.
    std::string folderEntries() const {
        return QDir(folder.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
            .join(QStringLiteral(", "))
            .toStdString();
    }
    // The log lines of failed opens that name the library.
    qsizetype loggedLoadFailures() const {
        qsizetype count = 0;
        for (const QString &line : log->linesContaining(QStringLiteral("Failed to add persistent store")))
            count += line.contains(QLatin1String(SQLiteLibrary::kSoname)) ? 1 : 0;
        return count;
    }

    ScopedRecordingKitLogger log;
    QTemporaryDir folder;
};

struct FailedUseCase {
    const char *what;
    // Whether the use opens the store (and so logs the failure).
    bool opens;
    std::function<void(TLKActivityStore &)> use;
};

struct EndCase {
    const char *what;
    std::function<void(TLKActivityStore &)> end;
};

} // namespace

TEST_F(SQLiteLibraryMissing, EveryUseFailsAgainAndMakesNoFile) {
    const auto store = makeStore();
    ASSERT_TRUE(store);
    const FailedUseCase cases[] = {
        {"open", true, [](TLKActivityStore &s) { EXPECT_FALSE(s.context()); }},
        {"insertion", true,
         [](TLKActivityStore &s) {
             EXPECT_THROW(s.addRequest(hit(), QString(), 0), TLKActivityStore::MissingContextError);
             EXPECT_FALSE(s.hasChanges());
         }},
        {"save", false, [](TLKActivityStore &s) { EXPECT_FALSE(s.save().ok()); }},
    };
    for (int attempt = 1; attempt <= 2; ++attempt) {
        for (const FailedUseCase &c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << ", attempt " << attempt);
            const qsizetype loggedBefore = loggedLoadFailures();
            c.use(*store);
            EXPECT_FALSE(store->hasContext());
            EXPECT_FALSE(store->hasStoreData());
            EXPECT_FALSE(store->knownNumberOfActivityRequests().has_value());
            EXPECT_EQ(loggedLoadFailures(), loggedBefore + (c.opens ? 1 : 0));
            EXPECT_EQ(folderEntries(), "");
        }
    }
}

TEST_F(SQLiteLibraryMissing, ResetCloseAndDestructionAfterAFailedOpenAreHarmless) {
    const EndCase cases[] = {
        {"reset", [](TLKActivityStore &s) { s.resetDataStore(); }},
        {"close",
         [](TLKActivityStore &s) {
             s.close();
             EXPECT_TRUE(s.isClosed());
         }},
        {"destruction alone", [](TLKActivityStore &) {}},
    };
    for (const EndCase &c : cases) {
        SCOPED_TRACE(c.what);
        auto store = makeStore();
        ASSERT_FALSE(store->context());
        c.end(*store);
        EXPECT_FALSE(store->context());
        EXPECT_THROW(store->addRequest(hit(), QString(), 0), TLKActivityStore::MissingContextError);
        EXPECT_FALSE(store->save().ok());
        store.reset();
        EXPECT_EQ(folderEntries(), "");
    }
}

TEST_F(SQLiteLibraryMissing, TheWriteFilterCatchesTheFailureAndKeepsTheHitQueued) {
    const auto storeQueue = DispatchQueue::makeSerial(QStringLiteral("sqlite-missing-test"));
    const auto in = TLKQueue::queue();
    const auto write = TLKWriteActivityRequestFilter::create(makeStore(), in, nullptr, storeQueue);
    ASSERT_TRUE(write);
    std::vector<std::optional<Error>> outcomes;
    write->setCompletionBlock([&outcomes](TLKQueueFilter &, const QVariant &,
                                          const std::optional<Error> &error) { outcomes.push_back(error); });
    in->enqueueObject(codingVariant(hit()));
    for (std::size_t attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(testing::Message() << "attempt " << attempt);
        if (attempt > 1)
            write->execute();
        ASSERT_TRUE(spinUntil([&] { return outcomes.size() == attempt; }));
        ASSERT_TRUE(outcomes.back().has_value());
        EXPECT_EQ(outcomes.back()->domain, TLKQueueFilter::ErrorDomain);
        EXPECT_EQ(outcomes.back()->code, TLKQueueFilter::ExecutionException);
        EXPECT_EQ(in->count(), 1u);
        EXPECT_EQ(folderEntries(), "");
    }
    write->close();
}

} // namespace pravon::test
