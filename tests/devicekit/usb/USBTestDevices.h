// Simulated USB devices for the kit's USB tests: the maker's multifunction device with a
// printer interface (7/1/2, alternate 0; IPP over USB 7/1/4, alternate 1) and a dedicated Vesk
// interface (0xFF/0x01/0x02), built on the simulated backend; and raw configuration builders.
// Header-only. Owns nothing.
#pragma once

#include "devicekit/usb/VKUSBConstatns.h"
#include "platform/usb/SimulatedUsbDevice.h"

#include <QByteArray>

namespace pravon::test {

// Bytes of one interface descriptor.
inline QByteArray interfaceBytes(int number, int alternate, int c, int s, int p, int endpoints = 0,
                                 int name = 0) {
    QByteArray b;
    for (int v : {9, 4, number, alternate, endpoints, c, s, p, name})
        b.append(char(v));
    return b;
}

inline QByteArray endpointBytes(int address, int packet = 512) {
    QByteArray b;
    for (int v : {7, 5, address, 2, packet & 0xFF, packet >> 8, 0})
        b.append(char(v));
    return b;
}

// A configuration header (value 1) followed by the body; wTotalLength as given, else the true length.
inline QByteArray configurationWith(const QByteArray &body, int totalLength = -1) {
    const int total = totalLength >= 0 ? totalLength : 9 + int(body.size());
    QByteArray b;
    for (int v : {9, 2, total & 0xFF, total >> 8, 1, 1, 0, 0xC0, 1})
        b.append(char(v));
    return b + body;
}

inline const QByteArray kVeskDeviceID =
    "MFG:QZ;MDL:QZ Model 400;CMD:PCL,PDF;CLS:PRINTER;DES:QZ Model 400 MFP;SN:QZSN0001;"
    "VeskDIS:USB#FF#01#02,USB#07#01#04;";

inline SimulatedUsbDevice::Blueprint multifunctionBlueprint(const QString &serial = QStringLiteral("QZSN0001"),
                                                  const QByteArray &deviceID = kVeskDeviceID) {
    SimulatedUsbDevice::Blueprint blueprint;
    blueprint.vendorID = VKUSBConstatns::QZVendorID();
    blueprint.productID = 0x0421;
    blueprint.manufacturer = QStringLiteral("QZ");
    blueprint.product = QStringLiteral("QZ Model 400 MFP");
    blueprint.serialNumber = serial;
    blueprint.settings = {
        {0, 0, 7, 1, 2, {}, deviceID, SimulatedUsbDevice::bulkPair(512, 1)},
        {0, 1, 7, 1, 4, {}, deviceID, SimulatedUsbDevice::bulkPair(512, 1)},
        {1, 0, 0xFF, 0x01, 0x02, QStringLiteral("Vesk"), {}, SimulatedUsbDevice::bulkPair(512, 2)},
    };
    return blueprint;
}

} // namespace pravon::test
