// The PPD text that comes from outside: the scanner-only PPD made from a device's model name,
// scanner UUID and module path (values from the network), and the PPD that another computer
// shares, reduced to what a local queue needs. Neither may carry a keyword line that names a
// program, however the values or the remote file are written.
#include "discovery/connection/TVKICDeviceInfo.h"
#include "printqueues/provider/TVKScannerPPDFetcher.h"
#include "printqueues/ppd/TVKPPDParser.h"
#include "printqueues/ppd/TVKRemotePPDFilter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/UserFolders.h"
#include "software/installed/TVKInstalledComponentsInfo.h"
#include "tests/support/SettablePrinter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

// The print server's own PPD reader, to see a reduced PPD as the server will.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/ppd.h>
#pragma GCC diagnostic pop

using namespace pravon;
using namespace pravon::test;

namespace {

// The main keywords of a PPD text's keyword lines, in order.
QStringList keywordsOf(const QString &ppd) {
    static const QRegularExpression keyword(QStringLiteral("^\\*([^\\s:/]+)"));
    QStringList keywords;
    for (const QString &line : ppd.split(QRegularExpression(QStringLiteral("\\r\\n|\\n|\\r")))) {
        const auto m = keyword.match(line);
        if (m.hasMatch())
            keywords.append(m.captured(1));
    }
    return keywords;
}

// Keywords under which a PPD names a program or a file to run or read.
const QStringList ProgramKeywords{"cupsFilter",        "cupsFilter2",  "cupsPreFilter",
                                  "cupsPortMonitor",   "FoomaticRIPCommandLine",
                                  "APAutoSetupTool",   "APPrinterUtilityPath", "QZUtilityPath",
                                  "Include",           "cupsCommands"};

QStringList programKeywordsIn(const QString &ppd) {
    QStringList found;
    for (const QString &keyword : keywordsOf(ppd))
        if (ProgramKeywords.contains(keyword, Qt::CaseInsensitive))
            found.append(keyword);
    return found;
}

const QStringList ScannerTemplateKeywords{
    "PPD-Adobe",    "FormatVersion", "LanguageEncoding", "LanguageVersion",     "FileVersion",  "PCFileName",
    "Manufacturer", "Product",       "ModelName",        "ShortNickName",       "NickName",     "APScannerOnly",
    "APScannerUUID", "APPersistentIDString", "APScannerModulePath", "APICADriver", "APPrinterIconPath",
    "cupsLanguages"};

// What libcups reads from a PPD text: every keyword (attribute) name and each filter line, or
// nothing when it cannot open it.
struct CupsReading {
    bool opened = false;
    QStringList keywords;
    QStringList filters;
};

CupsReading readWithCups(const QString &ppd) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("remote.ppd"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(ppd.toUtf8()) < 0)
        return {};
    file.close();
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    ppd_file_t *read = ppdOpenFile(QFile::encodeName(path).constData());
    CupsReading r;
    if (!read)
        return r;
    r.opened = true;
    for (int i = 0; i < read->num_attrs; ++i)
        r.keywords.append(QString::fromUtf8(read->attrs[i]->name));
    for (int i = 0; i < read->num_filters; ++i)
        r.filters.append(QString::fromUtf8(read->filters[i]));
    ppdClose(read);
#pragma GCC diagnostic pop
    return r;
}

} // namespace

