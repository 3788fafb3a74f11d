// The scanning benchmark's side of ours: a program of the scan helper and what it links alone
// (bench_scanning starts it as `scanning_helper DEVICE-NAME`, with the scanner library's
// configuration naming its simulated scanner). It opens that scanner with the scan helper, scans
// the whole flatbed into the assembled page (held to the scan's end, when the helper hands the
// finished page to its delegate, which keeps its size only), then prints "<peak resident bytes of
// the scan above its start> <image bytes>" and exits; a failure exits with 1. The completion
// pause of the newest platforms (a deliberate wait, not work) is set to 0 here.
#include "base/core/TVKPlatformProfile.h"
#include "discovery/scanning/TVKScanHelper.h"
#include "platform/scan/ScannerDeviceNames.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

using namespace pravon;

namespace {

[[noreturn]] void fail(const std::string &message) {
    std::fprintf(stderr, "scanning_helper: %s\n", message.c_str());
    std::exit(1);
}

long statusKiB(const char *field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::atol(line.c_str() + prefix.size());
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2)
        fail("usage: scanning_helper DEVICE-NAME");
    TVKPlatformProfile::setOverride(QStringLiteral("10.11"));
    struct Delegate : TVKScanHelperDelegate {
        bool opened = false, finished = false;
        std::optional<Error> error;
        void scanHelperDidOpen(TVKScanHelper &) override { opened = true; }
        qint64 imageBytes = 0;
        // Previews are not kept (a kept preview would be copied at the next band): only the size.
        void scanHelperDidUpdatePreviewImage(TVKScanHelper &, const ScanImage &image) override {
            imageBytes = image.sizeInBytes();
        }
        void scanHelperDidFinishPreview(TVKScanHelper &) override { finished = true; }
        void scanHelperDidReportError(TVKScanHelper &, const Error &e) override { error = e; }
    } delegate;
    const ScannerDevice scanner =
        ScannerDeviceNames::describe({QString::fromLocal8Bit(argv[1]), {}, {}, {}});
    auto helper = TVKScanHelper::helperWithScanner(ScannerSessionDevice::make(scanner));
    helper->setDelegate(&delegate);
    helper->open();
    // Waits for each event as the program's event loop does (processEvents with a time limit
    // would not wait: it would spin the main thread against the scan's worker).
    while (!delegate.opened && !delegate.error)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (delegate.error)
        fail("open: " + delegate.error->toString().toStdString());
    // The peak from here on: what the scan itself holds. The status is read once first, so that
    // the library code that reads it is resident before the peak is reset.
    statusKiB("VmRSS");
    if (FILE *clear = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", clear);
        std::fclose(clear);
    }
    const long before = statusKiB("VmRSS");
    helper->scanPreviewToFunctionalUnit(ScanFunctionalUnitType::Flatbed);
    while (!delegate.finished && !delegate.error)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (delegate.error)
        fail("scan: " + delegate.error->toString().toStdString());
    const long peak = statusKiB("VmHWM");
    std::printf("%lld %lld\n", (long long)(peak - before) * 1024, (long long)delegate.imageBytes);
    helper.reset();
    return 0;
}
