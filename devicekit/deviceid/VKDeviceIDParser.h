// Reads the fields of an IEEE 1284 device-ID string ("MFG:QZ;MDL:Model 400;..."): the model,
// description, manufacturer, serial number, command-set identifier and the maker's list of
// Vesk interfaces ("VeskDIS:USB#07#01#04,USB#ff#ff#ff"). Keys are found ignoring case, at the
// start of the first field they begin (the string's start or after a ";", past blanks); a value
// runs to the next ";" or to the end.
//
// Threads: a parser is used by one thread at a time; the shared entry expression is made once
// (thread-safe) and may be used from any thread. Owns: a copy of the device-ID string.
#pragma once

#include "devicekit/deviceid/VKUSBIterfaceLocator.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <memory>
#include <optional>

namespace pravon {

class VKDeviceIDParser {
public:
    // Device IDs come from devices (USB, IPP, WS-Discovery). The USB form carries a 16-bit
    // length, so no genuine device ID is longer; longer strings get no parser.
    static constexpr qsizetype MaxDeviceIDLength = 65535;
    // Entries of the Vesk interface list read at most; the rest are ignored.
    static constexpr qsizetype MaxVeskInterfaces = 64;

    // A parser over the string; nullopt for a null or empty string (or one over the limit).
    static std::optional<VKDeviceIDParser> parserWithDeviceIDString(const QString &deviceID);
    explicit VKDeviceIDParser(QString deviceID) : deviceID_(std::move(deviceID)) {}

    // The whole device-ID string, unchanged.
    const QString &deviceID() const { return deviceID_; }

    // The value of the key (the key includes its colon, e.g. "SN:"), unchanged and possibly
    // empty; nullopt when no field begins with the key.
    std::optional<QString> sectionWithName(const QString &name) const;

    // "MDL:", or "MODEL:" when "MDL:" does not occur.
    std::optional<QString> modelName() const;
    std::optional<QString> deviceDescription() const; // "DES:"
    std::optional<QString> manufacturer() const;      // "MFG:"
    std::optional<QString> serialNumber() const;      // "SN:"
    std::optional<QString> identifier() const;        // "CID:"

    // One locator per "USB#cc#ss#pp" entry of "VeskDIS:", in order; nullopt when the key is
    // missing or its value is empty; an empty list when the value holds no entry.
    std::optional<QList<std::shared_ptr<VKUSBIterfaceLocator>>> VeskIS() const;

    // The shared expression of one Vesk interface entry (three groups of two hex digits).
    static const QRegularExpression &interfaceSpecsParsingExpression();

private:
    QString deviceID_;
};

} // namespace pravon
