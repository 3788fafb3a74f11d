// The test page printed on a queue of the private print server whose device is the test printer
// (ippeveprinter): the job reaches the device, under the job name given, as the device's own job
// list shows; a queue that does not exist is an error.
#include "printqueues/testpage/TVKTestPagePrinter.h"
#include "tests/printqueues/CupsCommand.h"
#include "tests/support/TestPaths.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace pravon::test {

namespace {

// The job names the device lists, oldest first (ipptool Get-Jobs, every job).
QStringList deviceJobNames(const QString &printerURI) {
    // The folder and the test file in it are removed when this object goes out of scope, so every
    // call writes a fresh file and leaves nothing behind.
    QTemporaryDir folder;
    const QString testFile = folder.filePath(QStringLiteral("get-jobs.test"));
    QFile file(testFile);
    file.open(QIODevice::WriteOnly);
    // ipptool puts the printer address from its command line in place of $uri. "which-jobs all"
    // also asks for finished jobs, so one that printed quickly between two polls is still listed.
    file.write("{\n OPERATION Get-Jobs\n GROUP operation-attributes-tag\n ATTR charset attributes-charset utf-8\n"
               " ATTR naturalLanguage attributes-natural-language en\n ATTR uri printer-uri $uri\n"
               " ATTR keyword which-jobs all\n ATTR keyword requested-attributes job-name\n"
               " STATUS successful-ok\n DISPLAY job-name\n}\n");
    // Closing writes out the buffered text, which ipptool, a process of its own, needs to find
    // complete on disk.
    file.close();
    QProcess ipptool;
    ipptool.start(QStringLiteral("ipptool"), {QStringLiteral("-t"), printerURI, testFile});
    ipptool.waitForFinished(60000);
    QStringList names;
    // Takes everything after the first "=", so a name that has a "=" itself stays whole: "job-name
    // (nameWithoutLanguage) = Test Page 42" gives "Test Page 42". A run without such lines gives
    // an empty list, which the caller reads as "not there yet".
    for (const QString &line : QString::fromUtf8(ipptool.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.trimmed().startsWith(QLatin1String("job-name")))
            names.append(line.section(QLatin1Char('='), 1).trimmed());
    return names;
}

} // namespace

TEST(TestPagePrinter, TheTestPageReachesTheDevice) {
    const QString server = QString::fromUtf8(qgetenv("CUPS_SERVER"));
    const QString device = QStringLiteral("ipp://127.0.0.1:%1/ipp/print").arg(QString::fromUtf8(qgetenv("IPPEVE_PORT")));
    ASSERT_FALSE(server.isEmpty());
    const QString queue = QStringLiteral("pravon_testpage_printer");
    QString made;
    ASSERT_TRUE(makeDriverlessQueue(queue, device, {}, &made)) << made.toStdString();
    // The process id sets this run's job apart from those of earlier runs, which the device may
    // still list.
    const QString title = QStringLiteral("Test Page %1").arg(QCoreApplication::applicationPid());
    TVKPaper letter({612, 792}, {18, 18, 18, 18});
    const Result<int> job = TVKTestPagePrinter::print(queue, &letter, QStringLiteral("Your QZ product setup is complete"), title);
    ASSERT_TRUE(job.ok()) << job.error().toString().toStdString()
                          << test::peerReport(QStringLiteral("cupsd"));
    EXPECT_GT(job.value(), 0);
    QDeadlineTimer deadline(120000);
    bool arrived = false;
    // Each round runs ipptool once and looks for an exact match of the title. The deadline is
    // checked between rounds only, so a slow last round can end after the 120 s.
    while (!arrived && !deadline.hasExpired()) {
        arrived = deviceJobNames(device).contains(title);
        if (!arrived)
            QThread::msleep(200);
    }
    // EXPECT, not ASSERT, so that the queue below is removed even when the job never arrived.
    EXPECT_TRUE(arrived) << "the device never listed the job";
    removeCupsQueueWhenIdle(queue);

    const Result<int> missing = TVKTestPagePrinter::print(QStringLiteral("pravon_no_such_queue"), &letter, {}, title);
    EXPECT_FALSE(missing.ok());
}

TEST(TestPagePrinter, ThePageIsOnePDFPageOfThePapersSize) {
    TVKPaper a4({595, 842}, {10, 10, 10, 10});
    const QByteArray pdf = TVKTestPagePrinter::makePDF(&a4, QStringLiteral("label"));
    ASSERT_TRUE(pdf.startsWith("%PDF-"));
    // Reads the size from the PDF's text as it stands, so the page's dictionary has to be written
    // uncompressed and its box has to start at 0 0.
    const QRegularExpressionMatch box =
        QRegularExpression(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]")).match(QString::fromLatin1(pdf));
    ASSERT_TRUE(box.hasMatch());
    EXPECT_DOUBLE_EQ(box.captured(1).toDouble(), 595.0);
    EXPECT_DOUBLE_EQ(box.captured(2).toDouble(), 842.0);
    // One page object.
    EXPECT_EQ(pdf.count("/Type /Page") - pdf.count("/Type /Pages"), 1);
}

} // namespace pravon::test
