// The PPD reader: its readings over small PPD texts and the fixture PPDs (read with a queue's
// list), what an unreadable PPD answers, and the two rewrites (scanner keywords, shared queue) with values that
// try to break out of their quoted value.
#include "platform/print/SimulatedPrintSystemBackend.h"
#include "printqueues/ppd/TVKPPDParser.h"
#include "printqueues/queue/TVKPrinterQueue.h"
#include "tests/support/TestPaths.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;

namespace {

// A new backend with no queue added, so tests reach a PPD through the URL they put in the printer.
// Each call makes its own, so a failure set on one does not carry over to another.
std::shared_ptr<SimulatedPrintSystemBackend> files() {
    return std::make_shared<SimulatedPrintSystemBackend>();
}

// Compares only the start of each line, in exact case. A keyword that ends up inside another
// line's quoted value is therefore not counted, which the tests with hostile values rely on. The
// prefix "*cupsFilter:" with its colon leaves out "*cupsFilter2:" lines.
int countLines(const QString &text, const QString &prefix) {
    int n = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        if (line.startsWith(prefix))
            ++n;
    return n;
}

} // namespace

// Each row gives one PPD text and all four readings expected of it, so a row also shows that its
// keyword leaves the other readings alone. A text without any hint of a driver reads as generic,
// even when it is empty; no text at all is a different case, tested further down.
TEST(PPDParser, ReadingsFollowTheKeywordLines) {
    struct Row {
        const char *name;
        QString ppd;
        bool fax;
        bool scan;
        TVKDriverOrigin origin;
        std::optional<QString> model;
    };
    // The rows join this directly to "filter/rastertoqz", so the path is well formed only if the
    // constant ends with a slash.
    const QString qz = TVKPPDParser::DefaultQZDriverFolder;
    // Many rows are near misses of one another. "True" followed by a blank is no fax, while blanks
    // after a quoted model name do no harm. Only the first cupsFilter line decides on AirPrint:
    // application/pdf first and image/urf second stays generic. The maker's folder is looked for
    // in the whole text and beats APAirPrint.
    const Row rows[] = {
        {"fax True", "*cupsFax: True\n", true, false, TVKDriverOriginGeneric, std::nullopt},
        {"fax True with a blank after it", "*cupsFax: True \n", false, false, TVKDriverOriginGeneric, std::nullopt},
        {"fax in lower case", "*cupsFax: true\n", false, false, TVKDriverOriginGeneric, std::nullopt},
        {"fax on a CRLF line", "*cupsFax: True\r\n*ModelName: \"M\"\r\n", true, false, TVKDriverOriginGeneric,
         QString("M")},
        {"an empty value does not take the next line", "*cupsFax:\nTrue\n", false, false, TVKDriverOriginGeneric,
         std::nullopt},
        {"blanks and tabs around the colon", "*APICADriver \t:\tTrue\n", false, true, TVKDriverOriginGeneric,
         std::nullopt},
        {"the first cupsFilter names image/urf", "*cupsFilter: \"image/urf 0 -\"\n", false, false,
         TVKDriverOriginAirPrint, std::nullopt},
        {"image/urf in another case", "*cupsFilter: \"IMAGE/URF 0 -\"\n", false, false, TVKDriverOriginAirPrint,
         std::nullopt},
        {"image/urf only in a cupsFilter2 line", "*cupsFilter2: \"image/urf image/urf 0 -\"\n", false, false,
         TVKDriverOriginGeneric, std::nullopt},
        {"image/urf only in the second cupsFilter line",
         "*cupsFilter: \"application/pdf 0 -\"\n*cupsFilter: \"image/urf 0 -\"\n", false, false,
         TVKDriverOriginGeneric, std::nullopt},
        {"APAirPrint True", "*APAirPrint: True\n", false, false, TVKDriverOriginAirPrint, std::nullopt},
        {"the maker's driver wins over APAirPrint",
         "*APAirPrint: True\n*cupsFilter: \"application/vnd.cups-raster 0 " + qz + "filter/rastertoqz\"\n", false,
         false, TVKDriverOriginQZ, std::nullopt},
        {"the driver folder anywhere, a comment too", "*% tools in " + qz + "\n", false, false, TVKDriverOriginQZ,
         std::nullopt},
        {"a quoted model name", "*ModelName: \"QZ Model 400\"  \n", false, false, TVKDriverOriginGeneric,
         QString("QZ Model 400")},
        {"an unquoted model name is not read", "*ModelName: QZ\n", false, false, TVKDriverOriginGeneric,
         std::nullopt},
        {"a keyword inside a line is not read", "x *cupsFax: True\n", false, false, TVKDriverOriginGeneric,
         std::nullopt},
        {"empty text", "", false, false, TVKDriverOriginGeneric, std::nullopt},
    };
    for (const Row &row : rows) {
        // All rows share the same expectations below, so the name is what tells which row failed.
        SCOPED_TRACE(row.name);
        const TVKPPDParser parser(row.ppd);
        EXPECT_EQ(parser.isFax(), row.fax);
        EXPECT_EQ(parser.isScanCapable(), row.scan);
        EXPECT_EQ(parser.driverOrigin(), row.origin);
        // Compares optionals: a row without a model expects no value, which is not the same as an
        // empty name.
        EXPECT_EQ(parser.modelName(), row.model);
    }
}

