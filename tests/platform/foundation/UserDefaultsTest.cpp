/*
 * Checks a settings object that layers stored values, kept in an INI file, over registered
 * defaults, which live only in memory. A read gives the stored value if there is one, otherwise
 * the default, and observers hear of an operation only when that effective value changes. Changes
 * arrive by two routes: callbacks from observeValue, one call per key, and a notification posted
 * to the center, one per operation with the list of changed keys. Several tests close the object
 * and reopen the same file to see what was really written.
 */
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>
#include <thread>
#include <vector>

using namespace pravon;

namespace {

// GoogleTest builds a new fixture for each test, so each gets its own directory and settings file.
// The center belongs to the fixture and thus outlives the UserDefaults objects in the test bodies,
// which are given a pointer to it.
class UserDefaultsTest : public ::testing::Test {
protected:
    QString file() const { return dir.filePath(QStringLiteral("settings.ini")); }
    QTemporaryDir dir;
    NotificationCenter center;
};

// One step of a script run against one key; each step checks the effective value afterwards
// and whether the step was reported as a change.
struct Step {
    enum Op { Register, Set, Remove } op;
    QVariant value;
    QVariant expected;
    bool notified;
};

TEST_F(UserDefaultsTest, RegistrationDomainAnswersOnlyWithoutAStoredValue) {
    UserDefaults defaults(file(), &center);
    const QString key = QStringLiteral("LogLevel");
    int observed = 0;
    auto observation = defaults.observeValue(key, [&](const QString &, const QVariant &) { ++observed; });

    // The steps build on each other, so their order matters. Registering 7 while 3 is stored
    // changes nothing visible, but the next removal uncovers the 7 and is reported. Storing 7 over
    // a default of 7 is silent, and so is removing it again, since reads give 7 throughout.
    const std::vector<std::pair<const char *, Step>> script = {
        {"register a default", {Step::Register, 6, 6, true}},
        {"store a value", {Step::Set, 3, 3, true}},
        {"store the same value", {Step::Set, 3, 3, false}},
        {"register under a stored value", {Step::Register, 7, 3, false}},
        {"remove brings the default back", {Step::Remove, {}, 7, true}},
        {"remove again", {Step::Remove, {}, 7, false}},
        {"store the default's value", {Step::Set, 7, 7, false}},
        {"remove a value equal to the default", {Step::Remove, {}, 7, false}},
        {"store another value", {Step::Set, 4, 4, true}},
    };
    for (const auto &[label, step] : script) {
        SCOPED_TRACE(label);
        // Measuring the difference per step also catches a change reported twice, and keeps one
        // failing step from upsetting the checks of the next.
        const int before = observed;
        switch (step.op) {
        case Step::Register:
            defaults.registerDefaults({{key, step.value}});
            break;
        case Step::Set:
            defaults.setValue(key, step.value);
            break;
        case Step::Remove:
            defaults.removeObject(key);
            break;
        }
        EXPECT_EQ(defaults.integerForKey(key), step.expected.toLongLong());
        EXPECT_EQ(observed - before, step.notified ? 1 : 0);
    }
}

TEST_F(UserDefaultsTest, RegisteredDefaultsAreNeverWritten) {
    {
        UserDefaults defaults(file(), &center);
        defaults.registerDefaults(
            {{QStringLiteral("LogLevel"), 6}, {QStringLiteral("LogFileName"), QStringLiteral("Pravon.log")}});
        defaults.setValue(QStringLiteral("LogFileName"), QString());
        // The checks after reopening mean nothing unless the file was written, so a failure here
        // stops the test.
        ASSERT_TRUE(defaults.synchronize().ok());
    }
    UserDefaults reopened(file(), &center);
    // The default was registered on the earlier object only, so the reopened one knows no value
    // for this key.
    EXPECT_FALSE(reopened.objectForKey(QStringLiteral("LogLevel")).isValid());
    // An empty stored string is a value: it hides a default.
    EXPECT_TRUE(reopened.hasStoredValue(QStringLiteral("LogFileName")));
    reopened.registerDefaults({{QStringLiteral("LogFileName"), QStringLiteral("Pravon.log")}});
    EXPECT_EQ(reopened.stringForKey(QStringLiteral("LogFileName")), QString(""));
}

TEST_F(UserDefaultsTest, TypedReadingsOfStoredValuesAfterAReload) {
    struct Case {
        const char *key;
        QVariant stored;
        qint64 integer;
        bool boolean;
        QString string;
    };
    // Each row gives the integer, boolean and string reading of one stored value. Text that is no
    // number, such as "abc", reads as 0 and false; a list has no scalar reading and gives 0, false
    // and no string.
    const std::vector<Case> cases = {
        {"int", 6, 6, true, "6"},
        {"zero", 0, 0, false, "0"},
        {"numericText", QStringLiteral("7"), 7, true, "7"},
        {"true", true, 1, true, "true"},
        {"false", false, 0, false, "false"},
        {"text", QStringLiteral("abc"), 0, false, "abc"},
        {"list", QVariantList{1, 2}, 0, false, QString()},
    };
    {
        // There is no synchronize() here: the end of this block must be enough for the values to
        // reach the file.
        UserDefaults defaults(file(), &center);
        for (const Case &c : cases)
            defaults.setValue(QString::fromLatin1(c.key), c.stored);
    }
    // The INI store gives scalars back as text; the typed readings must not depend on that.
    UserDefaults reopened(file(), &center);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = QString::fromLatin1(c.key);
        EXPECT_EQ(reopened.integerForKey(key), c.integer);
        EXPECT_EQ(reopened.boolForKey(key), c.boolean);
        EXPECT_EQ(reopened.stringForKey(key), c.string);
    }
    EXPECT_EQ(reopened.integerForKey(QStringLiteral("missing")), 0);
    EXPECT_TRUE(reopened.stringForKey(QStringLiteral("missing")).isNull());
}

