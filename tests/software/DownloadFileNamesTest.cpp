// Names of downloaded files: what a server suggests is made safe before it names a file, and a
// taken name gives way to a numbered one without ever replacing a file.
#include "software/downloads/TVKDownloadFileNames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pravon {
namespace {

using namespace TVKDownloadFileNames;

struct SanitizeCase {
    const char *name;
    QString suggested;
    QString expected;
};

TEST(DownloadFileNames, HostileSuggestionsBecomeNamesInsideTheFolder) {
    const QString longBase(300, QLatin1Char('a'));
    const SanitizeCase cases[] = {
        {"plain", QStringLiteral("driver-1.2.deb"), QStringLiteral("driver-1.2.deb")},
        {"parent folders", QStringLiteral("../../etc/passwd"), QStringLiteral("passwd")},
        {"absolute path", QStringLiteral("/usr/bin/evil"), QStringLiteral("evil")},
        {"backslash path", QStringLiteral("..\\..\\boot.ini"), QStringLiteral("boot.ini")},
        {"dot-dot alone", QStringLiteral(".."), FallbackName},
        {"hidden file", QStringLiteral(".bashrc"), QStringLiteral("bashrc")},
        {"leading dots and spaces", QStringLiteral(" . .profile"), QStringLiteral("profile")},
        {"control characters", QStringLiteral("a\nb\rc\td\x1b[31m.deb"), QStringLiteral("abcd[31m.deb")},
        {"NUL inside", QString::fromUtf16(u"set\0up.deb", 10), QStringLiteral("setup.deb")},
        {"bidirectional override", QString::fromUtf16(u"invoice\u202Efdp.deb"), QStringLiteral("invoicefdp.deb")},
        {"empty", QString(), FallbackName},
        {"only a slash", QStringLiteral("/"), FallbackName},
        {"trailing spaces", QStringLiteral("setup.deb  "), QStringLiteral("setup.deb")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sanitizedFileName(c.suggested), c.expected) << c.name;

    const QString shortened = sanitizedFileName(longBase + QStringLiteral(".deb"));
    EXPECT_LE(shortened.toUtf8().size(), MaximumNameBytes);
    EXPECT_TRUE(shortened.endsWith(QStringLiteral(".deb"))) << "the extension survives shortening";
    // Characters of several bytes are never cut in half.
    const QString wide = sanitizedFileName(QString(150, QChar(0x00e9)));
    EXPECT_LE(wide.toUtf8().size(), MaximumNameBytes);
    EXPECT_EQ(QString::fromUtf8(wide.toUtf8()), wide);
}

TEST(DownloadFileNames, TheServersSuggestionComesFromContentDispositionThenTheURL) {
    struct Case {
        const char *name;
        QByteArray disposition; // empty: none
        QString url;
        QString expected;
    };
    const Case cases[] = {
        {"URL segment", {}, QStringLiteral("http://h/pub/driver.deb"), QStringLiteral("driver.deb")},
        {"URL segment percent-encoded", {}, QStringLiteral("http://h/pub/my%20driver.deb"), QStringLiteral("my driver.deb")},
        {"encoded slash in URL", {}, QStringLiteral("http://h/pub/..%2F..%2Fetc%2Fpasswd"), QStringLiteral("passwd")},
        {"no path", {}, QStringLiteral("http://h/"), FallbackName},
        {"quoted filename", "attachment; filename=\"pkg 2.deb\"", QStringLiteral("http://h/x"), QStringLiteral("pkg 2.deb")},
        {"token filename", "attachment; filename=pkg.deb", QStringLiteral("http://h/x"), QStringLiteral("pkg.deb")},
        {"semicolon inside quotes", "attachment; filename=\"a;b.deb\"", QStringLiteral("http://h/x"), QStringLiteral("a;b.deb")},
        {"extended value first", "attachment; filename=\"plain.deb\"; filename*=UTF-8''%C3%A9t%C3%A9.deb",
         QStringLiteral("http://h/x"), QStringLiteral("\u00e9t\u00e9.deb")},
        {"hostile disposition", "attachment; filename=\"../../.ssh/authorized_keys\"", QStringLiteral("http://h/x"),
         QStringLiteral("authorized_keys")},
        {"hostile extended value", "attachment; filename*=UTF-8''..%2F..%2F.bashrc", QStringLiteral("http://h/x"),
         QStringLiteral("bashrc")},
        {"disposition without name", "inline", QStringLiteral("http://h/pub/a.deb"), QStringLiteral("a.deb")},
    };
    for (const auto &c : cases) {
        QList<QPair<QByteArray, QByteArray>> headers;
        if (!c.disposition.isEmpty())
            headers.append({"Content-Disposition", c.disposition});
        EXPECT_EQ(suggestedFileName(headers, QUrl(c.url)), c.expected) << c.name;
    }
}

TEST(DownloadFileNames, ATakenNameGivesWayToTheNextFreeNumber) {
    struct Case {
        const char *name;
        QString file;
        QStringList taken;
        NumberStyle style;
        QString expected;
    };
    const Case cases[] = {
        {"free", QStringLiteral("setup.zip"), {}, NumberStyle::Spaced, QStringLiteral("setup.zip")},
        {"taken once", QStringLiteral("setup.zip"), {QStringLiteral("setup.zip")}, NumberStyle::Spaced,
         QStringLiteral("setup (2).zip")},
        {"taken twice", QStringLiteral("setup.zip"), {QStringLiteral("setup.zip"), QStringLiteral("setup (2).zip")},
         NumberStyle::Spaced, QStringLiteral("setup (3).zip")},
        {"gap is used", QStringLiteral("setup.zip"), {QStringLiteral("setup.zip"), QStringLiteral("setup (3).zip")},
         NumberStyle::Spaced, QStringLiteral("setup (2).zip")},
        {"two extensions", QStringLiteral("data.tar.gz"), {QStringLiteral("data.tar.gz")}, NumberStyle::Spaced,
         QStringLiteral("data.tar (2).gz")},
        {"no extension", QStringLiteral("README"), {QStringLiteral("README")}, NumberStyle::Spaced,
         QStringLiteral("README (2)")},
        {"adjacent style", QStringLiteral("setup.zip"), {QStringLiteral("setup.zip"), QStringLiteral("setup(2).zip")},
         NumberStyle::Adjacent, QStringLiteral("setup(3).zip")},
        {"a folder takes the name", QStringLiteral("pkg.deb"), {QStringLiteral("pkg.deb/")}, NumberStyle::Spaced,
         QStringLiteral("pkg (2).deb")},
        {"placeholders in the name stay as they are",
         QStringLiteral("x%1y.deb"),
         {QStringLiteral("x%1y.deb")},
         NumberStyle::Spaced,
         QStringLiteral("x%1y (2).deb")},
        {"both placeholders, adjacent style",
         QStringLiteral("%2a%1.deb"),
         {QStringLiteral("%2a%1.deb")},
         NumberStyle::Adjacent,
         QStringLiteral("%2a%1(2).deb")},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        for (const QString &t : c.taken) {
            if (t.endsWith(QLatin1Char('/'))) {
                ASSERT_TRUE(QDir(dir.path()).mkdir(t.chopped(1)));
            } else {
                QFile f(dir.filePath(t));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("old");
            }
        }
        EXPECT_EQ(nextFreePath(dir.path(), c.file, c.style), dir.filePath(c.expected)) << c.name;
        const Result<QString> created = createUniqueFile(dir.path(), c.file, c.style);
        ASSERT_TRUE(created.ok()) << c.name;
        EXPECT_EQ(created.value(), dir.filePath(c.expected)) << c.name;
        EXPECT_EQ(QFileInfo(created.value()).size(), 0) << c.name;
        for (const QString &t : c.taken) {
            if (!t.endsWith(QLatin1Char('/'))) {
                QFile f(dir.filePath(t));
                ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                EXPECT_EQ(f.readAll(), "old") << c.name << ": a taken file is never replaced";
            }
        }
    }
}

TEST(DownloadFileNames, ALinkInThePlaceOfTheNameIsNeitherFollowedNorReplaced) {
    QTemporaryDir dir, elsewhere;
    ASSERT_TRUE(dir.isValid() && elsewhere.isValid());
    const QString target = elsewhere.filePath(QStringLiteral("victim"));
    ASSERT_TRUE(QFile::link(target, dir.filePath(QStringLiteral("pkg.deb")))); // dangling on purpose
    const Result<QString> created = createUniqueFile(dir.path(), QStringLiteral("pkg.deb"), NumberStyle::Spaced);
    ASSERT_TRUE(created.ok());
    EXPECT_EQ(created.value(), dir.filePath(QStringLiteral("pkg (2).deb")));
    EXPECT_FALSE(QFileInfo::exists(target)) << "the link was followed";
}

} // namespace
} // namespace pravon
