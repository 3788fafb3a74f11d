/*
 * Works out a scanner's module, transport and location from the texts of its listing; describe()
 * combines the name parsers, and only a USB name leads to a port-path lookup.
 */
#include "platform/scan/ScannerDeviceNames.h"

#include <QRegularExpression>

namespace pravon {

QString ScannerDeviceNames::moduleOfName(const QString &name) {
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    return colon < 0 ? name : name.left(colon);
}

QString ScannerDeviceNames::airScanServiceName(const QString &name) {
    // "airscan:e0:Office" gives "Office", while "airscan:w0:Office" does not match; the name may
    // itself hold colons or line breaks.
    static const QRegularExpression pattern(QStringLiteral("^airscan:e[0-9]+:(.+)$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = pattern.match(name);
    return match.hasMatch() ? match.captured(1) : QString();
}

std::optional<std::pair<int, int>> ScannerDeviceNames::usbBusAndAddress(const QString &name) {
    // The marker must start the name or follow a colon, and exactly three digits count:
    // "x:libusb:001:014" gives bus 1 and address 14.
    static const QRegularExpression pattern(QStringLiteral("(?:^|:)libusb:([0-9]{3}):([0-9]{3})(?:$|:)"));
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return std::nullopt;
    return std::make_pair(match.captured(1).toInt(), match.captured(2).toInt());
}

ScannerDevice ScannerDeviceNames::describe(const ScannerDeviceEntry &entry, const UsbPortPaths &portPaths) {
    ScannerDevice device;
    device.entry = entry;
    device.module = moduleOfName(entry.name);
    const QString type = entry.type.toLower();
    device.isScanner =
        !type.contains(QStringLiteral("camera")) && !type.contains(QStringLiteral("frame grabber"));
    static const QStringList networkModules{AirScanModule, QStringLiteral("escl"), QStringLiteral("net")};
    // Tested before the USB form, so a name that holds a URL is a network device even if it also
    // holds "libusb:". A name matching neither keeps the transport Unknown.
    if (networkModules.contains(device.module) || entry.name.contains(QStringLiteral("://"))) {
        device.transport = ScannerTransport::TCPIP;
        if (device.module == AirScanModule)
            device.bonjourServiceName = airScanServiceName(entry.name);
    } else if (const auto busAndAddress = usbBusAndAddress(entry.name)) {
        device.transport = ScannerTransport::USB;
        device.usbLocationID = portPaths.locationID(busAndAddress->first, busAndAddress->second);
    }
    return device;
}

} // namespace pravon
