// The software listing's parse: which bodies give components or which error, the extra-tier
// order, the text normaliser, and the listing fixture read into components with their states.
#include "software/components/TVKSoftwareComponent.h"

#include "tests/support/TestPaths.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace pravon;

namespace {

using Component = TVKSoftwareComponent;

// Runs the listing parser on small hand-written bodies and on one listing fixture, and checks the
// components or the error that come back. Payload tests look at the whole body, where one usable
// entry is enough to suppress an error. Others go one level down, to a single JSON entry, a single
// text or a single URL. The fixture test then joins these steps: it parses a body, reads the
// fields of the components and gives each an installed version, from which its state follows.
QByteArray readFixture(const QString &name) {
    QFile file(test::fixture(QStringLiteral("software/fixtures/") + name));
    // A fixture that cannot be opened gives an empty body, which the parser accepts without an
    // error. The caller must therefore check for emptiness itself before parsing.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// An entry with what a plain component needs. Without Version, or with Version as the number 1.0,
// the same entry builds nothing, as two of the cases below show.
const char *const valid =
    R"({"Identifier":"qz-a","Version":"1.0","IdentifierType":"OSXPackageMakerPackage","Type":"ESSENTIAL-REQUIRED"})";

struct PayloadCase {
    const char *name;
    QByteArray body;
    qsizetype components;
    int errorCode; // 0: no error
    // Whether the error carries a cause of its own. A body that cannot be decoded has one; a
    // decoded array with unusable elements has none.
    bool underlying;
};

TEST(ListingParserTest, BodiesGiveComponentsOrTheRightError) {
    const QByteArray v(valid);
    // One entry that builds outweighs any bad neighbour. Without one, a NOT SUPPORTED type, in any
    // letter case, gives 8 even beside a stray 7, while "[7]" alone gives 7. Objects that merely
    // fail to build, an empty array and an empty body give an empty list and no error.
    const PayloadCase cases[] = {
        {"only not supported", R"([{"Type":"NOT SUPPORTED"}])", 0, 8, false},
        {"not supported wins over a bad element", R"([{"Type":"not Supported"}, 7])", 0, 8, false},
        {"only a number", "[7]", 0, 7, false},
        {"empty array", "[]", 0, 0, false},
        {"object instead of array", R"({"Identifier":"qz-a"})", 0, 0, false},
        {"empty body", "", 0, 0, false},
        {"not JSON", "[{\"Identifier\":", 0, 7, true},
        {"scalar document", "42", 0, 7, true},
        {"not supported next to a valid one", "[{\"Type\":\"NOT SUPPORTED\"}," + v + "]", 1, 0, false},
        {"bad element next to a valid one", "[null, \"x\", " + v + "]", 1, 0, false},
        {"objects that all fail to build", R"([{"Identifier":"qz-a"}, {}])", 0, 0, false},
        {"non-string values count as absent", R"([{"Identifier":"qz-a","Version":1.0,"IdentifierType":"OSXPackageMakerPackage","Type":"ESSENTIAL-REQUIRED"}])", 0, 0, false},
        {"blank Type is built, not counted", R"([{"Type":"  "}])", 0, 0, false},
    };
    for (const PayloadCase &c : cases) {
        // Names the case in each failure message inside the loop, since the checks themselves do
        // not print it.
        SCOPED_TRACE(c.name);
        const Component::Listing listing = Component::softwareComponentsWithDorskJSONPayload(c.body);
        EXPECT_EQ(listing.components.size(), c.components);
        // Zero in the table stands for an absent error, so there is nothing further to read and
        // the loop moves on.
        if (c.errorCode == 0) {
            EXPECT_FALSE(listing.error.has_value());
            continue;
        }
        // Stops the test here, because the lines below read the error and must not do so when
        // there is none.
        ASSERT_TRUE(listing.error.has_value());
        EXPECT_EQ(listing.error->domain, QStringLiteral("com.qz.software_installation"));
        EXPECT_EQ(listing.error->code, c.errorCode);
        EXPECT_EQ(listing.error->underlyingError().has_value(), c.underlying);
        if (!c.underlying) {
            EXPECT_TRUE(listing.error->userInfo.isEmpty());
        }
    }
}

// Each entry is valid, so only the size can be the reason for the refusal. It is reported like a
// body that is not JSON: code 7 with a cause.
TEST(ListingParserTest, OversizedBodyIsRefusedAsUndecodable) {
    QByteArray body = "[" + QByteArray(valid);
    // Runs until the body is larger than the limit, not just equal to it. The comma goes in front
    // of each added entry, so the array stays well-formed once the bracket is closed.
    while (body.size() <= Component::MaxListingBytes)
        body += "," + QByteArray(valid);
    body += "]";
    const Component::Listing listing = Component::softwareComponentsWithDorskJSONPayload(body);
    // Nothing is kept from an oversized body, not even the entries that would fit within the
    // limit.
    EXPECT_TRUE(listing.components.isEmpty());
    ASSERT_TRUE(listing.error.has_value());
    EXPECT_EQ(listing.error->code, 7);
    EXPECT_TRUE(listing.error->underlyingError().has_value());
}

// The order number is read only from a type beginning with upper-case "EXTRA-TIER-" and only for
// OSXReminderPackage. Otherwise an extra-tier entry is still built, with order 0.
TEST(ListingParserTest, ExtraTierOrderAndSolutionTypes) {
    struct Case {
        const char *type;
        const char *identifierType;
        // When this is false, the loop leaves before solution and order are compared, so those two
        // columns are mere fillers in such rows.
        bool built;
        TVKSolutionType solution;
        quint64 order;
    };
    // After the prefix, " 12" reads as 12, "-3" is negative and becomes 0, and a number too large
    // for qint64 is held at its maximum. "EXTRA-TIERS" is still an extra tier because only the
    // beginning is compared; "XEXTRA-TIER-4" is not.
    const Case cases[] = {
        {"EXTRA-TIER-4", "OSXReminderPackage", true, TVKSolutionType::ExtraTier, 4},
        {"EXTRA-TIER- 12", "OSXReminderPackage", true, TVKSolutionType::ExtraTier, 12},
        {"EXTRA-TIER--3", "OSXReminderPackage", true, TVKSolutionType::ExtraTier, 0},
        {"EXTRA-TIER-99999999999999999999999", "OSXReminderPackage", true, TVKSolutionType::ExtraTier,
         quint64(std::numeric_limits<qint64>::max())},
        {"EXTRA-TIER-4", "OSXPackageMakerPackage", true, TVKSolutionType::ExtraTier, 0},
        {"extra-tier-4", "OSXReminderPackage", true, TVKSolutionType::ExtraTier, 0},
        {"EXTRA-TIER", "OSXReminderPackage", true, TVKSolutionType::ExtraTier, 0},
        {"EXTRA-TIERS", "OSXReminderPackage", true, TVKSolutionType::ExtraTier, 0},
        {"XEXTRA-TIER-4", "OSXReminderPackage", false, TVKSolutionType::Unsupported, 0},
        {"MSR_UPDATE", "OSXInstallInfo", true, TVKSolutionType::Update, 0},
        {"msr_baseline", "osxinstallinfo", true, TVKSolutionType::Baseline, 0},
        {"MSR_UPDATE", "OSXPackageMakerPackage", false, TVKSolutionType::Unsupported, 0},
        {"ESSENTIAL-REQUIRED", "OSXInstallInfo", true, TVKSolutionType::EssentialRequired, 0},
        {"ESSENTIAL-REQUIRED", "NoSuchKind", false, TVKSolutionType::Unsupported, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type + std::string(" / ") + c.identifierType);
        QJsonObject json{{QStringLiteral("Type"), QString::fromUtf8(c.type)},
                         {QStringLiteral("IdentifierType"), QString::fromUtf8(c.identifierType)}};
        // Baseline and update entries are built without identifier and version.
        if (!QByteArray(c.type).toUpper().startsWith("MSR_")) {
            // Added only for the other types, so the MSR_ rows prove that those are built without
            // them. The lower-case "msr_baseline" is covered by the toUpper above.
            json.insert(QStringLiteral("Identifier"), QStringLiteral("qz-x"));
            json.insert(QStringLiteral("Version"), QStringLiteral("1.0"));
        }
        const std::optional<Component> component = Component::softwareComponentWithDorskJSONComponent(json);
        // Past this line the component is missing exactly when the table says so, which makes the
        // skip below correct.
        ASSERT_EQ(component.has_value(), c.built);
        if (!component)
            continue;
        EXPECT_EQ(component->solutionType(), c.solution);
        EXPECT_EQ(component->solutionTypeOrder(), c.order);
    }
}

TEST(ListingParserTest, NormalisesTextsButKeepsURLEscapes) {
    struct Case {
        QString input;
        QString normalized;
    };
    // "\\n" is a backslash and the letter n, not a line break. Outer blanks go first, then escaped
    // line ends at the very end: "Title \\n" keeps its inner blank and gives "Title ". In
    // "Title\\r \\n" the blank stops the removal, so "\\r" stays. Entities and percent escapes are
    // decoded as well, and an unknown entity is left as it is.
    const Case cases[] = {
        {QStringLiteral("Title \\n"), QStringLiteral("Title ")},
        {QStringLiteral("  Title\\r\\n\\n  "), QStringLiteral("Title")},
        {QStringLiteral("Title\\r \\n"), QStringLiteral("Title\\r ")},
        {QStringLiteral("Fish &amp; Chips"), QStringLiteral("Fish & Chips")},
        {QStringLiteral("&lt;b&gt;&#65;&#x42;&quot;"), QStringLiteral("<b>AB\"")},
        {QStringLiteral("&unknown; &"), QStringLiteral("&unknown; &")},
        {QStringLiteral("100%25 sure"), QStringLiteral("100% sure")},
        {QStringLiteral("\n\t"), QStringLiteral("")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        EXPECT_EQ(Component::normalizeString(c.input), c.normalized);
    }

    // A URL needs its entities decoded but its percent escapes kept. In HelpURL "&amp;" has to
    // become "&" to separate x from y, while decoding "%26" would turn the value of y into another
    // separator, and "%2F" into a further path step.
    const QJsonObject json{
        {QStringLiteral("HelpURL"), QStringLiteral(" https://h.example.test/a%2Fb?x=1&amp;y=%26\\n")},
        {QStringLiteral("FtpURL"), QStringLiteral("ftp://f.example.test/my%20file.deb")},
        {QStringLiteral("Empty"), QStringLiteral("  ")},
        {QStringLiteral("Number"), 5},
        {QStringLiteral("Broken"), QStringLiteral("http://[::1")},
    };
    EXPECT_EQ(Component::URLForKey(QStringLiteral("HelpURL"), json).toString(QUrl::FullyEncoded),
              QStringLiteral("https://h.example.test/a%2Fb?x=1&y=%26"));
    EXPECT_EQ(Component::URLForKey(QStringLiteral("FtpURL"), json).toString(QUrl::FullyEncoded),
              QStringLiteral("ftp://f.example.test/my%20file.deb"));
    EXPECT_TRUE(Component::URLForKey(QStringLiteral("Empty"), json).isEmpty());
    EXPECT_TRUE(Component::URLForKey(QStringLiteral("Number"), json).isEmpty());
    EXPECT_TRUE(Component::URLForKey(QStringLiteral("Broken"), json).isEmpty());
    EXPECT_TRUE(Component::URLForKey(QStringLiteral("Missing"), json).isEmpty());
    // A number is treated like a missing key and gives a null string, not the text "5".
    EXPECT_TRUE(Component::stringForKey(QStringLiteral("Number"), json).isNull());
}

TEST(ListingParserTest, FixtureBecomesComponentsWithTheirStates) {
    const QByteArray body = readFixture(QStringLiteral("listing.json"));
    ASSERT_FALSE(body.isEmpty());
    Component::Listing listing = Component::softwareComponentsWithDorskJSONPayload(body);
    EXPECT_FALSE(listing.error.has_value());
    // Has to hold before the fixed positions below are read, and before the four-element tables at
    // the end are indexed by the list's size.
    ASSERT_EQ(listing.components.size(), 4);

    const Component &essentials = listing.components.at(0);
    EXPECT_EQ(essentials.packageIdentifier(), QStringLiteral("qz-printer-essentials"));
    EXPECT_EQ(essentials.componentType(), TVKComponentType::InstallerPackage);
    EXPECT_TRUE(essentials.isRequired());
    EXPECT_TRUE(essentials.isEssentialSoftware());
    EXPECT_EQ(essentials.minVersion(), QStringLiteral("10.13"));
    // The blank at the end is intended: outer blanks are trimmed before an escaped line end is cut
    // off, and a blank in front of that line end remains.
    EXPECT_EQ(essentials.title(), QStringLiteral("Printer essentials "));
    EXPECT_EQ(essentials.componentDescription(), QStringLiteral("Driver & scan modules"));
    EXPECT_EQ(essentials.downloadURL().toString(QUrl::FullyEncoded),
              QStringLiteral("ftp://files.example.test/pkg/qz%20essentials.deb"));
    // The escape stays in the query, so the value of q is one parameter and does not break at the
    // ampersand.
    EXPECT_EQ(essentials.helpURL().query(QUrl::FullyEncoded), QStringLiteral("q=a%26b"));
    EXPECT_EQ(listing.components.at(1).componentType(), TVKComponentType::SingleBundlePackage);
    EXPECT_TRUE(listing.components.at(1).isEssentialOptional());
    EXPECT_TRUE(listing.components.at(2).isExtraTier());
    EXPECT_EQ(listing.components.at(2).solutionTypeOrder(), 4u);
    EXPECT_EQ(listing.components.at(3).solutionType(), TVKSolutionType::Update);
    // Being listed does not mean being supported: this update entry is built and counted, yet
    // reports that it is not supported.
    EXPECT_FALSE(listing.components.at(3).isSupported());

    // States from the versions installed here.
    const QString installed[] = {QStringLiteral("2.9.9"), QStringLiteral("5.2"), QString(), QString()};
    // Both tables follow the order of the components in the fixture. A null version means that
    // nothing is installed and leads to NotInstalled.
    const TVKComponentState expected[] = {TVKComponentState::Outdated, TVKComponentState::UpToDate,
                                          TVKComponentState::NotInstalled, TVKComponentState::NotInstalled};
    for (qsizetype i = 0; i < listing.components.size(); ++i) {
        // Parsing alone says nothing about this computer, so the state stays undetermined until an
        // installed version, even a null one, has been handed in.
        EXPECT_EQ(listing.components[i].state(), TVKComponentState::Undetermined);
        listing.components[i].updateStateForInstalledVersion(installed[i]);
        EXPECT_EQ(listing.components[i].state(), expected[i]) << i;
        // The version handed in is kept beside the state, including the null one of a component
        // that is not installed.
        EXPECT_EQ(listing.components[i].installedVersion(), installed[i]);
    }
}

} // namespace
