/*
 * Checks how a configuration finds a property: among its own values first, then through the parent
 * that its provider answers, and as null, zero or false when no layer has it. The fixture links a
 * tracker-level configuration to the default root through a FixedParentProvider; tests change one
 * layer and read through another. Further tests cover copying, flattening, equality and the
 * factories that build a configuration from a map, a type name, a JSON file or a key lookup. The
 * recording logger is in place before the root is made, so lines logged while the defaults are
 * built can be counted too.
 */
#include "analytics/kit/TLKActivity.h"
#include "analytics/kit/TLKConfig.h"
#include "platform/foundation/Bundle.h"
#include "tests/analytics/FixedParentProvider.h"
#include "tests/analytics/RecordingKitLogger.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace pravon {
namespace {

// The fixture owns the provider: a configuration does not keep it alive, so a test that resets the
// provider member cuts the chain.
class Config : public ::testing::Test {
protected:
    // A root configuration and a tracker-level one whose provider answers the root.
    void SetUp() override {
        // Tests write to this root while another expects untouched defaults, so they rely on
        // defaultConfig() building a new object at each call.
        root = TLKConfig::defaultConfig();
        provider = std::make_shared<FixedParentProvider>(root);
        tracker = std::make_shared<TLKConfig>();
        tracker->setParentConfigProvider(provider);
    }
    // Declared first, so it records before SetUp() runs and is destroyed after the configurations.
    test::ScopedRecordingKitLogger log;
    std::shared_ptr<TLKConfig> root;
    std::shared_ptr<FixedParentProvider> provider;
    std::shared_ptr<TLKConfig> tracker;
};

TEST_F(Config, RootHoldsTheDefaults) {
    EXPECT_FALSE(root->optOut());
    EXPECT_FALSE(root->dryRun());
    EXPECT_EQ(root->dispatchInterval(), 120);
    EXPECT_EQ(root->URLConnectionTimeout(), 60);
    EXPECT_EQ(root->rateLimit(), 0.5);
    EXPECT_EQ(root->queueLimit(), 60u);
    EXPECT_EQ(root->analyticsType(), QStringLiteral("GoogleAnalytics"));
    // The tracking id and the default activity have no default: they read as null, not as empty
    // values.
    EXPECT_TRUE(root->trackingId().isNull());
    EXPECT_EQ(root->defaultActivity(), nullptr);
    // configWithProperties(nil) stores the missing default activity as a removal.
    EXPECT_EQ(log->linesContaining(QStringLiteral("Create default config")).size(), 1);
    EXPECT_EQ(log->linesContaining(QStringLiteral("Remove property {defaultActivity}")).size(), 1);
}

TEST_F(Config, OwnValuesOverrideTheParentAndRemovalFallsBack) {
    EXPECT_EQ(tracker->dispatchInterval(), 120);
    // The write stays in the tracker's own layer: the root goes on reading 120, and removing the
    // own value uncovers that 120 again.
    tracker->setDispatchInterval(30);
    EXPECT_EQ(tracker->dispatchInterval(), 30);
    EXPECT_EQ(root->dispatchInterval(), 120);
    tracker->removeValueForProperty(QStringLiteral("dispatchInterval"));
    EXPECT_EQ(tracker->dispatchInterval(), 120);

    // Own values only: nothing held although every lookup succeeds.
    EXPECT_FALSE(tracker->hasProperties());
    EXPECT_TRUE(tracker->mutableProperties().has_value()); // emptied, not absent
    EXPECT_TRUE(tracker->properties()->isEmpty());
    // This lookup stops at the tracker's own values, while the subscript form below goes on to the
    // root and finds 60.
    EXPECT_FALSE(tracker->nonOverriddenValueForProperty(QStringLiteral("queueLimit")).isValid());
    EXPECT_EQ(tracker->objectForKeyedSubscript(QStringLiteral("queueLimit")).toInt(), 60);

    // A name no layer holds; a provider that answers nothing; a provider that is gone.
    EXPECT_FALSE(tracker->valueForProperty(QStringLiteral("noSuchName")).isValid());
    // With no parent to ask, a getter gives the zero of its type: the queue limit reads 0 and not
    // 60, since the defaults live in the root alone.
    provider->parent_ = nullptr;
    EXPECT_FALSE(tracker->optOut());
    EXPECT_EQ(tracker->queueLimit(), 0u);
    // The parent is put back first, so that the 0 read below can only come from the lost provider.
    provider->parent_ = root;
    provider.reset();
    EXPECT_EQ(tracker->parentConfigProvider(), nullptr);
    EXPECT_EQ(tracker->dispatchInterval(), 0);
}

// The chain is leaf, middle, root. The middle's rate limit of 2 hides the root's 0.5, while the
// queue limit of 60 comes up through both steps.
TEST_F(Config, ThreeLayersNearestWinsAndACycleEndsTheLookup) {
    auto middle = std::make_shared<TLKConfig>();
    middle->setParentConfigProvider(provider);
    middle->setRateLimit(2);
    auto middleProvider = std::make_shared<FixedParentProvider>(middle);
    auto leaf = std::make_shared<TLKConfig>();
    leaf->setParentConfigProvider(middleProvider);
    EXPECT_EQ(leaf->rateLimit(), 2);
    EXPECT_EQ(leaf->queueLimit(), 60u);

    // A chain that comes back on itself answers nothing instead of recursing without end.
    auto loopProvider = std::make_shared<FixedParentProvider>(leaf);
    // Closes the ring: the root now asks the leaf, so a name that no layer holds would be looked
    // up round and round.
    root->setParentConfigProvider(loopProvider);
    EXPECT_FALSE(leaf->valueForProperty(QStringLiteral("noSuchName")).isValid());
    // Flattening walks the same ring. It must end as well and still take the nearest values, 2
    // from the middle and 60 from the root.
    auto flat = TLKConfig::configByAddingPropertiesFromConfig(*leaf);
    EXPECT_EQ(flat->rateLimit(), 2);
    EXPECT_EQ(flat->queueLimit(), 60u);
    root->setParentConfigProvider(nullptr);
}

// The getter's result is unsigned, so -5 passed on as it is would turn into a huge limit. Text
// counts by its leading digits, and 7.9 loses its fraction instead of rounding to 8.
TEST_F(Config, QueueLimitReadsBelowOneAsZero) {
    const struct {
        const char *name;
        QVariant stored;
        std::uint64_t expected;
    } cases[] = {
        {"-5", QVariant(-5), 0},
        {"0", QVariant(0), 0},
        {"1", QVariant(1), 1},
        {"text 12abc", QVariant(QStringLiteral("12abc")), 12},
        {"double 7.9", QVariant(7.9), 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Stored in the tracker over the root's 60. A stored 0 must read as 0 and not fall back,
        // because it is the presence of a value that decides.
        tracker->setValue(c.stored, QStringLiteral("queueLimit"));
        EXPECT_EQ(tracker->queueLimit(), c.expected);
    }
}

TEST_F(Config, CopyHasNoProviderAndEqualityIgnoresIt) {
    tracker->setTrackingId(QStringLiteral("UA-1-1"));
    auto copy = tracker->copy();
    EXPECT_EQ(copy->parentConfigProvider(), nullptr);
    EXPECT_EQ(copy->trackingId(), QStringLiteral("UA-1-1"));
    // The copy took only the tracker's own values, and without a provider it cannot reach the
    // root's 60.
    EXPECT_FALSE(copy->valueForProperty(QStringLiteral("queueLimit")).isValid());
    EXPECT_TRUE(copy->isEqual(*tracker));
    EXPECT_EQ(copy->hash(), tracker->hash());
    copy->setTrackingId(QStringLiteral("UA-2-2"));
    EXPECT_EQ(tracker->trackingId(), QStringLiteral("UA-1-1"));
    EXPECT_FALSE(copy->isEqual(*tracker));

    // No map differs from an empty map; equal hits under one name are equal values.
    auto none = std::make_shared<TLKConfig>();
    auto empty = std::make_shared<TLKConfig>(QVariantMap());
    EXPECT_FALSE(none->isEqual(*empty));
    EXPECT_TRUE(none->isEqual(TLKConfig()));
    // A configuration without a map hashes to 0.
    EXPECT_EQ(none->hash(), 0u);
    auto a = std::make_shared<TLKConfig>();
    auto b = std::make_shared<TLKConfig>();
    // Two separate objects with the same content, so equality and hash have to look inside the hit
    // and not at its address.
    a->setDefaultActivity(TLKActivity::appViewActivity(QStringLiteral("Home")));
    b->setDefaultActivity(TLKActivity::appViewActivity(QStringLiteral("Home")));
    EXPECT_TRUE(a->isEqual(*b));
    EXPECT_EQ(a->hash(), b->hash());
    // Changes the stored hit in place, without a setter of the configuration, and equality must
    // notice it.
    b->defaultActivity()->setAppName(QStringLiteral("Other"));
    EXPECT_FALSE(a->isEqual(*b));
}

TEST_F(Config, FlatteningTakesNearestValuesAndCopiesTheDefaultActivity) {
    root->setTrackingId(QStringLiteral("UA-ROOT-1"));
    root->setDefaultActivity(TLKActivity::appViewActivity(QStringLiteral("Root")));
    tracker->setTrackingId(QStringLiteral("UA-OWN-2"));
    auto flat = TLKConfig::configByAddingPropertiesFromConfig(*tracker);
    EXPECT_EQ(flat->parentConfigProvider(), nullptr);
    EXPECT_EQ(flat->trackingId(), QStringLiteral("UA-OWN-2"));
    EXPECT_EQ(flat->queueLimit(), 60u);
    // The sizes agree only because the tracker's single own name, the tracking id, is also in the
    // root. A name held by the tracker alone would make the flat map one larger.
    EXPECT_EQ(flat->properties()->size(), root->properties()->size());
    ASSERT_NE(flat->defaultActivity(), nullptr);
    // A different object with equal content: sharing the hit would let a change to one
    // configuration show in the other.
    EXPECT_NE(flat->defaultActivity(), root->defaultActivity());
    EXPECT_TRUE(flat->defaultActivity()->isEqual(*root->defaultActivity()));
    // Later changes reach neither side.
    root->setQueueLimit(5);
    flat->defaultActivity()->setScreenName(QStringLiteral("Changed"));
    EXPECT_EQ(flat->queueLimit(), 60u);
    EXPECT_EQ(root->defaultActivity()->screenName(), QStringLiteral("Root"));
}

TEST_F(Config, DefaultActivityFromAMapAnHitOrNothing) {
    QVariantMap activityMap{{QStringLiteral("appName"), QStringLiteral("Pravon")}};
    auto fromMap = TLKConfig::configWithProperties(
        QVariantMap{{QStringLiteral("defaultActivity"), activityMap},
                    {QStringLiteral("trackingId"), QStringLiteral("UA-3-3")}});
    ASSERT_NE(fromMap->defaultActivity(), nullptr);
    EXPECT_EQ(fromMap->defaultActivity()->appName(), QStringLiteral("Pravon"));
    // The nested map was turned into a hit on the way in, so the stored value is already the
    // object that the getter returns.
    EXPECT_TRUE(isCodingObject(fromMap->properties()->value(QStringLiteral("defaultActivity"))));
    EXPECT_EQ(fromMap->trackingId(), QStringLiteral("UA-3-3"));

    auto hit = TLKActivity::create();
    auto fromHit =
        TLKConfig::configWithProperties(QVariantMap{{QStringLiteral("defaultActivity"), codingVariant(hit)}});
    // A hit that is passed in is stored as the same object, unlike in flattening, which copies it.
    EXPECT_EQ(fromHit->defaultActivity(), hit);

    auto fromText = TLKConfig::configWithProperties(
        QVariantMap{{QStringLiteral("defaultActivity"), QStringLiteral("not an activity")}});
    // Text is neither a map nor a hit. The name is then left out altogether, not stored with an
    // invalid value.
    EXPECT_EQ(fromText->defaultActivity(), nullptr);
    EXPECT_FALSE(fromText->properties()->contains(QStringLiteral("defaultActivity")));
}

TEST_F(Config, ServiceConfigurationByTypeName) {
    // The type name replaces the placeholder and its first letter becomes lower case:
    // GoogleAnalytics with %@Config gives googleAnalyticsConfig.
    EXPECT_EQ(TLKConfig::serviceMethodName(QStringLiteral("GoogleAnalytics"), QStringLiteral("%@Config")),
              QStringLiteral("googleAnalyticsConfig"));
    EXPECT_TRUE(TLKConfig::serviceMethodName(QString(), QStringLiteral("%@Config")).isEmpty());

    auto empty = TLKConfig::configWithAnalyticsType(QString(""));
    // An unmatched type is no failure: it costs one warning and leaves a configuration with
    // general values.
    EXPECT_EQ(log->linesContaining(QStringLiteral("<WARNING>"))
                  .filter(QStringLiteral("No specific configuration found for analytics type"))
                  .size(),
              1);
    // A QVariantMap returns its keys sorted, capitals before small letters, so the expected list
    // must keep that order.
    QStringList keys = empty->properties()->keys();
    EXPECT_EQ(keys, (QStringList{"URLConnectionTimeout", "analyticsType", "dispatchInterval", "optOut",
                                 "queueLimit", "rateLimit"}));
    EXPECT_EQ(empty->analyticsType(), QStringLiteral(""));
    EXPECT_FALSE(empty->analyticsType().isNull());

    auto ga = TLKConfig::configWithAnalyticsType(QStringLiteral("GoogleAnalytics"));
    EXPECT_EQ(ga->queueLimit(), 60u);
    // The matched type brings values that the six general ones above lack: a URL length limit,
    // query descriptions and a default activity.
    EXPECT_EQ(ga->maxEncodedMeasurementURLLength(), 2000u);
    EXPECT_TRUE(ga->measurementQueryDescriptions().has_value());
    EXPECT_NE(ga->defaultActivity(), nullptr);
}

TEST_F(Config, RemoveAllLogsOneLinePerValue) {
    auto config = TLKConfig::configWithProperties(
        QVariantMap{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}, {QStringLiteral("c"), 3}});
    // Building a configuration can log a removal of its own, as the root does for its missing
    // default activity, which would spoil the count of three.
    log->clear();
    config->removeAllProperties();
    // The summary gives the number of values held before the removal, followed by one line for
    // each of them.
    EXPECT_EQ(log->linesContaining(QStringLiteral("Remove all properties {3}.")).size(), 1);
    EXPECT_EQ(log->linesContaining(QStringLiteral("Remove property {")).size(), 3);
    EXPECT_FALSE(config->hasProperties());
    // Whatever indentation the removal adds to the log has to be taken back.
    EXPECT_EQ(log->indent(), 0);
}

TEST_F(Config, SettingsFromAFileOrAStore) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The settings sit under the top-level key TLKSettings, and the nested map for the default
    // activity becomes a hit, as it does with configWithProperties().
    file.write(R"({"TLKSettings": {"trackingId": "UA-9-9", "defaultActivity": {"appName": "X"}}})");
    // Closing writes out the buffered bytes before the path is read again.
    file.close();
    auto fromFile = TLKConfig::configWithFileAtPath(path);
    EXPECT_EQ(fromFile->trackingId(), QStringLiteral("UA-9-9"));
    ASSERT_NE(fromFile->defaultActivity(), nullptr);
    EXPECT_EQ(fromFile->defaultActivity()->appName(), QStringLiteral("X"));

    auto missing = TLKConfig::configWithFileAtPath(dir.filePath(QStringLiteral("none.json")));
    // A missing file gives a configuration without values, never a null pointer.
    EXPECT_FALSE(missing->hasProperties());
    // The store is just a function from key to value; an invalid QVariant means that the key is
    // unknown.
    auto fromStore = TLKConfig::configWithDefaults([](const QString &key) {
        return key == QStringLiteral("TLKSettings") ? QVariant(QVariantMap{{QStringLiteral("dryRun"), true}})
                                                    : QVariant();
    });
    EXPECT_TRUE(fromStore->dryRun());
}

} // namespace
} // namespace pravon