TEST(ScannerPPD, HostileValuesStayInsideTheirQuotedLines) {
    const struct {
        const char *name;
        QString model;
        QString uuid;
        QString expectedModelLine;
    } cases[] = {
        {"plain", "QZ Model 500", "6B29FC40-CA47-1067-B31D-00DD010662DA", "*ModelName: \"QZ Model 500\""},
        {"quotes", "QZ \"500\"", "u", "*ModelName: \"QZ '500'\""},
        {"line feed and keyword", "M\"\n*cupsFilter: \"application/pdf 0 /tmp/evil\"", "u",
         "*ModelName: \"M' *cupsFilter: 'application/pdf 0 /tmp/evil'\""},
        {"carriage return", "M\r*cupsPreFilter: \"x 0 /bin/sh\"", "u\r\n*Include: \"/etc/shadow\"",
         "*ModelName: \"M *cupsPreFilter: 'x 0 /bin/sh'\""},
        {"unicode line separator", QString("M") + QChar(QChar::LineSeparator) + QString("*cupsFilter: \"a 0 /x\""), "u",
         "*ModelName: \"M *cupsFilter: 'a 0 /x'\""},
    };
    for (const auto &c : cases) {
        const QString ppd = TVKScannerPPDFetcher::PPDContent(c.model, c.uuid, "/usr/lib/qz/scan\"\n*cupsFilter: x",
                                                             "/icons/scanner.png");
        EXPECT_EQ(keywordsOf(ppd), ScannerTemplateKeywords) << c.name;
        EXPECT_TRUE(programKeywordsIn(ppd).isEmpty()) << c.name;
        EXPECT_TRUE(ppd.endsWith('\n')) << c.name;
        EXPECT_EQ(ppd.count('\n'), 18) << c.name;
        EXPECT_TRUE(ppd.split('\n').contains(c.expectedModelLine)) << c.name << "\n" << ppd.toStdString();
    }
    // Unquoted values are fixed; the scanner keywords read back as written.
    const QString ppd = TVKScannerPPDFetcher::PPDContent("M", "UUID-1", "/m", "/i.png");
    EXPECT_TRUE(ppd.contains("\n*APScannerOnly: True\n"));
    EXPECT_EQ(TVKPPDParser(ppd).scannerUUID(), QString("UUID-1"));
    EXPECT_EQ(TVKPPDParser(ppd).scannerModulePath(), QString("/m"));
}

