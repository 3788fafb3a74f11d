// The component model's rules: the version comparison, which combinations make a component,
// the state from the installed version, copying, and merging lists by identifier.
#include "software/components/TVKSoftwareComponent.h"
#include "software/components/TVKVersionComparison.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace pravon;

namespace {

using Component = TVKSoftwareComponent;

// Dereferences the factory's result without checking it, so callers must pass an identifier and a
// version the factory accepts; an empty version, for one, gives no component. The kind and role
// are fixed, which is why the description checked in CopiesKeepEveryField reads type=1 and
// solution=1.
Component make(const QString &identifier, const QString &version) {
    return *Component::softwareComponentWithPackageIdentifier(identifier, version, TVKComponentType::InstallerPackage,
                                                              TVKSolutionType::EssentialRequired, QString());
}

// Pins the plain dotted comparison, which is separate from the Debian rule tested next. The two
// differ on purpose in places: here "1.a" equals "1.0", while the Debian table orders letters.
TEST(ComponentModelTest, VersionComparison) {
    struct Case {
        QString a;
        QString b;
        int result;
    };
    // Parts compare as numbers, so 2 sorts before 10 and "007" equals "7". A part counts by its
    // leading number: "a" gives 0, " 5b" gives 5 and "-2" stays negative. When all shared parts
    // are equal the longer version wins, as "1.0" does over "1". The long pair differs only in its
    // last digit and exceeds 64 bits, so converting the parts to a machine integer or a double
    // would lose the order. A null version sorts before "1" and equals another null.
    const Case cases[] = {
        {QStringLiteral("1.2"), QStringLiteral("1.10"), -1},
        {QStringLiteral("1.0"), QStringLiteral("1"), 1},
        {QStringLiteral("2"), QStringLiteral("2"), 0},
        {QString(), QString(), 0},
        {QString(), QStringLiteral("1"), -1},
        {QStringLiteral("1"), QString(), 1},
        {QStringLiteral("1.a"), QStringLiteral("1.0"), 0},
        {QStringLiteral("2.10"), QStringLiteral("2.1"), 1},
        {QStringLiteral("3.007"), QStringLiteral("3.7"), 0},
        {QStringLiteral("1.99999999999999999999999"), QStringLiteral("1.99999999999999999999998"), 1},
        {QStringLiteral("1.-2"), QStringLiteral("1.0"), -1},
        {QStringLiteral("1. 5b"), QStringLiteral("1.5"), 0},
        {QStringLiteral(""), QStringLiteral("0"), 0},
    };
    for (const Case &c : cases) {
        // Shows a null string as "(none)", so that a failing row with a null version can be told
        // from one with an empty string.
        SCOPED_TRACE((c.a.isNull() ? QStringLiteral("(none)") : c.a).toStdString() + " vs " +
                     (c.b.isNull() ? QStringLiteral("(none)") : c.b).toStdString());
        EXPECT_EQ(TVKVersionComparison::compareVersion(c.a, c.b), c.result);
        // Swapping the arguments must negate the result exactly. Since the values are compared
        // with EXPECT_EQ, the function has to return -1, 0 or 1 and not just a number of the right
        // sign.
        EXPECT_EQ(TVKVersionComparison::compareVersion(c.b, c.a), -c.result);
    }
}

// dpkg's rule, each case checked against dpkg itself as well.
TEST(ComponentModelTest, DebianVersionComparison) {
    struct Case {
        QString a;
        QString b;
        int result;
    };
    // "~" sorts before even the end of the string, so "1.0~~" < "1.0~" < "1.0", and letters sort
    // before other characters such as "+". A missing epoch or revision counts as 0. The last
    // hyphen starts the revision: "1.2-3-4" and "1.2-3-10" share the upstream version "1.2-3" and
    // differ by revision 4 against 10.
    const Case cases[] = {
        {"1.0", "1.0", 0},
        {"1.0~rc1", "1.0", -1},
        {"1.0~~", "1.0~", -1},
        {"1.0~", "1.0", -1},
        {"1.0", "1.0a", -1},
        {"1.0a", "1.0+", -1},
        {"1:0.1", "9.9", 1},
        {"0:1.0", "1.0", 0},
        {"1.0-1", "1.0-1ubuntu1", -1},
        {"1.0-2", "1.0-10", -1},
        {"1.0", "1.0-0", 0},
        {"2.10", "2.9", 1},
        {"1.007", "1.7", 0},
        {"1.2-3-4", "1.2-3-10", -1},
        {"1.99999999999999999999999", "1.99999999999999999999998", 1},
        {"a", "b", -1},
        {"1.0.", "1.0", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.a.toStdString() + " vs " + c.b.toStdString());
        EXPECT_EQ(TVKVersionComparison::compareDebianVersion(c.a, c.b), c.result);
        EXPECT_EQ(TVKVersionComparison::compareDebianVersion(c.b, c.a), -c.result);
        // Turns the expected result into dpkg's operator: -1 for "1.0~rc1" against "1.0" becomes
        // "lt", and dpkg exits with 0 when that relation holds.
        const char *relation = c.result < 0 ? "lt" : c.result > 0 ? "gt" : "eq";
        // QProcess::execute returns a negative value when the program cannot be started, so on a
        // machine without dpkg these checks fail rather than being skipped.
        EXPECT_EQ(QProcess::execute("dpkg", {"--compare-versions", c.a, relation, c.b}), 0) << "dpkg disagrees";
    }
    // Null versions stand outside the table because its loop would hand them to dpkg as empty
    // arguments; only our own function is asked here.
    EXPECT_EQ(TVKVersionComparison::compareDebianVersion(QString(), "1"), -1);
    EXPECT_EQ(TVKVersionComparison::compareDebianVersion(QString(), QString()), 0);
}

TEST(ComponentModelTest, OnlyValidCombinationsMakeComponents) {
    using T = TVKComponentType;
    using S = TVKSolutionType;
    struct Case {
        const char *name;
        QString identifier;
        QString version;
        T type;
        S solution;
        bool valid;
    };
    const QString id = QStringLiteral("qz-a");
    const QString v = QStringLiteral("1.0");
    // The first three rows are valid pairings, and the next four each spoil one value of the
    // first. The last three cover the special roles: an update needs neither identifier nor
    // version, but it must be install information, so the same role on an installer package is
    // refused even with both given.
    const Case cases[] = {
        {"installer package, required", id, v, T::InstallerPackage, S::EssentialRequired, true},
        {"other package, extra tier", id, v, T::OtherPackage, S::ExtraTier, true},
        {"install information, optional", id, v, T::InstallInformation, S::EssentialOptional, true},
        {"no identifier", QString(), v, T::InstallerPackage, S::EssentialRequired, false},
        {"empty version", id, QStringLiteral(""), T::InstallerPackage, S::EssentialRequired, false},
        {"unsupported kind", id, v, T::Unsupported, S::EssentialRequired, false},
        {"unsupported role", id, v, T::InstallerPackage, S::Unsupported, false},
        {"update without identifier", QString(), QString(), T::InstallInformation, S::Update, true},
        {"baseline with identifier", id, v, T::InstallInformation, S::Baseline, true},
        {"update of another kind", id, v, T::InstallerPackage, S::Update, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Looks only at whether a value came back; the rows expected to be invalid have no
        // component to dereference.
        EXPECT_EQ(Component::softwareComponentWithPackageIdentifier(c.identifier, c.version, c.type, c.solution, QString())
                      .has_value(),
                  c.valid);
    }
}

TEST(ComponentModelTest, StateFromInstalledVersion) {
    struct Case {
        QString listed;
        QString installed;
        TVKComponentState state;
    };
    // The listed version is what is on offer, and the component is outdated only when that is the
    // greater one: listed 2.10 over installed 2.1 is outdated, the reverse is up to date. A null
    // installed version means not installed.
    const Case cases[] = {
        {QStringLiteral("1.0"), QStringLiteral("1"), TVKComponentState::Outdated},
        {QStringLiteral("2.10"), QStringLiteral("2.1"), TVKComponentState::Outdated},
        {QStringLiteral("2.1"), QStringLiteral("2.10"), TVKComponentState::UpToDate},
        {QStringLiteral("3.0"), QStringLiteral("3.0"), TVKComponentState::UpToDate},
        {QStringLiteral("3.0"), QString(), TVKComponentState::NotInstalled},
        // Installed versions are Debian versions: an epoch outranks the rest, "~" sorts first.
        {QStringLiteral("2.0"), QStringLiteral("1:1.0-1"), TVKComponentState::UpToDate},
        {QStringLiteral("1.0"), QStringLiteral("1.0~rc1"), TVKComponentState::Outdated},
        {QStringLiteral("1.0-2"), QStringLiteral("1.0-10"), TVKComponentState::UpToDate},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.listed.toStdString() + " / " + c.installed.toStdString());
        Component component = make(QStringLiteral("qz-a"), c.listed);
        // Plants a stale value first, so the update has to overwrite it, and in the null row clear
        // it, for the checks below to pass.
        component.setInstalledVersion(QStringLiteral("9.9"));
        component.updateStateForInstalledVersion(c.installed);
        EXPECT_EQ(component.state(), c.state);
        EXPECT_EQ(component.installedVersion(), c.installed);
        // QString compares null and empty as equal, so the check above cannot tell them apart;
        // this one makes sure "not installed" stays null.
        EXPECT_EQ(component.installedVersion().isNull(), c.installed.isNull());
    }
    // An update entry has no listed version: nothing counts as installed.
    Component update = *Component::softwareComponentWithPackageIdentifier(
        QString(), QString(), TVKComponentType::InstallInformation, TVKSolutionType::Update, QString());
    update.updateStateForInstalledVersion(QStringLiteral("1.0"));
    EXPECT_EQ(update.state(), TVKComponentState::NotInstalled);
}

TEST(ComponentModelTest, CopiesKeepEveryField) {
    Component original = make(QStringLiteral("qz-essentials-pack"), QStringLiteral("4.1"));
    original.setSolutionTypeOrder(3);
    original.setModelName(QStringLiteral("QZ 7"));
    original.setTitle(QStringLiteral("T"));
    original.setComponentDescription(QStringLiteral("D"));
    // Sets two fields at once: the installed version 4.0 and, since 4.1 is listed, the state
    // Outdated. Both are looked for in the copy.
    original.updateStateForInstalledVersion(QStringLiteral("4.0"));
    original.setHelpURL(QUrl(QStringLiteral("https://h.example.test/")));
    original.setDownloadURL(QUrl(QStringLiteral("https://d.example.test/p.deb")));
    original.setSize(1234);
    Component copy = original;
    // Changed only after the copy is made; if the two objects shared their fields, the copy's
    // title would now read "changed".
    original.setTitle(QStringLiteral("changed"));
    EXPECT_EQ(copy.title(), QStringLiteral("T"));
    EXPECT_EQ(copy.solutionTypeOrder(), 3u);
    EXPECT_EQ(copy.modelName(), QStringLiteral("QZ 7"));
    EXPECT_EQ(copy.state(), TVKComponentState::Outdated);
    EXPECT_EQ(copy.installedVersion(), QStringLiteral("4.0"));
    EXPECT_EQ(copy.downloadURL(), QUrl(QStringLiteral("https://d.example.test/p.deb")));
    EXPECT_EQ(copy.size(), 1234u);
    EXPECT_TRUE(copy.isEssentialSoftware());
    // Searches for a part of the text, so the description may hold more before or after it, but
    // the order and format of these fields are fixed.
    EXPECT_TRUE(copy.description().contains(QStringLiteral("id=qz-essentials-pack; version=4.1; type=1; solution=1; "
                                                           "solutionOrder=3; model='QZ 7'; title='T'")));
}

TEST(ComponentModelTest, MergeKeepsNewerVersionsAndAppendsNewIdentifiers) {
    // Reduces a list to "identifier version" strings, so one comparison checks the order, the
    // chosen versions and the number of entries.
    const auto ids = [](const QList<Component> &list) {
        QStringList out;
        for (const Component &c : list)
            out << c.packageIdentifier() + QLatin1Char(' ') + c.version();
        return out;
    };
    const QList<Component> base{make(QStringLiteral("A"), QStringLiteral("1.0")), make(QStringLiteral("B"), QStringLiteral("2.0"))};
    // Holds A twice, once newer and once older than the base's 1.0, so the result must not depend
    // on the last entry seen.
    const QList<Component> other{make(QStringLiteral("A"), QStringLiteral("1.1")), make(QStringLiteral("C"), QStringLiteral("1.0")),
                                 make(QStringLiteral("A"), QStringLiteral("0.9"))};
    // A 1.1 replaces A 1.0 in its original position, B is untouched, C is appended, and the later
    // A 0.9 is dropped because 1.1 is already held.
    EXPECT_EQ(ids(Component::mergeComponents(base, other)),
              (QStringList{QStringLiteral("A 1.1"), QStringLiteral("B 2.0"), QStringLiteral("C 1.0")}));
    EXPECT_EQ(ids(Component::mergeComponents(base, {})), ids(base));
    // With an empty base the entries of the second list are still merged with one another: A 0.9
    // gives way to A 1.1 instead of being appended as a second A.
    EXPECT_EQ(ids(Component::mergeComponents({}, other)), (QStringList{QStringLiteral("A 1.1"), QStringLiteral("C 1.0")}));
    // Entries without an identifier never match one another.
    const Component update = *Component::softwareComponentWithPackageIdentifier(
        QString(), QString(), TVKComponentType::InstallInformation, TVKSolutionType::Update, QString());
    // Both entries stay, giving 2, whereas the two entries for A above collapse into one.
    EXPECT_EQ(Component::mergeComponents({update}, {update}).size(), 2);
}

} // namespace
