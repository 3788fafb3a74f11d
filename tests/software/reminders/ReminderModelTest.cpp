// The reminder values: the alarm of each time-out code, the locale patterns of links, the item's
// texts, icon and page read from a content bundle (with the component's values where the bundle
// has none), the record's search for the to-do it wrote, and the to-do's iCalendar text.
#include "platform/tasks/TaskCalendarText.h"
#include "software/components/TVKSoftwareComponent.h"
#include "software/reminders/TVKInstalledReminderInfo.h"
#include "software/reminders/TVKReminder.h"
#include "software/reminders/TVKReminderItem.h"
#include "tests/software/reminders/ReminderContentFixtures.h"

#include <QDir>
#include <QImage>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pravon;
using pravon::test::ReminderContentFixtures;

namespace {

// The identifier and version are the same as those ReminderItemTest::bundle writes, so the
// component and its bundle belong together. Without an icon argument the component gets a null
// image, which the icon case uses to reach the last fallback.
std::shared_ptr<const ITVKSoftwareComponent> component(const QString &title, const QString &description,
                                                       const QImage &icon = {}) {
    std::optional<TVKSoftwareComponent> made = TVKSoftwareComponent::softwareComponentWithPackageIdentifier(
        QStringLiteral("com.qz.reminder.photo"), QStringLiteral("2.1"), TVKComponentType::ReminderPackage,
        TVKSolutionType::ExtraTier, QString());
    made->setTitle(title);
    made->setComponentDescription(description);
    made->setIcon(icon);
    return std::make_shared<TVKSoftwareComponent>(*made);
}

TEST(ReminderTimeouts, EachCodeHasItsAlarm) {
    // A fixed creation date makes the distances exact. A code outside the table's known ones is
    // accepted and reported back unchanged by timeout(), yet it gives no alarm, just like 0 and 4.
    const QDateTime created = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    struct Case {
        const char *name;
        qint64 timeout;
        std::optional<qint64> seconds;
    };
    const Case cases[] = {
        {"no reminder", 0, std::nullopt},
        {"30 minutes", 1, 1800},
        {"one hour", 2, 3600},
        {"one day", 3, 86400},
        {"remove", 4, std::nullopt},
        {"unknown code", 5, std::nullopt},
        {"negative code", -1, std::nullopt},
    };
    for (const Case &c : cases) {
        const TVKReminder reminder(QStringLiteral("Photo"), QStringLiteral("Notes"), c.timeout, created);
        EXPECT_EQ(reminder.timeout(), c.timeout) << c.name;
        // Has to hold before the value is read: in the next step the alarm is dereferenced
        // whenever the table expects one.
        ASSERT_EQ(reminder.alarmDate().has_value(), c.seconds.has_value()) << c.name;
        if (c.seconds) {
            EXPECT_EQ(created.secsTo(*reminder.alarmDate()), *c.seconds) << c.name;
        }
    }
    // Made now unless told: the alarm counts from the moment of creation.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    // The creation moment is not known exactly but lies between the two clock readings, so the
    // alarm must lie between the same two readings moved on by 3600 s.
    const TVKReminder now(QStringLiteral("Photo"), QString(), TVKReminder::InOneHour);
    const QDateTime after = QDateTime::currentDateTimeUtc();
    ASSERT_TRUE(now.alarmDate());
    EXPECT_GE(*now.alarmDate(), before.addSecs(3600));
    EXPECT_LE(*now.alarmDate(), after.addSecs(3600));
}

// The letters inside the marks choose the code (cc the country, lc the language) and their case
// chooses its form: for the United States CC gives US, Cc gives Us, and both cc and cC give us. A
// pattern is replaced once, so a second ##cc## stays as it is. The C locale, which names no
// country or language, comes out as en and US.
TEST(ReminderLocalePatterns, CaseOfThePatternDecidesTheCaseOfTheCode) {
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    struct Case {
        const char *name;
        QString text;
        QLocale locale;
        QString expected;
    };
    const Case cases[] = {
        {"language then capital country", "https://qz.example/##lc##/apps?c=##CC##", us,
         "https://qz.example/en/apps?c=US"},
        {"capital and small letter capitalise", "https://qz.example/##Cc##/", us, "https://qz.example/Us/"},
        {"small first letter lowers", "https://qz.example/##cC##/##lc##", us, "https://qz.example/us/en"},
        {"capital language", "https://qz.example/##LC##", us, "https://qz.example/EN"},
        {"only the first occurrence", "##cc##-##cc##", us, "us-##cc##"},
        {"no pattern", "https://qz.example/apps", us, "https://qz.example/apps"},
        {"another locale", "##lc##_##CC##", QLocale(QLocale::German, QLocale::Austria), "de_AT"},
        {"the C locale has neither code", "##lc##_##CC##", QLocale::c(), "en_US"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TVKReminderItem::stringBySubstitutingCountryAndLangage(c.text, c.locale), c.expected)
            << c.name;
    // The pattern is passed in small letters and still finds ##Cc## in the text. The case comes
    // from the text found and not from the argument, so gb becomes Gb.
    EXPECT_EQ(TVKReminderItem::replaceSixCharPattern(QStringLiteral("##cc##"), QStringLiteral("gb"),
                                                     QStringLiteral("x##Cc##y")),
              QStringLiteral("xGby"));
}

// The temporary folder belongs to the fixture object, so each case starts with an empty one.
// Bundles made within one case need different names, or files of the earlier one would remain in
// the later.
class ReminderItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The items are given no locale, so the translated tables and link patterns follow the
        // process's default. It is pinned to en_US here, or the expected texts would depend on the
        // machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
    QString bundle(const QString &name, const QJsonObject &info,
                   const QMap<QString, QByteArray> &files = {}) {
        // makeBundle is checked with EXPECT because this function returns a value; the path is
        // handed back even if writing failed.
        const QString path = dir.filePath(name);
        EXPECT_TRUE(ReminderContentFixtures::makeBundle(path, QStringLiteral("com.qz.reminder.photo"),
                                                        QStringLiteral("2.1"), info, files));
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(ReminderItemTest, TextsComeFromTheBundleAndItsStringsTable) {
    // An Info.json value serves as a key into the strings tables: "app.name" is looked up, while a
    // value with no entry is used as the text itself. ReminderNotes is missing from Info.json and
    // is found in the table under its own name. The second table's raw string needs the j
    // delimiter because its text contains )", which would end a plain one.
    const QString path = bundle(
        QStringLiteral("Content.bundle"),
        QJsonObject{{"AppName", "app.name"},
                    {"AppDescription", "A description without translation"},
                    {"AppHomePage", "https://apps.qz.example/##lc##/photo?country=##CC##"},
                    {"AppStoreSearchPattern", "photo ##Cc##"}},
        {{"resources/Localizable.json",
          R"({"app.name": "QZ Photo", "ReminderNotes": "Notes only the table has", "AppLinkDescription": 7})"},
         {"resources/translations/Localizable_en_US.json", R"j({"app.name": "QZ Photo (US)"})j"}});
    const TVKReminderItem item(
        component(QStringLiteral("Listed title"), QStringLiteral("Listed description")), path);
    ASSERT_NE(item.resourcesBundle(), nullptr);
    EXPECT_EQ(item.applicationName(), QStringLiteral("QZ Photo (US)")); // the locale's table goes first
    EXPECT_EQ(item.applicationDescription(), QStringLiteral("A description without translation"));
    // The bundle gives no separate reminder title, so the application's name, already translated,
    // stands in for it.
    EXPECT_EQ(item.reminderTitle(), QStringLiteral("QZ Photo (US)"));
    EXPECT_EQ(item.reminderNotes(), QStringLiteral("Notes only the table has"));
    EXPECT_EQ(item.applicationHomePageLink(), QStringLiteral("https://apps.qz.example/en/photo?country=US"));
    EXPECT_EQ(item.storeLinkSearchPattern(), QStringLiteral("photo Us"));
    // A value that is no text is no text.
    EXPECT_EQ(item.applicationLinkDescription(), std::nullopt);
    EXPECT_EQ(item.resourcesPath(), path);
}

TEST_F(ReminderItemTest, ComponentValuesStandInForAbsentTexts) {
    struct Case {
        const char *name;
        bool withBundle;
        QString title;
        QString description;
        QString expectedName;
        QString expectedDescription;
    };
    const Case cases[] = {
        {"bundle without texts", true, "Listed title", "Listed description", "Listed title",
         "Listed description"},
        {"no bundle", false, "Listed title", "Listed description", "Listed title", "Listed description"},
        {"no title either", true, QString(), QString(), "", ""},
    };
    // With neither bundle texts nor notes of its own, the reminder takes its title and notes from
    // the component, the same values as the name and description.
    for (const Case &c : cases) {
        // An empty path stands for a component without a bundle; resourcesBundle() must then be
        // null, as checked at the end of the loop.
        const QString path =
            c.withBundle ? bundle(QStringLiteral("Plain-%1.bundle").arg(c.name), {}) : QString();
        const TVKReminderItem item(component(c.title, c.description), path);
        EXPECT_EQ(item.applicationName(), c.expectedName) << c.name;
        // Needed beside the comparison above, because Qt treats a null string and an empty one as
        // equal. Without any title the name must be empty but not null.
        EXPECT_FALSE(item.applicationName().isNull()) << c.name;
        EXPECT_EQ(item.applicationDescription(), c.expectedDescription) << c.name;
        EXPECT_EQ(item.reminderTitle(), c.expectedName) << c.name;
        EXPECT_EQ(item.reminderNotes(), c.expectedDescription) << c.name;
        EXPECT_EQ(item.applicationHomePageLink(), QString()) << c.name;
        EXPECT_EQ(item.applicationLinkDescription(), std::nullopt) << c.name;
        EXPECT_EQ(item.resourcesBundle() != nullptr, c.withBundle) << c.name;
    }
}

// The three sources can be told apart by size and colour: the bundle's icon is 16 pixels wide and
// green, the component's 8 pixels wide and red, and the generic one is neither.
TEST_F(ReminderItemTest, IconFromTheBundleElseTheComponentElseTheGenericImage) {
    const QString withIcon =
        bundle(QStringLiteral("Icon.bundle"), QJsonObject{{"AppIcon", "images/icon.png"}},
               {{"resources/images/icon.png", ReminderContentFixtures::pngImage(16, 0xff00ff00)}});
    const QString missingIcon =
        bundle(QStringLiteral("NoIcon.bundle"), QJsonObject{{"AppIcon", "images/none.png"}});
    QImage listed(8, 8, QImage::Format_ARGB32);
    listed.fill(0xffff0000);

    const QImage fromBundle = TVKReminderItem(component("Photo", "", listed), withIcon).applicationIcon();
    EXPECT_EQ(fromBundle.size(), QSize(16, 16));
    EXPECT_EQ(fromBundle.pixel(0, 0), 0xff00ff00u);
    // The bundle names an image file that does not exist. That must lead on to the component's
    // icon and not to an empty image.
    const QImage fromComponent =
        TVKReminderItem(component("Photo", "", listed), missingIcon).applicationIcon();
    EXPECT_EQ(fromComponent.pixel(0, 0), 0xffff0000u);
    // Neither source has an image now. The generic picture's content is not fixed by this test, so
    // it is just required to exist and to differ in size from the component's.
    const QImage generic = TVKReminderItem(component("Photo", ""), missingIcon).applicationIcon();
    EXPECT_FALSE(generic.isNull()) << "the image generic_software is among the resources";
    EXPECT_NE(generic.size(), QSize(8, 8));
}

TEST_F(ReminderItemTest, PresentationPageIsFoundInsideTheBundleOnly) {
    const QByteArray page = "<html><body>QZ Photo</body></html>";
    QTemporaryDir outside;
    // The page outside the bundles really exists, so an empty result for the two names leading to
    // it means that the name was refused, not that the file was missing.
    ReminderContentFixtures::writeFile(dir.filePath("outside.html"), page);
    struct Case {
        const char *name;
        QJsonObject info;
        QMap<QString, QByteArray> files;
        QString expected; // relative to the bundle's resources; empty: no page
    };
    // From Page4.bundle/resources the name ../../outside.html leads to the test folder, where the
    // page lies. A named page that is missing gives no page at all: the index.html present in that
    // bundle is not used instead.
    const Case cases[] = {
        {"default page", {}, {{"resources/index.html", page}}, "index.html"},
        {"no page at all", {}, {}, ""},
        {"named page",
         {{"PresentationPage", "pages/photo.html"}},
         {{"resources/pages/photo.html", page}},
         "pages/photo.html"},
        {"named page missing",
         {{"PresentationPage", "pages/none.html"}},
         {{"resources/index.html", page}},
         ""},
        {"a name leading out of the bundle", {{"PresentationPage", "../../outside.html"}}, {}, ""},
        {"an absolute name", {{"PresentationPage", dir.filePath("outside.html")}}, {}, ""},
    };
    int n = 0;
    for (const Case &c : cases) {
        // The running number gives each case a folder of its own. In a shared one, the index.html
        // of the first case would turn up in the second, which expects no page.
        const QString path = bundle(QStringLiteral("Page%1.bundle").arg(n++), c.info, c.files);
        const TVKReminderItem item(component("Photo", ""), path);
        const QString expected =
            c.expected.isEmpty() ? QString() : QDir(path).filePath(QStringLiteral("resources/") + c.expected);
        EXPECT_EQ(item.presentationPath(), expected) << c.name;
    }
    EXPECT_EQ(TVKReminderItem(component("Photo", ""), QString()).presentationPath(), QString());
}

TEST(InstalledReminderInfo, FindsItsToDoByTextsAndAlarm) {
    const QDateTime alarm = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    TaskItem written{QStringLiteral("uid-1"),
                     QStringLiteral("list"),
                     QStringLiteral("Photo"),
                     QStringLiteral("Look at it"),
                     {alarm},
                     true};
    // The record is made from the to-do as it was written plus the time-out code. Its key is built
    // from the title and notes alone, so the alarm and the UID do not enter into it.
    const TVKInstalledReminderInfo record(written, TVKReminder::InOneHour);
    EXPECT_EQ(TVKInstalledReminderInfo::keyForReminder(record),
              QStringLiteral("title=Photo; notes=Look at it"));
    EXPECT_EQ(record.alarmDate(), alarm);

    struct Case {
        const char *name;
        std::function<void(TaskItem &)> change;
        bool found;
    };
    // The texts must match exactly, down to a trailing space or the case of a letter. The alarm
    // may be off by less than 5 s either way: 4.9 s is found, 5 s is not. There must be exactly
    // one alarm, so even the right date listed twice is refused. A relative alarm shows up as an
    // invalid date and does not match.
    const Case cases[] = {
        {"unchanged", [](TaskItem &) {}, true},
        {"alarm moved 4.9 s", [&](TaskItem &t) { t.alarmDates = {alarm.addMSecs(4900)}; }, true},
        {"alarm moved 4.9 s earlier", [&](TaskItem &t) { t.alarmDates = {alarm.addMSecs(-4900)}; }, true},
        {"alarm moved 5 s", [&](TaskItem &t) { t.alarmDates = {alarm.addSecs(5)}; }, false},
        {"another title", [](TaskItem &t) { t.title = QStringLiteral("Photo "); }, false},
        {"other notes", [](TaskItem &t) { t.notes = QStringLiteral("look at it"); }, false},
        {"two alarms",
         [&](TaskItem &t) {
             t.alarmDates = {alarm, alarm};
         },
         false},
        {"no alarm", [](TaskItem &t) { t.alarmDates.clear(); }, false},
        {"a relative alarm", [](TaskItem &t) { t.alarmDates = {QDateTime()}; }, false},
    };
    for (const Case &c : cases) {
        TaskItem candidate = written;
        c.change(candidate);
        // A second to-do with another title stands first in the list, so the search has to pass
        // over it. When the changed candidate does not match either, the result must be empty and
        // not the nearest one.
        TaskItem other = written;
        other.identifier = QStringLiteral("someone else's");
        other.title = QStringLiteral("Other");
        const std::optional<TaskItem> found = record.findCorrespondentReminderInArray({other, candidate});
        EXPECT_EQ(found.has_value(), c.found) << c.name;
        // The UID is checked as well, since a result alone could be the wrong to-do.
        if (found) {
            EXPECT_EQ(found->identifier, QStringLiteral("uid-1")) << c.name;
        }
    }
    EXPECT_EQ(record.findCorrespondentReminderInArray({}), std::nullopt);
}

TEST(TaskCalendarText, TextsAreEscapedAndLinesFolded) {
    struct Case {
        const char *name;
        QString text;
        QByteArray escaped;
    };
    // A CR LF pair is one line break, and a lone CR or LF is one too, each written as a backslash
    // and n. The bell character is dropped while the tab stays. The backslash is itself escaped,
    // so c\d becomes c\\d.
    const Case cases[] = {
        {"plain", "QZ Photo", "QZ Photo"},
        {"separators", "a;b,c\\d", "a\\;b\\,c\\\\d"},
        {"line breaks", "one\r\ntwo\nthree\rfour", "one\\ntwo\\nthree\\nfour"},
        {"control characters dropped", QString("bell\x07tab\t"), "belltab\t"},
        {"non-ASCII", QString::fromUtf8("Überblick"), "Überblick"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TaskCalendarText::escapeText(c.text), c.escaped) << c.name;

    // Folded lines: none longer than 75 octets, no UTF-8 sequence cut, the same content unfolded.
    const QByteArray line = "SUMMARY:" + QString::fromUtf8("é").repeated(100).toUtf8();
    const QByteArray folded = TaskCalendarText::foldLine(line);
    for (const QByteArray &part : folded.split('\n')) {
        EXPECT_LE(part.size(), 76) << "with its CR";
        // Trimming removes the CR and the space that starts a continuation line. Half a sequence
        // would decode to the replacement character and encode to other bytes, so the comparison
        // would fail.
        EXPECT_TRUE(QString::fromUtf8(part.trimmed()).toUtf8() == part.trimmed());
    }
    // Unfolding takes out each CR LF together with the one space after it, which must restore the
    // line exactly.
    EXPECT_EQ(QByteArray(folded).replace("\r\n ", ""), line);

    const QDateTime alarm = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    // The item says madeByUs is false, yet the mark is expected below: the text carries it
    // whatever the flag. The second date is an hour before the alarm, so a trigger taken from the
    // wrong one would read 07:00 and not 08:00.
    const QByteArray vtodo = TaskCalendarText::vtodo(
        TaskItem{"uid-1", "list", "Photo", "Look, at it", {alarm}, false}, alarm.addSecs(-3600));
    EXPECT_TRUE(vtodo.startsWith("BEGIN:VTODO\r\n"));
    // The CR LF on both sides makes sure that the property is a whole line, with nothing before or
    // after it.
    EXPECT_TRUE(vtodo.contains("\r\nSUMMARY:Photo\r\n"));
    EXPECT_TRUE(vtodo.contains("\r\nDESCRIPTION:Look\\, at it\r\n"));
    EXPECT_TRUE(vtodo.contains("\r\nX-PRAVON-REMINDER:TRUE\r\n"));
    EXPECT_TRUE(vtodo.contains("\r\nTRIGGER;VALUE=DATE-TIME:20270115T080000Z\r\n"));
    EXPECT_TRUE(vtodo.endsWith("END:VALARM\r\nEND:VTODO\r\n"));
}

} // namespace