// The generic icon line stands before the maker's in this text, so taking whichever icon comes
// first would give a.png and fail. The blank in "Model 400.png" must survive into the URL.
TEST(PPDParser, IconPrefersTheMakersKeywordAndPathsAreReadAsWritten) {
    const TVKPPDParser both("*APPrinterIconPath: \"/usr/share/icons/a.png\"\n"
                            "*QZPrinterIconPath: \"/opt/qz/icons/Model 400.png\"\n"
                            "*APPrinterUtilityPath: \"/opt/qz/bin/utility\"\n"
                            "*APScannerUUID: \"4509a320-00a0\"\n"
                            "*APScannerModulePath: \"/usr/lib/sane/libsane-qz.so\"\n"
                            "*APAutoSetupTool: \"/opt/qz/bin/setup\"\n");
    EXPECT_EQ(both.iconURL(), QUrl::fromLocalFile("/opt/qz/icons/Model 400.png"));
    EXPECT_EQ(both.QZUtilityPath(), QString("/opt/qz/bin/utility"));
    EXPECT_EQ(both.scannerUUID(), QString("4509a320-00a0"));
    EXPECT_EQ(both.scannerModulePath(), QString("/usr/lib/sane/libsane-qz.so"));
    EXPECT_EQ(both.autoSetupToolPath(), QString("/opt/qz/bin/setup"));
    // With no maker's icon line, the generic keyword is the fallback; with neither, there is no
    // URL.
    EXPECT_EQ(TVKPPDParser("*APPrinterIconPath: \"/usr/share/icons/a.png\"\n").iconURL(),
              QUrl::fromLocalFile("/usr/share/icons/a.png"));
    EXPECT_EQ(TVKPPDParser("*ModelName: \"x\"\n").iconURL(), std::nullopt);
    // The first match anywhere in the text.
    EXPECT_EQ(TVKPPDParser::valueFromString("*ModelName: \"A\"\n*ModelName: \"B\"\n",
                                            TVKPPDParser::modelNameRegularExpression()),
              QString("A"));
}

// Reads each fixture twice: through a queue, as the program does, and with a parser on the file's
// text. The driver origin is checked both ways, fax and model only through the queue, and scanning
// only through the parser.
TEST(PPDParser, FixturePPDsReadWithTheQueueList) {
    struct Row {
        const char *file;
        TVKDriverOrigin origin;
        bool fax;
        bool scan;
        QString model;
    };
    const Row rows[] = {
        {"driverless.ppd", TVKDriverOriginAirPrint, false, false, "QZ Model 400 driverless"},
        {"qz-driver.ppd", TVKDriverOriginQZ, false, false, "QZ Model 400"},
        {"fax.ppd", TVKDriverOriginGeneric, true, false, "QZ Model 400 Fax"},
        {"shared.ppd", TVKDriverOriginGeneric, false, false, "QZ Model 400 shared"},
        {"scanner.ppd", TVKDriverOriginAirPrint, false, true, "QZ Model 400 MFP"},
    };
    const auto backend = files();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.file);
        const QString path = fixture(QStringLiteral("printqueues/fixtures/") + row.file);
        // The queue reads its PPD through the print system when its facts are read.
        PrintSystemPrinter printer;
        printer.identifier = QString::fromUtf8(row.file);
        // The backend holds no queue of this name, so the file URL is what leads to the text.
        printer.ppdURL = QUrl::fromLocalFile(path);
        const TVKPrinterQueueRef queue = TVKPrinterQueue::make(printer, backend);
        // The answer is not checked here, but a failed read would still show: it leaves the origin
        // at none, which no row expects.
        TVKPrinterQueue::readPPDFacts({queue});
        EXPECT_EQ(queue->driverOrigin(), row.origin);
        EXPECT_EQ(queue->isFax(), row.fax);
        EXPECT_EQ(queue->printerModelName(), row.model);
        const Result<QByteArray> text = readPPDFile(path);
        // The text is taken out of the result just below, so a failure has to stop here. It ends
        // the whole test, leaving later rows unread.
        ASSERT_TRUE(text);
        const TVKPPDParser parser(QString::fromUtf8(text.value()));
        EXPECT_EQ(parser.driverOrigin(), row.origin);
        EXPECT_EQ(parser.isScanCapable(), row.scan);
    }
}