TEST_F(UserDefaultsTest, ChangesArePostedOncePerOperationWithTheirKeys) {
    UserDefaults defaults(file(), &center);
    // Stored before the observers exist, so this change appears in neither record.
    defaults.setValue(QStringLiteral("stored"), 1);
    std::vector<QStringList> posted;
    const UserDefaults *sender = nullptr;
    center.addObserver(UserDefaults::DidChangeNotification, nullptr, [&](const Notification &n) {
        sender = n.object.as<UserDefaults>();
        posted.push_back(n.userInfo.value(UserDefaults::ChangedKeysKey).toStringList());
    });
    QStringList anyKey;
    auto observation =
        defaults.observeValue(QString(), [&](const QString &key, const QVariant &) { anyKey << key; });

    // Three keys in one operation make a single post. "stored" is left out of it because its
    // stored 1 still hides the new default 2, leaving "a" and "b".
    defaults.registerDefaults(
        {{QStringLiteral("a"), 1}, {QStringLiteral("stored"), 2}, {QStringLiteral("b"), 3}});
    defaults.setValue(QStringLiteral("a"), 1); // same effective value
    defaults.setValue(QStringLiteral("b"), 4);

    EXPECT_EQ(sender, &defaults);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0], (QStringList{"a", "b"}));
    EXPECT_EQ(posted[1], (QStringList{"b"}));
    // The empty key observes every key and is called once for each: "a" and "b" from the
    // registration, then "b" again when 4 replaces 3.
    EXPECT_EQ(anyKey, (QStringList{"a", "b", "b"}));
}

TEST_F(UserDefaultsTest, ConcurrentWritersEachSeeTheirChanges) {
    UserDefaults defaults(file(), &center);
    std::atomic<int> changes{0};
    auto observation =
        defaults.observeValue(QString(), [&](const QString &, const QVariant &) { ++changes; });
    std::vector<std::thread> threads;
    constexpr int Threads = 4, Rounds = 200;
    for (int t = 0; t < Threads; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run; each
        // thread thus writes a key of its own.
        threads.emplace_back([&, t] {
            const QString key = QStringLiteral("key%1").arg(t);
            for (int i = 1; i <= Rounds; ++i)
                defaults.setValue(key, i);
        });
    }
    for (auto &t : threads)
        t.join();
    // Every write differs from the one before it (1, 2, up to 200), so none is dropped as
    // unchanged: 4 * 200 = 800 calls. The counter is atomic because the callbacks may run on the
    // writing threads.
    EXPECT_EQ(changes.load(), Threads * Rounds);
    for (int t = 0; t < Threads; ++t)
        EXPECT_EQ(defaults.integerForKey(QStringLiteral("key%1").arg(t)), Rounds);
}

} // namespace
