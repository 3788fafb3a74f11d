// What the end-to-end processor roads share (the USB road and the setup-mode road): the simulated
// Vesk device's documents copied with a UUID of the test's own, and the configured-printer search
// on the network printers manager with an image loader that asks no real server
// (tests/discovery/network/QuietImageLoader.h). Main thread only.
#pragma once

#include "netconfig/processor/TVKPrinterConfigurationProcessor.h"
#include "tests/discovery/network/QuietImageLoader.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <memory>

namespace pravon::test {

// Copies the simulated device's documents from `source` to `target` with the UUID they carry
// replaced by `uuid`, and the service name it announces by one taken from `uuid`, so that no
// other device the search may see carries either. (A service of the same name that another test
// still publishes, or withdrew just before, makes the daemon refuse the announcement as a name
// collision; a browser that starts just after the withdrawal still finds the old service in the
// daemon's cache, and takes a device announced under that name within the withdrawal delay for
// it coming back, with the other device's UUID.)
inline bool copyVeskDeviceWithUUID(const QString &source, const QString &target, const QString &uuid) {
    const QByteArray serviceName = "QZ Tarrow 300 [" + uuid.left(6).toUpper().toLatin1() + ']';
    const QDir sourceDir(source);
    QDirIterator it(sourceDir.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = sourceDir.relativeFilePath(path);
        QDir().mkpath(QFileInfo(target + QLatin1Char('/') + relative).path());
        QFile in(path);
        QFile out(target + QLatin1Char('/') + relative);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            return false;
        out.write(in.readAll()
                      .replace("5A3C1E00-0000-4000-8000-00000000A1B2", uuid.toLatin1())
                      .replace("QZ Tarrow 300 [1A2B3C]", serviceName));
    }
    return true;
}

// Searchers on a network printers manager that loads images with `imageLoader`.
inline TVKPrinterConfigurationProcessor::SearcherFactory
networkSearcherFactory(const std::shared_ptr<TVKImageLoader> &imageLoader) {
    return [imageLoader] { return networkPrintersSearcher(imageLoader); };
}

} // namespace pravon::test
