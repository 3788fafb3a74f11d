// The jobs of the ippeveprinter test printer (tests/peers/peer), as its Get-Jobs answer lists
// them, each with whether the fixture kept a non-empty document of it in its spool folder: what
// the peer tests read to tell that a page really reached the device. Header-only; blocks the
// calling thread while ipptool runs.
#pragma once

#include "tests/printqueues/CupsCommand.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QTemporaryDir>

namespace pravon::test {

struct TestPrinterJob {
    QString id;
    QString name;
    QString state;
    bool hasDocument = false;
};

inline QString testPrinterURI() {
    return "ipp://127.0.0.1:" + qEnvironmentVariable("IPPEVE_PORT") + "/ipp/print";
}

inline QList<TestPrinterJob> testPrinterJobs() {
    QList<TestPrinterJob> jobs;
    QTemporaryDir dir;
    QFile test(dir.filePath("jobs.test"));
    if (!test.open(QIODevice::WriteOnly))
        return jobs;
    test.write("{\nOPERATION Get-Jobs\nGROUP operation-attributes-tag\n"
               "ATTR charset attributes-charset utf-8\nATTR language attributes-natural-language en\n"
               "ATTR uri printer-uri $uri\nATTR keyword which-jobs all\n"
               "ATTR keyword requested-attributes job-id,job-name,job-state\n}\n");
    test.close();
    const QDir spool(qEnvironmentVariable("PRAVON_PEERS_DIR") + "/ippeveprinter-" + qEnvironmentVariable("IPPEVE_PORT") +
                     "/spool");
    // One job after another, each with its id, name and state on lines of their own, in an order
    // of the device's: a job's record is complete once it has all three.
    TestPrinterJob job;
    for (const QString &line : runCupsCommand("ipptool", {"-tv", testPrinterURI(), test.fileName()}).split('\n')) {
        const QString text = line.trimmed();
        if (text.startsWith("job-id (integer) = "))
            job.id = text.section(" = ", 1);
        else if (text.startsWith("job-name ("))
            job.name = text.section(" = ", 1);
        else if (text.startsWith("job-state (enum) = "))
            job.state = text.section(" = ", 1);
        else
            continue;
        if (job.id.isEmpty() || job.name.isEmpty() || job.state.isEmpty())
            continue;
        for (const QFileInfo &document : spool.entryInfoList({job.id + "-*"}, QDir::Files))
            if (document.size() > 0)
                job.hasDocument = true;
        jobs << job;
        job = TestPrinterJob();
    }
    return jobs;
}

} // namespace pravon::test