TEST(PPDParser, AnUnreadablePPDAnswersNothing) {
    // No text is not the same as empty text: this reads as origin none, whereas an empty string
    // reads as generic.
    const TVKPPDParser none(std::nullopt);
    EXPECT_FALSE(none.PPD());
    EXPECT_EQ(none.driverOrigin(), TVKDriverOriginNone);
    EXPECT_FALSE(none.isFax());
    EXPECT_FALSE(none.isScanCapable());
    EXPECT_EQ(none.modelName(), std::nullopt);
    EXPECT_EQ(none.iconURL(), std::nullopt);
    EXPECT_EQ(none.scannerUUID(), std::nullopt);
    // A queue whose PPD cannot be read has unknown PPD facts, never those of a queue without a
    // PPD: the read answers the failure and a later read tries again. Its readings answer none.
    for (const QUrl &url : {QUrl::fromLocalFile("/nonexistent/missing.ppd"), QUrl("simulated-ppd:nobody")}) {
        SCOPED_TRACE(url.toString().toStdString());
        PrintSystemPrinter printer;
        printer.identifier = QStringLiteral("q");
        printer.ppdURL = url;
        const TVKPrinterQueueRef queue = TVKPrinterQueue::make(printer, files());
        // A value here is the error, not success; a read that worked answers without one.
        EXPECT_TRUE(TVKPrinterQueue::readPPDFacts({queue}).has_value());
        EXPECT_FALSE(queue->hasPPDFacts());
        EXPECT_FALSE(queue->isDriverOriginKnown());
        // Had the first failure been stored as the queue's facts, this second read would find
        // nothing to do and answer no error.
        EXPECT_TRUE(TVKPrinterQueue::readPPDFacts({queue}).has_value()) << "the second read was not tried";
        EXPECT_EQ(queue->PPDURL(), url);
        // None is also what a queue without a PPD answers, so the origin alone cannot tell the two
        // apart; isDriverOriginKnown() can.
        EXPECT_EQ(queue->driverOrigin(), TVKDriverOriginNone);
        EXPECT_FALSE(queue->isFax());
        EXPECT_EQ(queue->printerModelName(), std::nullopt);
        EXPECT_EQ(queue->iconURL(), std::nullopt);
        EXPECT_EQ(queue->ICDeviceUUIDString(), std::nullopt);
    }
    // A print server that answers that the queue has no PPD: the facts of a queue without one.
    const auto server = files();
    server->setPPDFailure(Error::make(PrintSystemErrorDomain, 0x0406, QStringLiteral("client-error-not-found")));
    PrintSystemPrinter printer;
    printer.identifier = QStringLiteral("raw");
    printer.ppdURL = SimulatedPrintSystemBackend::simulatedPPDURL(printer.identifier);
    const TVKPrinterQueueRef raw = TVKPrinterQueue::make(printer, server);
    // Unlike the failures above, this status counts as an answer: no error comes back and the
    // origin is known to be none.
    EXPECT_FALSE(TVKPrinterQueue::readPPDFacts({raw}).has_value());
    EXPECT_TRUE(raw->isDriverOriginKnown());
    EXPECT_EQ(raw->driverOrigin(), TVKDriverOriginNone);
}

// The old scanner lines are scattered among others, and the text has no closing newline. The
// rewrite must take out each old line, keep the rest in order and start the new lines on a line of
// their own.
TEST(PPDParser, ScannerKeywordsReplaceTheOldOnes) {
    const QString ppd = "*PPD-Adobe: \"4.3\"\n*APICADriver: False\n*APScannerUUID: \"old\"\n"
                        "*ModelName: \"M\"\n*APScannerModulePath: \"/old\"\n*cupsFax: False";
    // The UUID is written in capitals: 4509a320-00a0 becomes 4509A320-00A0.
    const QString withModule = *TVKPPDParser::addjustPPDContent(ppd, QString("4509a320-00a0"), "/usr/lib/sane/x.so");
    EXPECT_EQ(withModule.toStdString(), "*PPD-Adobe: \"4.3\"\n*ModelName: \"M\"\n*cupsFax: False\n*APICADriver: True\n"
                          "*APScannerUUID: \"4509A320-00A0\"\n*APScannerModulePath: \"/usr/lib/sane/x.so\"\n");
    // An empty module path writes no module line, and the old "/old" line goes as well. The result
    // then ends at the UUID's closing quote, without a newline.
    const QString withoutModule = *TVKPPDParser::addjustPPDContent(ppd, QString("abc"), QString());
    EXPECT_TRUE(withoutModule.endsWith("*APICADriver: True\n*APScannerUUID: \"ABC\""));
    EXPECT_EQ(countLines(withoutModule, "*APScannerModulePath"), 0);
    EXPECT_TRUE(TVKPPDParser(withoutModule).isScanCapable());
    // Nothing to write: the text as it was.
    EXPECT_EQ(TVKPPDParser::addjustPPDContent(ppd, std::nullopt, "/x"), ppd);
    // Without a text there is nothing to rewrite, so no value comes back, even with a UUID given.
    EXPECT_EQ(TVKPPDParser::addjustPPDContent(std::nullopt, QString("abc"), "/x"), std::nullopt);
}