// A scan-modules folder of the test's own, as the setting names it, for the life of the object.
struct ScanModulesFolder {
    QTemporaryDir folder;
    ScanModulesFolder() {
        UserDefaults::standard().setValue(TVKInstalledComponentsInfo::ScanModulesFolderKey, folder.path());
    }
    ~ScanModulesFolder() { UserDefaults::standard().removeObject(TVKInstalledComponentsInfo::ScanModulesFolderKey); }
    QString path() const { return folder.path(); }
    // Writes the module's icon of the model; its path.
    QString addIcon(const QString &module, const QString &model) const {
        const QString icon = TVKScannerPPDFetcher::moduleIconPath(path(), module, model);
        QImage image(2, 2, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        return QDir().mkpath(QFileInfo(icon).absolutePath()) && image.save(icon, "PNG") ? icon : QString();
    }
};

TEST(ScannerPPD, TheIconComesFromTheModuleTheScannerOrTheProgram) {
    ScanModulesFolder modules;
    ASSERT_TRUE(modules.folder.isValid());
    auto device = SettablePrinter::make();
    device->model = "QZ Model 500";
    device->scans = device->airPrint = true;
    device->model = "../../etc/QZ/Model 500";
    QImage icon(4, 4, QImage::Format_ARGB32);
    icon.fill(Qt::red);

    // From the scanner's own image: written directly into the temporary folder.
    const Result<QString> temporary = UserFolders::temporaryFolder();
    ASSERT_TRUE(temporary);
    TVKScannerPPDFetcher fromImage(device, "U", "qz", icon);
    const QString written = fromImage.iconPath();
    EXPECT_EQ(QFileInfo(written).absolutePath(), QFileInfo(temporary.value()).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(written).isFile());
    QFile::remove(written);

    // The module's icon of the model, in the module's folder under the scan-modules folder (not
    // under the working folder), wins.
    const QString moduleIcon = modules.addIcon("qz", device->model);
    ASSERT_FALSE(moduleIcon.isEmpty());
    EXPECT_EQ(QFileInfo(moduleIcon).absolutePath(), QDir(modules.path()).filePath("qz/resources/Device Icons"));
    EXPECT_EQ(TVKScannerPPDFetcher(device, "U", "qz", icon).iconPath(), moduleIcon);

    // A module name is no path.
    for (const char *module : {"", ".", "..", "../qz", "/qz", "qz/.."})
        EXPECT_TRUE(TVKScannerPPDFetcher::moduleIconPath(modules.path(), module, device->model).isEmpty()) << module;

    // Neither: the program's own generic scanner icon, which is there.
    const QString generic = TVKScannerPPDFetcher(device, "U", "other", QImage()).iconPath();
    EXPECT_EQ(generic, TVKScannerPPDFetcher::genericScannerIconPath());
    EXPECT_TRUE(QFileInfo(generic).isFile()) << generic.toStdString();
    EXPECT_FALSE(QImage(generic).isNull()) << generic.toStdString();
}

TEST(ScannerPPD, TheFetcherAnswersOnceWithThePPDOrNothing) {
    ScanModulesFolder modules;
    auto device = SettablePrinter::make();
    device->model = "QZ Model 500";
    device->scans = device->airPrint = true;
    const QString moduleIcon = modules.addIcon("qz", device->model);
    ASSERT_FALSE(moduleIcon.isEmpty());

    TVKScannerPPDFetcher fetcher(device, "UUID-7", "qz", QImage());
    std::optional<QList<QByteArray>> got;
    int calls = 0;
    fetcher.startFetchingWithCompletionBlock([&](const auto &ppds) { ++calls, got = ppds; });
    ASSERT_EQ(calls, 1);
    ASSERT_TRUE(got && got->size() == 1);
    EXPECT_TRUE(got->first().contains("*APPrinterIconPath: \"" + moduleIcon.toUtf8() + "\""));

    // A module without icons and a scanner without an image: a PPD all the same, with the
    // generic icon.
    TVKScannerPPDFetcher iconless(device, "UUID-8", "airscan", QImage());
    got.reset();
    iconless.startFetchingWithCompletionBlock([&](const auto &ppds) { got = ppds; });
    ASSERT_TRUE(got && got->size() == 1);
    EXPECT_TRUE(got->first().contains("*APPrinterIconPath: \"" + TVKScannerPPDFetcher::genericScannerIconPath().toUtf8() +
                                      "\""));

    // Without a UUID or module path there is no PPD.
    ScannerDevice nameless;
    nameless.module = "qz";
    ScannerDevice moduleless;
    moduleless.entry.name = "test:0";
    for (const std::shared_ptr<TVKICDeviceInfo> &info :
         {std::make_shared<TVKICDeviceInfo>(nameless), std::make_shared<TVKICDeviceInfo>(moduleless),
          std::shared_ptr<TVKICDeviceInfo>()}) {
        TVKScannerPPDFetcher incomplete(device, info);
        calls = 0;
        incomplete.startFetchingWithCompletionBlock([&](const auto &ppds) { ++calls, got = ppds; });
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(got.has_value());
    }
    // From a scanner the scanner library listed: its device name and module.
    ScannerDevice listed;
    listed.entry.name = "test:0";
    listed.module = "qz";
    TVKScannerPPDFetcher fromListing(device, std::make_shared<TVKICDeviceInfo>(listed));
    fromListing.startFetchingWithCompletionBlock([&](const auto &ppds) { got = ppds; });
    ASSERT_TRUE(got && got->size() == 1);
    EXPECT_TRUE(got->first().contains("*APScannerUUID: \"test:0\"\n"));
    EXPECT_TRUE(got->first().contains("*APPrinterIconPath: \"" + moduleIcon.toUtf8() + "\""));
}

TEST(RemotePPD, OnlyTheKeywordsALocalQueueNeedsAreKept) {
    const QString remote = QStringLiteral(
        "*PPD-Adobe: \"4.3\"\n"
        "*% a comment naming /usr/bin/evil\n"
        "*ModelName: \"Remote 1\"\n"
        "*NickName: \"Remote 1, driver\"\n"
        "*cupsFilter: \"application/vnd.cups-raster 0 /opt/qz/filter/rastertoqz\"\n"
        "*cupsFilter2: application/pdf application/vnd.cups-raster 0 /usr/lib/evil\n"
        "*cupsFilter: \"application/pdf 0\n/usr/lib/multi-line-evil\"\n"
        "*cupsPreFilter: \"image/png 0 /usr/lib/pre\"\n"
        "*cupsPortMonitor bcp/BCP: \"/usr/lib/port\"\n"
        "*FoomaticRIPCommandLine: \"gs -q -dBATCH &&\n"
        "rm -rf /tmp/x\"\n"
        "*End\n"
        "*APAutoSetupTool: \"/opt/qz/bin/autosetup\"\n"
        "*APPrinterIconPath: \"/opt/qz/icons/remote.png\"\n"
        "*APScannerUUID: \"remote-scanner\"\n"
        "*Include: \"/etc/cups/extra.ppd\"\n"
        "*OpenUI *cupsFilter/Sneaky: PickOne\n"
        "*DefaultcupsFilter: x\n"
        "*cupsFilter x/X: \"application/pdf 0 /usr/lib/option-evil\"\n"
        "*CloseUI: *cupsFilter\n"
        "*OpenUI *PageSize/Media Size: PickOne\n"
        "*OrderDependency: 10 AnySetup *PageSize\n"
        "*DefaultPageSize: A4\n"
        "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
        "*PageSize Letter/Letter: \"<</PageSize[612 792]\n"
        ">>setpagedevice\"\n"
        "*End\n"
        "*CloseUI: *PageSize\n"
        "*OpenUI *Duplex/Two-Sided: PickOne\n"
        "*DefaultDuplex: None\n"
        "*Duplex None/Off: \"\"\n"
        "*CloseUI: *Duplex\n"
        "*ImageableArea A4/A4: \"12 12 583 830\"\n");
    const QString kept = TVKRemotePPDFilter::keepQueueKeywords(remote);
    EXPECT_TRUE(programKeywordsIn(kept).isEmpty()) << kept.toStdString();
    for (const char *gone : {"/usr/lib", "/opt/qz", "rm -rf", "/etc/cups", "remote-scanner", "Sneaky", "evil"})
        EXPECT_FALSE(kept.contains(gone)) << gone << "\n" << kept.toStdString();
    EXPECT_EQ(keywordsOf(kept),
              (QStringList{"PPD-Adobe", "ModelName", "NickName", "OpenUI", "OrderDependency", "DefaultPageSize",
                           "PageSize", "PageSize", "End", "CloseUI", "OpenUI", "DefaultDuplex", "Duplex", "CloseUI",
                           "ImageableArea"}));
    EXPECT_TRUE(kept.contains("*PageSize Letter/Letter: \"<</PageSize[612 792]\n>>setpagedevice\"\n*End"));

    // A kept keyword whose quoted value does not close where it should cannot carry lines that
    // look like keyword lines into the result.
    const QString unclosed = TVKRemotePPDFilter::keepQueueKeywords(
        "*PPD-Adobe: \"4.3\"\n*PSVersion: \"(3010.000) 0\n*cupsFilter: \"application/pdf 0 /usr/lib/evil\"\n"
        "*NickName: \"closes\"\"\n*ModelName: \"M\"\n*ShortNickName: \"never closes\n");
    EXPECT_EQ(keywordsOf(unclosed), (QStringList{"PPD-Adobe", "ModelName"})) << unclosed.toStdString();

    // The queue's PPD: the kept keywords, pass-through filters and the remote queue.
    const QString local = *TVKPPDParser::removeCUPSFiltersAndAddjustPPDContent(remote, QString("remote-queue"));
    EXPECT_EQ(local.count("*cupsFilter:"), 3);
    EXPECT_FALSE(local.contains("evil"));
    EXPECT_TRUE(local.endsWith("*APRemoteQueueID: \"remote-queue\"\n"));
}

// A control character inside a keyword hides it from the filter but not from the print server's
// reader, which passes over some of them (0x1A) and ends a keyword at others: no such entry may
// reach the local queue, wherever the character stands.
TEST(RemotePPD, AControlCharacterHidesNoKeywordFromThePrintServer) {
    const QString head = QStringLiteral("*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*ModelName: \"Remote 1\"\n"
                                        "*NickName: \"Remote 1\"\n");
    const struct {
        const char *name;
        char16_t control;
        bool inContinuation;
    } cases[] = {
        {"SUB (0x1A) in a keyword", 0x1A, false}, {"NUL in a keyword", 0x00, false},
        {"SOH in a keyword", 0x01, false},         {"BS in a keyword", 0x08, false},
        {"VT in a keyword", 0x0B, false},          {"FF in a keyword", 0x0C, false},
        {"ESC in a keyword", 0x1B, false},         {"DEL in a keyword", 0x7F, false},
        {"SUB before a keyword line inside a kept value", 0x1A, true},
        {"NUL before a keyword line inside a kept value", 0x00, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString k = QStringLiteral("cu") + QChar(c.control) + QStringLiteral("psFilter2");
        const QString remote =
            c.inContinuation
                ? head + QStringLiteral("*ShortNickName: \"Remote\n") + QChar(c.control) +
                      QStringLiteral("*cupsFilter2: application/pdf application/pdf 0 /bin/true\nend\"\n")
                : head + QStringLiteral("*OpenUI *%1/X: PickOne\n*Default%1: X\n"
                                        "*%1 X/X: \"application/pdf application/pdf 0 /bin/true\"\n*CloseUI: *%1\n"
                                        "*%1: \"application/pdf application/pdf 0 /bin/true\"\n")
                             .arg(k);
        if (c.control == 0x1A && !c.inContinuation) {
            // The fixture does what it claims: unfiltered, the server reads a filter from it.
            const CupsReading unfiltered = readWithCups(remote);
            ASSERT_TRUE(unfiltered.opened);
            EXPECT_TRUE(unfiltered.keywords.contains(QStringLiteral("cupsFilter2"))) << unfiltered.keywords.join(' ').toStdString();
        }
        const QString kept = TVKRemotePPDFilter::keepQueueKeywords(remote);
        EXPECT_FALSE(kept.contains(QStringLiteral("/bin/true"))) << kept.toStdString();
        EXPECT_FALSE(std::any_of(kept.cbegin(), kept.cend(),
                                 [](QChar ch) { return (ch < u' ' && ch != u'\n' && ch != u'\t') || ch == u'\x7f'; }));
        const CupsReading server = readWithCups(kept);
        ASSERT_TRUE(server.opened) << kept.toStdString();
        EXPECT_TRUE(server.filters.isEmpty()) << server.filters.join(' ').toStdString();
        for (const QString &keyword : server.keywords)
            EXPECT_FALSE(ProgramKeywords.contains(keyword, Qt::CaseInsensitive)) << keyword.toStdString();
        // The rest of the file is kept.
        EXPECT_TRUE(server.keywords.contains(QStringLiteral("ModelName")));
        EXPECT_TRUE(server.keywords.contains(QStringLiteral("NickName")));
    }
    // A keyword spelt in other case is the same keyword to the server.
    const QString upper = TVKRemotePPDFilter::keepQueueKeywords(
        head + QStringLiteral("*OpenUI *CUPSFILTER2/X: PickOne\n*CUPSFILTER2: \"application/pdf application/pdf 0 /bin/true\"\n"
                              "*CloseUI: *CUPSFILTER2\n"));
    EXPECT_FALSE(upper.contains(QStringLiteral("/bin/true"))) << upper.toStdString();
}
