/*
 * Checks version comparison and the behaviour that depends on the platform profile. The comparison
 * takes two strings and is tested from a table. The other tests set a profile override and then
 * ask for the ordinal, the short version string or the feature gates, all of which follow the
 * override. That override is static state, so the fixture clears it after each test.
 */
#include "base/core/TVKSystemVersionHelper.h"

#include <gtest/gtest.h>

using namespace pravon;

namespace {

struct CompareCase {
    const char *first;
    const char *second;
    // The sign of the comparison: -1 when first is the lower version, 0 when they count as equal,
    // 1 when it is the higher.
    int expected;
};

TEST(SystemVersionHelperTest, CompareVersionTable) {
    // Components compare as numbers, so 10.9 is below 10.10. A third component that only one side
    // has is ignored (10.15 equals 10.15.7), yet a second one counts (11 is below 11.1). Text
    // without digits ranks with other such text and below 1, and a number too long for 64 bits
    // still ranks above 1.
    const CompareCase cases[] = {
        {"10.15", "10.15.7", 0},  {"10.15.7", "10.15", 0}, {"11", "11.1", -1}, {"11.1", "11", 1},
        {"10.9", "10.10", -1},    {"10.14.6", "10.15", -1}, {"", "", 0},       {"", "1", -1},
        {"1", "", 1},             {"1", "1", 0},            {"2.0", "10.0", -1}, {"v1.2", "1.3", -1},
        {"abc", "def", 0},        {"abc", "1", -1},         {"1.2.3", "1.2.4", -1},
        {"99999999999999999999999", "1", 1},
    };
    for (const CompareCase &c : cases) {
        SCOPED_TRACE(std::string(c.first) + " vs " + c.second);
        EXPECT_EQ(TVKSystemVersionHelper::compareVersion(QString::fromLatin1(c.first), QString::fromLatin1(c.second)),
                  c.expected);
    }
    const QString same = QStringLiteral("3.1");
    EXPECT_EQ(TVKSystemVersionHelper::compareVersion(same, same), 0);
}

struct ProfileCase {
    const char *profile;
    qint64 ordinal;
    const char *shortString;
};

class PlatformProfileTest : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so a profile left by one test cannot reach the next.
    void TearDown() override { TVKPlatformProfile::setOverride(QString()); }
};

TEST_F(PlatformProfileTest, OrdinalAndShortStringFollowTheProfile) {
    // Ordinal 0 is 10.7, and older profiles are held there. Each later 10.x adds one, so 10.15
    // gives 8; 10.16 and 11.2 share 9, and then each major version adds one. 11.2 and 12.3 show as
    // 11.0 and 12.0, while 13.4 keeps its own minor version.
    const ProfileCase cases[] = {
        {"10.6", 0, "10.7"},  {"10.7", 0, "10.7"},   {"10.8", 1, "10.8"},   {"10.9", 2, "10.9"},
        {"10.10", 3, "10.10"}, {"10.11.6", 4, "10.11"}, {"10.15.7", 8, "10.15"}, {"10.16", 9, "11.0"},
        {"11.2", 9, "11.0"},   {"12.3", 10, "12.0"},   {"13.4", 11, "13.4"},  {"14.0", 12, "14.0"},
    };
    for (const ProfileCase &c : cases) {
        SCOPED_TRACE(c.profile);
        TVKPlatformProfile::setOverride(QString::fromLatin1(c.profile));
        EXPECT_EQ(TVKSystemVersionHelper::systemVersion(), c.ordinal);
        EXPECT_EQ(TVKSystemVersionHelper::shortSystemVersionString(), QLatin1String(c.shortString));
    }
}

TEST_F(PlatformProfileTest, GatesSwitchAtTheirOrdinals) {
    struct Gate {
        const char *profile;
        bool ippUsb, airScan, airFax, veskOverIppUsb, preferIppUsb;
        double scanDelay;
    };
    // The rows sit on both sides of the switches: the first three gates open at 10.9, the fourth
    // at 10.11, and the last opens at 10.12 together with the 3.0 delay.
    const Gate gates[] = {
        {"10.8", false, false, false, false, false, 0.0},
        {"10.9", true, true, true, false, false, 0.0},
        {"10.10", true, true, true, false, false, 0.0},
        {"10.11", true, true, true, true, false, 0.0},
        {"10.12", true, true, true, true, true, 3.0},
    };
    for (const Gate &g : gates) {
        SCOPED_TRACE(g.profile);
        TVKPlatformProfile::setOverride(QString::fromLatin1(g.profile));
        EXPECT_EQ(TVKSystemVersionHelper::isIPPOverUSBSupported(), g.ippUsb);
        EXPECT_EQ(TVKSystemVersionHelper::isAirScanSupported(), g.airScan);
        EXPECT_EQ(TVKSystemVersionHelper::isAirFaxSupported(), g.airFax);
        EXPECT_EQ(TVKSystemVersionHelper::isVeskOverIPPUSBSupported(), g.veskOverIppUsb);
        EXPECT_EQ(TVKSystemVersionHelper::shouldPreferIPPUSB(), g.preferIppUsb);
        EXPECT_EQ(TVKSystemVersionHelper::scanCompletionDelayTimeout(), g.scanDelay);
    }
}

TEST_F(PlatformProfileTest, DefaultIsTheNewestBehaviour) {
    // Text that does not parse as a version falls back to the newest profile. The expected ordinal
    // is computed from NewestProfile, so this check need not change with that constant.
    TVKPlatformProfile::setOverride(QStringLiteral("not a version"));
    EXPECT_EQ(TVKSystemVersionHelper::systemVersion(),
              TVKSystemVersionHelper::systemVersionFor(*TVKPlatformProfile::parse(TVKPlatformProfile::NewestProfile)));
    EXPECT_TRUE(TVKSystemVersionHelper::shouldPreferIPPUSB());
    EXPECT_EQ(TVKSystemVersionHelper::versionStringsMap().value(9), "11.0");
    EXPECT_EQ(TVKSystemVersionHelper::versionStringsMap().size(), 11);
}

} // namespace
