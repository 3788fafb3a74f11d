/*
 * Reads fields by scanning the stored string afresh on each call; no split table is kept. The
 * named getters pass a key with its colon to sectionWithName, and VeskIS runs a pattern over the
 * value it gets back to build locators. An absent field is nullopt, which callers can tell from a
 * field that is present but empty.
 */
#include "devicekit/deviceid/VKDeviceIDParser.h"

namespace pravon {

// Only the length is checked, in UTF-16 units; text without a single field still gets a parser,
// whose getters then answer nullopt.
std::optional<VKDeviceIDParser> VKDeviceIDParser::parserWithDeviceIDString(const QString &deviceID) {
    if (deviceID.isEmpty() || deviceID.size() > MaxDeviceIDLength)
        return std::nullopt;
    return VKDeviceIDParser(deviceID);
}

std::optional<QString> VKDeviceIDParser::sectionWithName(const QString &name) const {
    if (name.isEmpty())
        return std::nullopt;
    // Fields are "key:value;" one after the other; a key counts only where a field begins (at the
    // start or after a ";", past blanks that some devices write there), never inside a value or
    // inside a longer key.
    for (qsizetype fieldAt = 0; fieldAt < deviceID_.size();) {
        while (fieldAt < deviceID_.size() &&
               (deviceID_.at(fieldAt) == QLatin1Char(' ') || deviceID_.at(fieldAt) == QLatin1Char('\t')))
            ++fieldAt;
        const qsizetype end = deviceID_.indexOf(QLatin1Char(';'), fieldAt);
        // In "MFG:QZ;MDL:Model 400" the key "MDL:" fails at 0, the scan moves past the ";" at 6 to
        // 7, and the value starts at 7 + 4 = 11.
        if (QStringView(deviceID_).mid(fieldAt).startsWith(name, Qt::CaseInsensitive)) {
            const qsizetype valueAt = fieldAt + name.size();
            const QString value = deviceID_.mid(valueAt, end < 0 ? -1 : end - valueAt);
            // An empty value is the empty string, never a null one.
            return value.isNull() ? QStringLiteral("") : value;
        }
        if (end < 0)
            break;
        fieldAt = end + 1;
    }
    return std::nullopt;
}

std::optional<QString> VKDeviceIDParser::modelName() const {
    // This tests presence, not content: an empty "MDL:" is returned as it is and "MODEL:" is not
    // tried.
    if (auto model = sectionWithName(QStringLiteral("MDL:")))
        return model;
    return sectionWithName(QStringLiteral("MODEL:"));
}

std::optional<QString> VKDeviceIDParser::deviceDescription() const {
    return sectionWithName(QStringLiteral("DES:"));
}

std::optional<QString> VKDeviceIDParser::manufacturer() const {
    return sectionWithName(QStringLiteral("MFG:"));
}

std::optional<QString> VKDeviceIDParser::serialNumber() const {
    return sectionWithName(QStringLiteral("SN:"));
}

std::optional<QString> VKDeviceIDParser::identifier() const {
    return sectionWithName(QStringLiteral("CID:"));
}

const QRegularExpression &VKDeviceIDParser::interfaceSpecsParsingExpression() {
    // A function-local static is initialised once, safely against concurrent first use.
    static const QRegularExpression expression(
        QStringLiteral("USB#([0-9a-f]{2})#([0-9a-f]{2})#([0-9a-f]{2})"),
        QRegularExpression::CaseInsensitiveOption);
    return expression;
}

std::optional<QList<std::shared_ptr<VKUSBIterfaceLocator>>> VKDeviceIDParser::VeskIS() const {
    const std::optional<QString> value = sectionWithName(QStringLiteral("VeskDIS:"));
    if (!value || value->isEmpty())
        return std::nullopt;
    QList<std::shared_ptr<VKUSBIterfaceLocator>> locators;
    // The pattern is not anchored, so text between entries is skipped whatever it is, and repeated
    // entries give repeated locators. "USB#07#01#04,USB#ff#ff#ff" gives 7-1-4 and 255-255-255.
    QRegularExpressionMatchIterator it = interfaceSpecsParsingExpression().globalMatch(*value);
    while (it.hasNext() && locators.size() < MaxVeskInterfaces) {
        const QRegularExpressionMatch match = it.next();
        bool ok[3] = {false, false, false};
        const uint values[3] = {match.captured(1).toUInt(&ok[0], 16), match.captured(2).toUInt(&ok[1], 16),
                                match.captured(3).toUInt(&ok[2], 16)};
        if (!ok[0] || !ok[1] || !ok[2])
            continue;
        locators.append(std::make_shared<VKUSBIterfaceLocator>(
            std::uint8_t(values[0] & 0xFF), std::uint8_t(values[1] & 0xFF), std::uint8_t(values[2] & 0xFF)));
    }
    return locators;
}

} // namespace pravon
