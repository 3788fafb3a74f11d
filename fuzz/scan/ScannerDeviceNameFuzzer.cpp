// Scanner listings (device name, vendor, model and type, separated by NUL bytes) into what the
// names tell. Network service names come from the network through the AirScan module, so the
// reading must hold for any text: the module is a prefix of the name, a service name is a
// non-empty suffix of an AirScan eSCL name, and a USB bus and address have three digits each.
#include "platform/scan/ScannerDeviceNames.h"

#include <QByteArray>
#include <QList>
#include <cstdint>
#include <cstdlib>

using namespace pravon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<QByteArray> fields = bytes.split('\0');
    while (fields.size() < 4)
        fields.append(QByteArray());
    const ScannerDeviceEntry entry{QString::fromUtf8(fields[0]), QString::fromUtf8(fields[1]),
                                   QString::fromUtf8(fields[2]), QString::fromUtf8(fields[3])};
    static const UsbPortPaths noTree(QStringLiteral("/nonexistent/pravon-fuzz-usb-tree"));
    const ScannerDevice device = ScannerDeviceNames::describe(entry, noTree);
    if (!entry.name.startsWith(device.module))
        abort();
    if (!device.bonjourServiceName.isEmpty() &&
        (device.module != ScannerDeviceNames::AirScanModule || !entry.name.endsWith(device.bonjourServiceName) ||
         device.transport != ScannerTransport::TCPIP))
        abort();
    if (device.usbLocationID)
        abort(); // no tree: nothing can be located
    if (const auto busAndAddress = ScannerDeviceNames::usbBusAndAddress(entry.name)) {
        if (busAndAddress->first < 0 || busAndAddress->first > 999 || busAndAddress->second < 0 ||
            busAndAddress->second > 999)
            abort();
    }
    if (const auto folder = UsbPortPaths::parseFolderName(entry.name)) {
        if (folder->first > 255 || folder->second.empty() || folder->second.size() > 7)
            abort();
    }
    return 0;
}
