/*
 * Observers register a callback under a name and an object filter, and a post runs the callbacks
 * whose filters both match; these tests check that from the caller's side. The parameterized test
 * posts one name and object per case to the same five observers and compares the tags that ran.
 * The other tests follow a payload and its typed sender through one delivery, change the observer
 * list from inside callbacks, and register, post and remove from several threads. The checks right
 * after a post or join rely on callbacks having finished by then.
 */
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QSet>
#include <atomic>
#include <thread>
#include <vector>

using namespace pravon;

namespace {

struct Sender {
    int id;
};

struct FilterCase {
    const char *label;
    QString name;
    int sender; // 0: none, 1: first, 2: second
    QSet<QString> expected;
};

// GoogleTest finds this overload through the argument's type and prints the label for a failing
// case, instead of the raw bytes of the struct.
void PrintTo(const FilterCase &c, std::ostream *os) {
    *os << c.label;
}

class NotificationFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(NotificationFilterTest, DeliversToObserversMatchingNameAndObject) {
    NotificationCenter center;
    Sender first{1}, second{2};
    QSet<QString> called;
    // The tag is captured by value because the returned callback outlives the call that made it. A
    // set shows which observers ran, but not how often or in what order.
    const auto record = [&called](const char *tag) {
        return [&called, tag](const Notification &) { called.insert(QString::fromLatin1(tag)); };
    };
    center.addObserver(QStringLiteral("A"), nullptr, record("A/any"));
    // A null name matches every name, as a null object matches every sender. Posting "B" from
    // first therefore reaches "any/first" and "any/any", while "A/any" fails on the name and
    // "B/second" on the object.
    center.addObserver(QString(), &first, record("any/first"));
    center.addObserver(QStringLiteral("A"), &first, record("A/first"));
    center.addObserver(QString(), nullptr, record("any/any"));
    center.addObserver(QStringLiteral("B"), &second, record("B/second"));

    const FilterCase &c = GetParam();
    const NotificationObject object = c.sender == 1   ? NotificationObject(&first)
                                      : c.sender == 2 ? NotificationObject(&second)
                                                      : NotificationObject();
    center.post(c.name, object);
    EXPECT_EQ(called, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotificationFilterTest,
    ::testing::Values(FilterCase{"NameAAndFirst", "A", 1, {"A/any", "any/first", "A/first", "any/any"}},
                      FilterCase{"NameAAndSecond", "A", 2, {"A/any", "any/any"}},
                      FilterCase{"NameANoObject", "A", 0, {"A/any", "any/any"}},
                      FilterCase{"NameBAndFirst", "B", 1, {"any/first", "any/any"}},
                      FilterCase{"NameBAndSecond", "B", 2, {"any/any", "B/second"}},
                      FilterCase{"OtherNameNoObject", "C", 0, {"any/any"}}),
    [](const auto &param) { return std::string(param.param.label); });

TEST(NotificationCenterTest, CarriesUserInfoAndTypeCheckedSender) {
    NotificationCenter center;
    Sender sender{7};
    const Sender *seen = nullptr;
    // Starts non-null, so the null check below can only pass if the callback ran and as<int>()
    // refused the Sender. The pointer is never dereferenced.
    const int *wrong = reinterpret_cast<const int *>(1);
    QVariantMap info;
    center.addObserver(QStringLiteral("N"), nullptr, [&](const Notification &n) {
        seen = n.object.as<Sender>();
        wrong = n.object.as<int>();
        info = n.userInfo;
    });
    center.post(QStringLiteral("N"), &sender, {{QStringLiteral("k"), 3}});
    EXPECT_EQ(seen, &sender);
    EXPECT_EQ(wrong, nullptr);
    EXPECT_EQ(info.value(QStringLiteral("k")).toInt(), 3);
}

TEST(NotificationCenterTest, ObserversMayRemoveAndAddDuringDelivery) {
    NotificationCenter center;
    std::vector<QString> calls;
    // Declared ahead of the callbacks, which capture them by reference; third gets its value only
    // after the first callback is created, but before anything is posted.
    NotificationCenter::ObserverToken first, third, added;
    first = center.addObserver(QStringLiteral("N"), nullptr, [&](const Notification &) {
        calls.push_back(QStringLiteral("first"));
        center.removeObserver(first); // itself
        center.removeObserver(third); // a later one, not yet called
    });
    center.addObserver(QStringLiteral("N"), nullptr, [&](const Notification &) {
        calls.push_back(QStringLiteral("second"));
        // Without this check the second post would add yet another observer and the final count
        // would be 3.
        if (!added.isValid())
            added = center.addObserver(QStringLiteral("N"), nullptr, [&](const Notification &) {
                calls.push_back(QStringLiteral("added"));
            });
    });
    third = center.addObserver(QStringLiteral("N"), nullptr,
                               [&](const Notification &) { calls.push_back(QStringLiteral("third")); });

    center.post(QStringLiteral("N"));
    // A removal counts at once, so "third" is skipped although it was registered when the post
    // began; an addition waits for the next post.
    EXPECT_EQ(calls, (std::vector<QString>{"first", "second"}));

    calls.clear();
    center.post(QStringLiteral("N"));
    EXPECT_EQ(calls, (std::vector<QString>{"second", "added"}));
    EXPECT_EQ(center.observerCount(), 2);
}

TEST(NotificationCenterTest, RegistrationAndPostingFromManyThreads) {
    NotificationCenter center;
    std::atomic<int> delivered{0};
    // Stays registered throughout, so it sees every post from every thread: 4 * 500 = 2000. The
    // observers added in the loop do nothing and leave the count alone.
    const auto keep =
        center.addObserver(QStringLiteral("N"), nullptr, [&](const Notification &) { ++delivered; });
    std::vector<std::thread> threads;
    constexpr int Threads = 4, Rounds = 500;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < Rounds; ++i) {
                auto token = center.addObserver(QStringLiteral("N"), nullptr, [](const Notification &) {});
                center.post(QStringLiteral("N"));
                center.removeObserver(token);
            }
        });
    }
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(delivered.load(), Threads * Rounds);
    EXPECT_EQ(center.observerCount(), 1);
    center.removeObserver(keep);
}

} // namespace
