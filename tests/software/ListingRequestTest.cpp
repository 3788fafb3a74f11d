// The listing request: the locale fallback pairs, the request URL (values that cannot add or
// change parameters), the known packages' matching and icons, and the live-model table.
#include "base/images/TVKImageNamed.h"
#include "software/listing/TVKDorskComponentsInfoLoader.h"
#include "software/listing/TVKDorskComponentsLoadingOperation.h"
#include "software/listing/TVKKnownPackages.h"
#include "software/listing/TVKLiveUIDevices.h"
#include "software/listing/TVKSoftwareLoadingConfiguration.h"
#include "software/listing/TVKSoftwareLocales.h"

#include <QColor>
#include <QLocale>
#include <QSysInfo>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace pravon;

namespace {

using Pairs = QList<TVKSoftwareLocales::LocalePair>;

// Checks the steps around a listing request: choosing country and language pairs, building the
// request URL, and treating what comes back, such as duplicates, sizes, icons and bodies that
// cannot be parsed. Tests of the rules use small tables built here, so their results do not depend
// on shipped data; others read the shared, shipped tables to check that these fit the program. A
// UI language passes through two steps, first into the configuration's language and then, in the
// fallback list, into the language the service knows. One test changes the default locale of the
// whole process and has to put it back.
TVKSoftwareLocales testLocales() {
    return TVKSoftwareLocales(QVariantMap{
        {QStringLiteral("SupportedLocales"),
         QVariantMap{{QStringLiteral("de"),
                      QVariantList{QStringLiteral("de"), QStringLiteral("at"), QStringLiteral("ch")}},
                     {QStringLiteral("en"), QVariantList{QStringLiteral("us"), QStringLiteral("gb")}},
                     {QStringLiteral("fr"), QVariantList{QStringLiteral("fr"), QStringLiteral("ca")}},
                     {QStringLiteral("zh-Hans"), QVariantList{QStringLiteral("cn")}}}},
        {QStringLiteral("LanguagesAdustment"),
         QVariantMap{{QStringLiteral("zh_cn"), QStringLiteral("zh-Hans")}}},
    });
}

// Country comes first, then language, the reverse of a locale name such as "de_AT". Both are plain
// strings, so swapping them would compile.
TVKSoftwareLocales::LocalePair p(const char *country, const char *language) {
    return {QString::fromLatin1(country), QString::fromLatin1(language)};
}

// Languages are in the user's order of preference. A null country and an empty language list are
// valid input and are filled in with "us" and "en".
struct FallbackCase {
    const char *name;
    QString country;
    QStringList languages;
    Pairs expected;
};

// The list starts with the pair that was asked for, even if it is not listed. If that pair is not
// served, a pair that is served follows, and us-en closes the list unless it is already there.
TEST(ListingRequestTest, FallbackPairsFollowTheLocalesResource) {
    const TVKSoftwareLocales locales = testLocales();
    // English is listed for gb alone here. A request for us-en must keep that pair first and then
    // offer gb-en, the one the table does list.
    const TVKSoftwareLocales onlyGB(
        QVariantMap{{QStringLiteral("SupportedLocales"),
                     QVariantMap{{QStringLiteral("en"), QVariantList{QStringLiteral("gb")}}}}});
    // For "jp" with "it" and "fr", jp-it comes first although "it" is not listed. French is, but
    // not for jp, so its first country gives fr-fr, and us-en ends the list. With "ca" instead,
    // French is served there and the second pair is ca-fr. "ZH_CN" finds its adjustment despite
    // its capitals and becomes zh-Hans.
    const FallbackCase cases[] = {
        {"served language and country", "de", {"de"}, {p("de", "de"), p("us", "en")}},
        {"language served elsewhere", "jp", {"de"}, {p("jp", "de"), p("de", "de"), p("us", "en")}},
        {"second pair already us-en", "ca", {"en"}, {p("ca", "en"), p("us", "en")}},
        {"us english alone", "us", {"en"}, {p("us", "en")}},
        {"unlisted language", "it", {"it"}, {p("it", "it"), p("us", "en")}},
        {"adjusted mixed-case language", "cn", {"ZH_CN"}, {p("cn", "zh-Hans"), p("us", "en")}},
        {"no country", QString(), {"de"}, {p("us", "de"), p("de", "de"), p("us", "en")}},
        {"no language", "de", {}, {p("de", "en"), p("us", "en")}},
        {"further language listed", "ca", {"it", "fr"}, {p("ca", "it"), p("ca", "fr"), p("us", "en")}},
        {"further language, other country",
         "jp",
         {"it", "fr"},
         {p("jp", "it"), p("fr", "fr"), p("us", "en")}},
    };
    for (const FallbackCase &c : cases)
        EXPECT_EQ(locales.fallbackList(c.country, c.languages), c.expected) << c.name;
    EXPECT_EQ(onlyGB.fallbackList(QStringLiteral("us"), {QStringLiteral("en")}),
              (Pairs{p("us", "en"), p("gb", "en")}));
}

// The UI language becomes the language the service serves (the shipped locales resource): a
// Chinese system asks for its own script, not for "zh", which the service does not serve; and
// through the whole configuration of a system set to that locale.
TEST(ListingRequestTest, TheUILanguageBecomesALanguageTheServiceServes) {
    const TVKSoftwareLocales &locales = TVKSoftwareLocales::shared();
    // Without the resource the comparisons below would fail for an unrelated reason, so the test
    // stops here.
    ASSERT_TRUE(locales.supportedLanguages().has_value()) << "the shipped resource is read";
    // The language column is what the configuration holds, the pair what is sent, and they may
    // differ. "pt-BR" is held unchanged and only the fallback list makes it "pt"; "zh-CN" likewise
    // becomes "zh-Hans" there. "zh-HK" is already turned into "zh-Hant" in the first step.
    const struct {
        const char *uiLanguage;
        const char *country;
        const char *language; // as the configuration holds it
        Pairs firstPair;
    } cases[] = {
        {"zh-Hans-CN", "cn", "zh-Hans", {p("cn", "zh-Hans")}},
        {"zh-Hant-TW", "tw", "zh-Hant", {p("tw", "zh-Hant")}},
        {"zh-Hant-HK", "hk", "zh-Hant", {p("hk", "zh-Hant")}},
        {"zh-CN", "cn", "zh-CN", {p("cn", "zh-Hans")}},
        {"zh-TW", "tw", "zh-TW", {p("tw", "zh-Hant")}},
        {"zh-HK", "hk", "zh-Hant", {p("hk", "zh-Hant")}},
        {"zh-SG", "sg", "zh-Hans", {p("sg", "zh-Hans")}},
        // A bare "zh" (a LANGUAGE of just "zh") is Simplified Chinese, as "zh-CN" is.
        {"zh", "cn", "zh-Hans", {p("cn", "zh-Hans")}},
        {"zh-Hant", "tw", "zh-Hant", {p("tw", "zh-Hant")}},
        {"sr-Latn-RS", "rs", "sr", {p("rs", "sr")}},
        {"pt-BR", "br", "pt-BR", {p("br", "pt")}},
        {"en-GB", "gb", "en-GB", {p("gb", "en")}},
        {"de-DE", "de", "de", {p("de", "de")}},
        {"de-Latn-AT", "at", "de", {p("at", "de")}},
        {"sv-SE", "se", "sv", {p("se", "sv")}},
        {"fr", "fr", "fr", {p("fr", "fr")}},
        // The C (POSIX) locale names no language: the service's default one is asked first.
        {"C", "us", "en", {p("us", "en")}},
        {"POSIX", "us", "en", {p("us", "en")}},
        {"C.UTF-8", "us", "en", {p("us", "en")}},
        {"c", "us", "en", {p("us", "en")}},
        {"ca", "es", "ca", {p("es", "ca")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.uiLanguage);
        const QString language = TVKSoftwareLoadingConfiguration::languageForUILanguage(
            QString::fromLatin1(c.uiLanguage), locales);
        EXPECT_EQ(language, QString::fromLatin1(c.language));
        // Taking the first pair with mid gives an empty list if there is none, so a failure shows
        // up as a difference and not as a bad index. The later pairs are not this test's subject.
        EXPECT_EQ(locales.fallbackList(QString::fromLatin1(c.country), {language}).mid(0, 1), c.firstPair);
    }

    // The same outcome by way of the system locale, where the country is derived too: a bare "zh"
    // leads to cn, and "C" to us.
    const struct {
        const char *locale;
        Pairs firstPair;
    } systems[] = {
        {"zh_CN", {p("cn", "zh-Hans")}},
        {"zh_TW", {p("tw", "zh-Hant")}},
        {"zh", {p("cn", "zh-Hans")}},
        {"de_AT", {p("at", "de")}},
        {"C", {p("us", "en")}},
    };
    for (const auto &system : systems) {
        SCOPED_TRACE(system.locale);
        // The configuration is made from the current locale, so the default has to be changed
        // before it is built.
        QLocale::setDefault(QLocale(QString::fromLatin1(system.locale)));
        const TVKSoftwareLoadingConfiguration configuration =
            TVKSoftwareLoadingConfiguration::configurationForCurrentUserSettings();
        EXPECT_EQ(
            locales.fallbackList(configuration.countryISOCode(), {configuration.languageISOCode()}).mid(0, 1),
            system.firstPair)
            << configuration.languageISOCode().toStdString();
    }
    // The default locale belongs to the whole process, and tests that run later would otherwise
    // see "C". The loop uses no assertion that leaves the test, so this line is reached even after
    // a mismatch.
    QLocale::setDefault(QLocale::system());
}

TEST(ListingRequestTest, SupportedLanguagesAndCountriesComeFromTheResource) {
    const TVKSoftwareLocales locales = testLocales();
    // Compared as sets, because the order of the languages in the resource carries no meaning.
    EXPECT_EQ(locales.supportedLanguages(), (QSet<QString>{QStringLiteral("de"), QStringLiteral("en"),
                                                           QStringLiteral("fr"), QStringLiteral("zh-Hans")}));
    EXPECT_EQ(locales.supportedCountriesForLanguage(QStringLiteral("fr")),
              (QSet<QString>{QStringLiteral("fr"), QStringLiteral("ca")}));
    EXPECT_FALSE(locales.supportedCountriesForLanguage(QStringLiteral("FR")).has_value()); // exact key
    EXPECT_FALSE(locales.supportedCountriesForLanguage(QString()).has_value());
    // A table without its languages gives no value at all, which a caller can tell apart from an
    // empty set.
    EXPECT_FALSE(TVKSoftwareLocales(QVariantMap()).supportedLanguages().has_value());
}

TEST(ListingRequestTest, RequestURLCarriesEveryValueAsOneParameter) {
    // The arguments are system version, language and country. Language and country hold characters
    // that would separate or end parameters if they were written into the URL as they are.
    const TVKSoftwareLoadingConfiguration configuration(QStringLiteral("12"), QStringLiteral("d&e"),
                                                        QStringLiteral("c#h=1"));
    const QString model = QStringLiteral("QZ Tarrow&lc=xx 5=0#frag+");
    const QUrl url = TVKDorskComponentsInfoLoader::serviceURL(
        QStringLiteral("http://127.0.0.1:9/vornel/solutions/software/v3"), configuration, model);
    ASSERT_TRUE(url.isValid());
    EXPECT_EQ(url.path(), QStringLiteral("/vornel/solutions/software/v3"));
    // Country and model both contain "#". If either got through unescaped, the rest of the query
    // would turn into a fragment.
    EXPECT_TRUE(url.fragment().isNull());
    // The encoded form is split on purpose: a raw "&" inside a value would show up as a sixth
    // part, while an escaped one stays within its parameter.
    const QString query = url.query(QUrl::FullyEncoded);
    const QStringList parameters = query.split(QLatin1Char('&'));
    // Exactly five parts, and the assertion protects the fixed positions read below.
    ASSERT_EQ(parameters.size(), 5) << query.toStdString();
    // "d&e" stays one value because its separator is sent as %26.
    EXPECT_EQ(parameters.at(0), QStringLiteral("lc=d%26e"));
    EXPECT_EQ(parameters.at(1), QStringLiteral("cc=c%23h%3D1"));
    EXPECT_EQ(parameters.at(2), QStringLiteral("client=qz-velora"));
    // Blanks become "+", a "+" of the name is encoded so that the service reads it back.
    EXPECT_EQ(parameters.at(3), QStringLiteral("ModelName=QZ+Tarrow%26lc%3Dxx+5%3D0%23frag%2B"));
    // The blank between system and version is sent as %20, unlike the blanks in the model name.
    // The product type is asked of the system the test runs on, so the expected text is not fixed.
    EXPECT_EQ(parameters.at(4), QStringLiteral("OS=") + QSysInfo::productType() + QStringLiteral("%2012"));
}

// serviceURL signals failure by an empty URL, so a caller has to test for that before sending a
// request.
TEST(ListingRequestTest, ABaseURLThatMakesNoURLGivesNone) {
    const TVKSoftwareLoadingConfiguration configuration(QStringLiteral("12"), QStringLiteral("en"),
                                                        QStringLiteral("us"));
    EXPECT_TRUE(TVKDorskComponentsInfoLoader::serviceURL(QStringLiteral("not a url"), configuration,
                                                         QStringLiteral("QZ X"))
                    .isEmpty());
}

TEST(ListingRequestTest, ConfigurationNeedsLanguageAndCountry) {
    // A null language is refused, and so is an empty country in the next check. The version is not
    // required: a null one still gives a configuration.
    EXPECT_FALSE(TVKSoftwareLoadingConfiguration::configurationForOSXVersion(QStringLiteral("12"), QString(),
                                                                             QStringLiteral("us")));
    EXPECT_FALSE(TVKSoftwareLoadingConfiguration::configurationForOSXVersion(
        QStringLiteral("12"), QStringLiteral("en"), QStringLiteral("")));
    const auto a = TVKSoftwareLoadingConfiguration::configurationForOSXVersion(
        QString(), QStringLiteral("en"), QStringLiteral("us"));
    ASSERT_TRUE(a);
    EXPECT_FALSE(*a == *a); // a null version equals nothing
    const TVKSoftwareLoadingConfiguration b(QStringLiteral("12"), QStringLiteral("en"), QStringLiteral("us"));
    // Two separately built objects with the same three values are equal, so it is the values that
    // are compared, not the object.
    EXPECT_TRUE(b == TVKSoftwareLoadingConfiguration(QStringLiteral("12"), QStringLiteral("en"),
                                                     QStringLiteral("us")));
    // The country alone makes a difference, though version and language agree.
    EXPECT_FALSE(b == TVKSoftwareLoadingConfiguration(QStringLiteral("12"), QStringLiteral("en"),
                                                      QStringLiteral("gb")));
}

struct KnownCase {
    const char *name;
    const char *identifier;
    const char *icon; // nullptr: not known
};

// An identifier equal to a key is taken first. Otherwise the keys are tried as patterns, found
// anywhere in the identifier and in any letter case, and the first that matches decides.
TEST(ListingRequestTest, KnownPackagesMatchByIdentifierOrCaseInsensitivePattern) {
    // The map is sorted by key, which settles the order of the patterns: "com.qz.pkg.E" comes
    // before "com.qz.pkg.Essentials.*" and hides it for identifiers that match both. The
    // MatchingExpression given as text checks that a value from the table is not used as it
    // stands, and the last key is not a valid expression.
    const TVKKnownPackages packages(QVariantMap{
        {QStringLiteral("com.qz.pkg.Essentials.*"),
         QVariantMap{{QStringLiteral("Icon"), QStringLiteral("essentials")}}},
        {QStringLiteral("com.qz.pkg.(?|Scan|Print)Driver"),
         QVariantMap{{QStringLiteral("Icon"), QStringLiteral("driver")},
                     {QStringLiteral("MatchingExpression"), QStringLiteral("from the file")}}},
        {QStringLiteral("com.qz.pkg.E"), QVariantMap{{QStringLiteral("Icon"), QStringLiteral("broad")}}},
        {QStringLiteral("qz-tool[("), QVariantMap{{QStringLiteral("Icon"), QStringLiteral("invalid")}}},
    });
    // "com.qz.pkg.Essentials.*" also matches the pattern ending in "E", which would give "broad".
    // It gets "essentials" because an equal key is looked up before any pattern is tried.
    const KnownCase cases[] = {
        {"two patterns: the first visited (sorted keys) wins, any case", "xx.COM.QZ.PKG.essentials.Utility",
         "broad"},
        {"exact key without a match", "com.qz.pkg.Essentials.*", "essentials"},
        // Branch reset is PCRE2's: the ICU dialect refuses the key.
        {"key relying on the PCRE2 dialect", "com.qz.pkg.printdriver.x64", "driver"},
        {"invalid expression matches itself", "qz-tool[(", "invalid"},
        {"invalid expression matches nothing else", "qz-tool[(x", nullptr},
        {"unknown", "org.example.other", nullptr},
        {"empty", "", nullptr},
    };
    for (const KnownCase &c : cases) {
        const auto info = packages.knownPackageInfoForPackageID(QString::fromLatin1(c.identifier));
        // A null icon marks an identifier that must not be found, and such a case has no value to
        // compare.
        if (!c.icon) {
            EXPECT_FALSE(info.has_value()) << c.name;
            continue;
        }
        ASSERT_TRUE(info.has_value()) << c.name;
        EXPECT_EQ(info->value(QStringLiteral("Icon")).toString(), QString::fromLatin1(c.icon)) << c.name;
    }
    const auto driver = packages.knownPackageInfoForPackageID(QStringLiteral("com.qz.pkg.ScanDriver"));
    ASSERT_TRUE(driver);
    // The text from the table has been replaced by an expression object made from the key; the
    // plain text would not convert.
    EXPECT_TRUE(driver->value(QStringLiteral("MatchingExpression")).canConvert<QRegularExpression>());
    // A key that is no valid expression gets no MatchingExpression but keeps its entry, so it can
    // still be found by its exact name.
    EXPECT_FALSE(packages.knownPackageInfoForPackageID(QStringLiteral("qz-tool[("))
                     ->contains(QStringLiteral("MatchingExpression")));
}

// Every icon the shipped table names is an image the program has: a known package must not lose
// the icon that an unknown one gets (the generic one).
TEST(ListingRequestTest, EveryShippedKnownPackageIconIsAnImage) {
    const QVariantMap table = TVKKnownPackages::shared().knownPackages();
    // With an empty table the loop below would check nothing and pass.
    ASSERT_FALSE(table.isEmpty());
    for (auto entry = table.cbegin(); entry != table.cend(); ++entry) {
        const QString icon = entry.value().toMap().value(TVKKnownPackages::IconKey).toString();
        // An entry may do without an icon; only a name that is given has to lead to an image.
        if (icon.isEmpty())
            continue;
        EXPECT_FALSE(TVKImageNamed(icon).isNull())
            << entry.key().toStdString() << " names " << icon.toStdString();
    }
    // The generic image is checked by itself, as the loop covers only names that appear in the
    // table.
    EXPECT_FALSE(TVKImageNamed(QStringLiteral("generic_software")).isNull());
}

// Makes a listed component that differs from the others only in what merging looks at: identifier,
// version, type and URL. Solution type and the last argument are the same for each.
TVKSoftwareComponent component(const char *identifier, const char *version, TVKComponentType type,
                               const char *url) {
    auto made = TVKSoftwareComponent::softwareComponentWithPackageIdentifier(
        QString::fromLatin1(identifier), QString::fromLatin1(version), type,
        TVKSolutionType::EssentialRequired, QString());
    made->setDownloadURL(QUrl(QString::fromLatin1(url)));
    return *made;
}

struct MergeCase {
    const char *name;
    QList<TVKSoftwareComponent> listed;
    QStringList expected; // identifier@version, in order
};

// Two rules are at work. Of entries with one identifier the highest version stays, and of entries
// with one URL the bundle package stays, or the first one if neither is a bundle.
TEST(ListingRequestTest, DuplicatesLeaveTheNewestAndTheBundlePackage) {
    const auto P = TVKComponentType::InstallerPackage;
    const auto B = TVKComponentType::SingleBundlePackage;
    // Versions are compared number by number: 1.10 is above 1.2, and 2.1 equals 2.01. The winner
    // keeps its own place in the list: with a 1.2, b 1 and a 1.10 the first entry goes, which
    // leaves b before a.
    const MergeCase cases[] = {
        {"highest version, at its own position",
         {component("a", "1.10", P, "http://h/a1"), component("b", "1", P, "http://h/b"),
          component("a", "1.2", P, "http://h/a2")},
         {"a@1.10", "b@1"}},
        {"later newer version moves to its position",
         {component("a", "1.2", P, "http://h/a1"), component("b", "1", P, "http://h/b"),
          component("a", "1.10", P, "http://h/a2")},
         {"b@1", "a@1.10"}},
        {"equal versions keep the first",
         {component("a", "2.1", P, "http://h/x"), component("a", "2.01", P, "http://h/y")},
         {"a@2.1"}},
        {"bundle package wins the same URL",
         {component("p", "1", P, "http://h/same"), component("q", "1", B, "http://h/same")},
         {"q@1"}},
        {"bundle package kept against a later plain one",
         {component("q", "1", B, "http://h/same"), component("p", "1", P, "http://h/same")},
         {"q@1"}},
        {"two plain packages with one URL keep the first",
         {component("p", "1", P, "http://h/same"), component("r", "1", P, "http://h/same")},
         {"p@1"}},
    };
    for (const MergeCase &c : cases) {
        // Identifier and version are enough to tell which entry survived, since the cases about
        // one URL use different identifiers.
        QStringList merged;
        for (const TVKSoftwareComponent &m : TVKDorskComponentsLoadingOperation::mergeDuplicates(c.listed))
            merged.append(m.packageIdentifier() + QLatin1Char('@') + m.version());
        EXPECT_EQ(merged, c.expected) << c.name;
    }
}

TEST(ListingRequestTest, LiveModelsAreThoseMarkedTrue) {
    // The kind of value matters as well as the value: the number 1 counts as true, the text "true"
    // does not. Model names are compared exactly, so "qz live" is not found.
    const QVariantMap table{{QStringLiteral("QZ Live"), true},
                            {QStringLiteral("QZ One"), 1},
                            {QStringLiteral("QZ Off"), false},
                            {QStringLiteral("QZ Text"), QStringLiteral("true")}};
    EXPECT_TRUE(TVKLiveUIDevices::isLiveModel(QStringLiteral("QZ Live"), table));
    EXPECT_TRUE(TVKLiveUIDevices::isLiveModel(QStringLiteral("QZ One"), table));
    EXPECT_FALSE(TVKLiveUIDevices::isLiveModel(QStringLiteral("QZ Off"), table));
    EXPECT_FALSE(TVKLiveUIDevices::isLiveModel(QStringLiteral("QZ Text"), table));
    EXPECT_FALSE(TVKLiveUIDevices::isLiveModel(QStringLiteral("qz live"), table));
    EXPECT_FALSE(TVKLiveUIDevices::isLiveModel(QStringLiteral("QZ Live"), QVariantMap()));
}

} // namespace

TEST(ListingRequestTest, ContentLengthGivesASizeOnlyForOnePlausibleValue) {
    using Op = TVKDorskComponentsLoadingOperation;
    const struct {
        const char *value;
        // No value means that the size is not known, which differs from 0, the size of an empty
        // body.
        std::optional<qint64> size;
    } cases[] = {
        {"4096", 4096},
        {" 0 ", 0},
        {"10, 10", 10},
        {"10,10 ,10", 10},
        {"10, 11", std::nullopt},
        {"10,", std::nullopt},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"+5", std::nullopt},
        {"0x10", std::nullopt},
        {"12 34", std::nullopt},
        {"68719476736", Op::MaximumPackageSize},
        {"68719476737", std::nullopt},
        {"9223372036854775807", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Op::sizeFromContentLength(QString::fromLatin1(c.value)), c.size) << c.value;
}

TEST(ListingRequestTest, AnUnparsableBodyIsLoggedCutAndOnlyAsUTF8) {
    using Op = TVKDorskComponentsLoadingOperation;
    EXPECT_EQ(Op::loggableBody("{\"broken\""), QStringLiteral("{\"broken\""));
    // The bytes 0xFF and 0xFE never occur in UTF-8. The whole text is then withheld, including the
    // readable part in front of them.
    EXPECT_TRUE(Op::loggableBody(QByteArray("ok \xff\xfe bad")).isEmpty());
    // One-byte characters make the number of characters equal to the number of bytes, so the limit
    // in bytes can be compared with the size of the string.
    const QByteArray big(1 << 20, 'x');
    EXPECT_EQ(Op::loggableBody(big).size(), Op::MaximumLoggedBodyBytes);
    // A cut that would split a two-byte character ends before it.
    const QByteArray split = QByteArray(Op::MaximumLoggedBodyBytes - 1, 'a') + QByteArray("\xc3\xa4 tail");
    // The two-byte character starts on the last byte the limit allows and ends one byte beyond it.
    // The cut therefore moves back by one, leaving only the letters in front and no replacement
    // character.
    EXPECT_EQ(Op::loggableBody(split), QString(Op::MaximumLoggedBodyBytes - 1, QLatin1Char('a')));
}

// A component's icon is decoded once in the process: every later listing shares that image, and
// a caller that paints on its copy changes no one else's.
TEST(ListingRequestTest, AnIconIsDecodedOnceAndSharedUnchanged) {
    const QImage first = TVKImageNamed(QStringLiteral("generic_software"));
    ASSERT_FALSE(first.isNull());
    const QImage again = TVKImageNamed(QStringLiteral("generic_software"));
    // Equal cache keys mean that both images share the same pixel data, which a second decode
    // would not give even if the pixels were equal.
    EXPECT_EQ(again.cacheKey(), first.cacheKey()); // the same decoded image, not a second decode
    QImage painted = TVKImageNamed(QStringLiteral("generic_software"));
    // QImage copies share their data until one is written to. Filling this one makes it take its
    // own pixels first, so the shared image stays as it was.
    painted.fill(QColor(1, 2, 3, 4));
    EXPECT_NE(painted.cacheKey(), first.cacheKey());
    EXPECT_NE(painted, first);
    // Asks for the image again after the painting, to show that the stored one and not just the
    // earlier copy is unchanged.
    EXPECT_EQ(TVKImageNamed(QStringLiteral("generic_software")), first);
    // An unknown name gives a null image and not the generic one, so a caller can notice that the
    // icon is missing.
    EXPECT_TRUE(TVKImageNamed(QStringLiteral("no-such-image-anywhere")).isNull());
}
