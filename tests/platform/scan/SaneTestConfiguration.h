// A configuration folder of the system's scanner library for tests: the "test" module (standing
// in for the maker's module) with one virtual scanner, and the AirScan module with discovery off
// and one device entry that names a simulated eSCL scanner on loopback. install() points
// SANE_CONFIG_DIR at it; call it before the first listing of the process.
// Header-only. Threads: the test's main thread. Owns the temporary folder.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

namespace pravon::test {

class SaneTestConfiguration {
public:
    // The device entry's name: the DNS-SD service name the AirScan module lists the scanner by.
    static inline const QString AirScanEntryName = QStringLiteral("QZ Model 400 [A1B2C3]");

    // testModuleSettings: lines added to the "test" module's configuration (its options'
    // defaults, such as "test-picture" or "read-status-code"), read when the library starts.
    bool install(const QUrl &esclBaseURL, const QByteArray &testModuleSettings = {}) {
        if (!folder_.isValid())
            return false;
        const QByteArray airscan = "[devices]\n\"" + AirScanEntryName.toUtf8() +
                                   "\" = " + esclBaseURL.toString().toUtf8() +
                                   ", eSCL\n[options]\ndiscovery = disable\nws-discovery = off\n";
        if (!write(QStringLiteral("dll.conf"), "test\nairscan\n") ||
            !write(QStringLiteral("test.conf"), "number_of_devices 1\n" + testModuleSettings) ||
            !write(QStringLiteral("airscan.conf"), airscan))
            return false;
        return qputenv("SANE_CONFIG_DIR", folder_.path().toUtf8());
    }
    QString path() const { return folder_.path(); }

private:
    bool write(const QString &name, const QByteArray &text) {
        QFile file(folder_.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    }

    QTemporaryDir folder_;
};

} // namespace pravon::test
