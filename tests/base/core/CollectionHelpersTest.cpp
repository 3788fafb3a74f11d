#include "base/core/TVKFunctionalExtensions.h"
#include "base/core/TVKNumberFormattingAdditions.h"
#include "base/core/TVKObjectsMerge.h"
#include "base/core/TVKUnretainedArray.h"

#include <gtest/gtest.h>

using namespace pravon;

namespace {

struct Item {
    QString name;
    QVariant id;
    int version = 0;
    bool operator==(const Item &) const = default;
};

QStringList names(const QList<Item> &items) {
    QStringList out;
    for (const Item &i : items)
        out << i.name;
    return out;
}

const TVKObjectsMerge::IdentifierBlock<Item> byId = [](const Item &i) { return i.id; };
const TVKObjectsMerge::Comparator<Item> byVersion = [](const Item &a, const Item &b) {
    return a.version < b.version ? -1 : (a.version > b.version ? 1 : 0);
};

struct MergeCase {
    const char *name;
    QList<Item> input;
    QStringList merged;  // sorted: the unordered result
    QStringList ordered; // the ordered variant, in order
};

class MergeTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeTest, KeepsOneSurvivorPerIdentity) {
    const MergeCase &c = GetParam();
    auto merged = TVKObjectsMerge::mergeObjects(c.input, byId, byVersion);
    ASSERT_TRUE(merged);
    QStringList got = names(*merged);
    got.sort();
    EXPECT_EQ(got, c.merged);
    auto ordered = TVKObjectsMerge::mergeOrderedObjects(c.input, byId, byVersion);
    ASSERT_TRUE(ordered);
    EXPECT_EQ(names(*ordered), c.ordered);
}

const Item A1{"A1", "a", 1}, B1{"B1", "b", 1}, A2{"A2", "a", 2}, A1same{"A1'", "a", 1};
const Item N1{"N1", QVariant(), 1}, N2{"N2", QVariant(), 2};

INSTANTIATE_TEST_SUITE_P(
    Cases, MergeTest,
    ::testing::Values(
        MergeCase{"later_orders_after_replaces", {A1, B1, A2}, {"A2", "B1"}, {"B1", "A2"}},
        MergeCase{"same_keeps_first", {A1, B1, A1same}, {"A1", "B1"}, {"A1", "B1"}},
        MergeCase{"earlier_higher_kept", {A2, B1, A1}, {"A2", "B1"}, {"A2", "B1"}},
        MergeCase{"null_identifiers_are_one_identity", {N1, B1, N2}, {"B1", "N2"}, {"B1", "N2"}},
        MergeCase{"empty", {}, {}, {}}),
    [](const auto &caseInfo) { return std::string(caseInfo.param.name); });

TEST(MergeTest, EmptyBlocksGiveNoResult) {
    const QList<Item> input{A1, B1};
    EXPECT_FALSE(TVKObjectsMerge::mergeObjects<Item>(input, nullptr, byVersion));
    EXPECT_FALSE(TVKObjectsMerge::mergeObjects<Item>(input, byId, nullptr));
    EXPECT_FALSE(TVKObjectsMerge::mergeOrderedObjects<Item>(input, nullptr, byVersion));
    EXPECT_FALSE(TVKObjectsMerge::mergeOrderedObjects<Item>(input, byId, nullptr));
}

TEST(FunctionalExtensionsTest, FilterAndMap) {
    using namespace TVKFunctionalExtensions;
    const QList<int> list{1, 2, 3, 4};
    EXPECT_EQ(com_qz_tarvik_filteredArrayUsingBlock<int>(list, [](const int &v) { return v % 2 == 0; }),
              (QList<int>{2, 4}));
    EXPECT_TRUE(com_qz_tarvik_filteredArrayUsingBlock<int>(list, nullptr).isEmpty());

    // A block that has nothing for any element still gives one entry per element.
    auto nothing = com_qz_tarvik_mappedArrayApplyingBlock<QString, int>(
        list, [](const int &, qsizetype) { return std::optional<QString>(); });
    ASSERT_EQ(nothing.size(), 4);
    for (const auto &e : nothing)
        EXPECT_FALSE(e.has_value());
    auto indexed = com_qz_tarvik_mappedArrayApplyingBlock<qsizetype, int>(
        list, [](const int &v, qsizetype i) { return std::optional<qsizetype>(v * 10 + i); });
    EXPECT_EQ(indexed, (QList<std::optional<qsizetype>>{10, 21, 32, 43}));
    EXPECT_TRUE((com_qz_tarvik_mappedArrayApplyingBlock<QString, int>(list, nullptr).isEmpty()));

    const QSet<int> set{1, 2, 3};
    EXPECT_EQ(com_qz_tarvik_filteredSetUsingBlock<int>(set, [](const int &v) { return v > 1; }), (QSet<int>{2, 3}));
    EXPECT_TRUE(com_qz_tarvik_filteredSetUsingBlock<int>(set, nullptr).isEmpty());
    EXPECT_EQ((com_qz_tarvik_mappedSetApplyingBlock<int, int>(set, [](const int &v) { return v / 2; })),
              (QSet<int>{0, 1}));
    EXPECT_TRUE((com_qz_tarvik_mappedSetApplyingBlock<int, int>(set, nullptr).isEmpty()));
}

TEST(UnretainedArrayTest, HoldsPointersWithoutOwning) {
    auto array = TVKMutableArrayExtentions::com_qz_tarvik_arrayForUnretainedObjects<int>();
    int a = 1, b = 2;
    array.addObject(&a);
    array.addObject(&b);
    EXPECT_EQ(array.count(), 2);
    EXPECT_TRUE(array.containsObject(&b));
    array.removeObject(&a);
    EXPECT_EQ(array.allObjects(), QList<int *>{&b});
}

struct SizeCase {
    quint64 bytes;
    const char *key;
    QVariant argument;
};

TEST(NumberFormattingTest, ChoosesDecimalUnitAndArgument) {
    const SizeCase cases[] = {
        {0, "TVKBytesSizeFormat", QVariant::fromValue<quint64>(0)},
        {1, "TVKByteSizeFormat", QVariant::fromValue<quint64>(1)},
        {999, "TVKBytesSizeFormat", QVariant::fromValue<quint64>(999)},
        {1000, "TVKKBSizeFormat", QVariant::fromValue<quint64>(1)},
        {1499, "TVKKBSizeFormat", QVariant::fromValue<quint64>(1)},
        {1500, "TVKKBSizeFormat", QVariant::fromValue<quint64>(2)},
        {999999, "TVKKBSizeFormat", QVariant::fromValue<quint64>(1000)},
        {2500000, "TVKMBSizeFormat", QVariant(2.5)},
        {3000000000ULL, "TVKGBSizeFormat", QVariant(3.0)},
        {1000000000000ULL, "TVKTBSizeFormat", QVariant(1.0)},
    };
    for (const SizeCase &c : cases) {
        SCOPED_TRACE(c.bytes);
        const auto choice = TVKNumberFormattingAdditions::com_qz_tarvik_customHumanReadableFileSizeChoice(c.bytes);
        EXPECT_EQ(choice.formatKey, QLatin1String(c.key));
        EXPECT_EQ(choice.argument, c.argument);
    }
    EXPECT_EQ(TVKNumberFormattingAdditions::com_qz_tarvik_customHumanReadableFileSize(1500), "2 KB");
    EXPECT_EQ(TVKNumberFormattingAdditions::com_qz_tarvik_customHumanReadableFileSize(2500000), "2.5 MB");
}

} // namespace