// In a cupsFilter line, "-" as the program means no filter, so the job is handed on as it is. The
// generic text gains two such lines.
TEST(PPDParser, SharedQueueRewritePassesJobsOn) {
    const QString generic = "*PPD-Adobe: \"4.3\"\n*ModelName: \"M\"";
    EXPECT_EQ(TVKPPDParser::removeCUPSFiltersAndAddjustPPDContent(generic, QString("queue-7"))->toStdString(),
              (generic + "\n*cupsFilter: \"application/pdf 0 -\"\n*cupsFilter: \"image/* 0 -\"\n"
                         "*APRemoteQueueID: \"queue-7\"\n")
                  .toStdString());

    // Of these seven lines only the PPD-Adobe and ModelName ones survive the rewrite. The filter,
    // setup tool, supplies and scanner lines go, and a third pass-through line, for
    // application/vnd.cups-command, is added that the generic text did not get.
    const QString driver = "*PPD-Adobe: \"4.3\"\n*cupsFilter: \"application/vnd.cups-raster 0 " +
                           TVKPPDParser::DefaultQZDriverFolder + "filter/r\"\n*cupsFilter2: \"a b 0 c\"\n"
                           "*APAutoSetupTool: \"/t\"\n*cupsIPPSupplies: True\n*APScannerUUID: \"u\"\n*ModelName: \"M\"";
    const QString shared = *TVKPPDParser::removeCUPSFiltersAndAddjustPPDContent(driver, QString("q"));
    EXPECT_EQ(shared.toStdString(), "*PPD-Adobe: \"4.3\"\n*ModelName: \"M\"\n*cupsFilter: \"application/pdf 0 -\"\n"
                      "*cupsFilter: \"image/* 0 -\"\n*cupsFilter: \"application/vnd.cups-command 0 -\"\n"
                      "*APRemoteQueueID: \"q\"\n");
    // Without a remote queue's identifier the text is filtered all the same; only the identifier
    // line is missing.
    EXPECT_EQ(TVKPPDParser::removeCUPSFiltersAndAddjustPPDContent(driver, std::nullopt)->toStdString(),
              "*PPD-Adobe: \"4.3\"\n*ModelName: \"M\"\n*cupsFilter: \"application/pdf 0 -\"\n"
              "*cupsFilter: \"image/* 0 -\"\n*cupsFilter: \"application/vnd.cups-command 0 -\"\n");
    EXPECT_EQ(TVKPPDParser::removeCUPSFiltersAndAddjustPPDContent(std::nullopt, QString("q")), std::nullopt);
}

TEST(PPDParser, WrittenValuesCannotAddKeywordLines) {
    // A remote queue's identifier and a device's UUID come from the network.
    const QString hostile = "x\"\n*cupsFilter: \"application/pdf 0 /tmp/evil\"\r\n*%";
    // Quotes and line breaks are dropped from the value and the rest is kept, so the whole of it
    // stays inside one quoted identifier.
    const QString shared = *TVKPPDParser::removeCUPSFiltersAndAddjustPPDContent("*ModelName: \"M\"\n", hostile);
    // Two is what the rewrite itself writes for this text; a third would have come from the
    // identifier.
    EXPECT_EQ(countLines(shared, "*cupsFilter:"), 2);
    // The path followed by a quote can appear only if the value's own quote was kept, since the
    // written value ends in "*%".
    EXPECT_FALSE(shared.contains("/tmp/evil\""));
    EXPECT_EQ(countLines(shared, "*APRemoteQueueID: \"x*cupsFilter: application/pdf 0 /tmp/evil*%\""), 1);

    // The same value goes in as UUID and as module path. The UUID is put in capitals, so the
    // search for "*cupsFilter" would not notice a line broken out of it; the total number of lines
    // covers both values.
    const QString scanner = *TVKPPDParser::addjustPPDContent("*ModelName: \"M\"\n", hostile, hostile);
    EXPECT_EQ(countLines(scanner, "*cupsFilter"), 0);
    // The model line, the empty line after it, the three scanner lines and the closing empty line.
    EXPECT_EQ(scanner.split(QLatin1Char('\n')).size(), 6);
}
