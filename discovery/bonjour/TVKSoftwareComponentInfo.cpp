/*
 * Turns TXT record entries into text, lists, flags, URLs and bytes. Each accessor reads through
 * com_qz_tarvik_stringValueForKey, directly or by way of a helper, and null there means that the
 * key is absent. The helpers for lists, flags and URLs pass this on as nullopt, so a caller can
 * tell a missing entry from an empty or negative one.
 */
#include "discovery/bonjour/TVKSoftwareComponentInfo.h"

#include "base/core/TVKBonjourPrinting1284DeviceID.h"

namespace pravon::TVKSoftwareComponentInfo {

namespace {

std::optional<QStringList> split(const QString &value) {
    if (value.isNull())
        return std::nullopt;
    // Parts are neither trimmed nor dropped: "a,,b" gives "a", "" and "b", and a present but empty
    // value gives a list with one empty string.
    return value.split(QLatin1Char(','));
}

std::optional<bool> exactlyT(const QString &value) {
    if (value.isNull())
        return std::nullopt;
    // "t" and "T " both give false, which stays distinct from the nullopt of an absent key.
    return value == QLatin1String("T");
}

std::optional<bool> upperT(const QString &value) {
    if (value.isNull())
        return std::nullopt;
    // Accepts "t" as well as "T", unlike the Color and Duplex flags.
    return value.toUpper() == QLatin1String("T");
}

std::optional<QUrl> url(const QString &value) {
    if (value.isNull())
        return std::nullopt;
    // Strict mode rejects malformed text where Qt's default mode would try to repair it. No scheme
    // or host is required, so a relative text such as "index.html" passes.
    const QUrl parsed(value, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.isEmpty())
        return std::nullopt;
    return parsed;
}

// The fallback is read only when the first key is absent. If "usb_MFG" is present but empty and
// "mfg" is "QZ", the result is the empty string.
QString firstOf(const TVKDiscoveryInfo &info, const char *key, const char *fallback) {
    const QString value = com_qz_tarvik_stringValueForKey(info, QString::fromLatin1(key));
    return value.isNull() ? com_qz_tarvik_stringValueForKey(info, QString::fromLatin1(fallback)) : value;
}

} // namespace

// The helpers above test the result with isNull(), so null must mean absent and nothing else.
QString com_qz_tarvik_stringValueForKey(const TVKDiscoveryInfo &info, const QString &key) {
    const auto it = info.constFind(key);
    if (it == info.constEnd())
        return {};
    // Present values are never null, so that "present but empty" stays apart from "absent".
    return it->isNull() ? QStringLiteral("") : *it;
}

QString com_qz_tarvik_printerQueueName(const TVKDiscoveryInfo &info) { return com_qz_tarvik_stringValueForKey(info, "rp"); }
QString com_qz_tarvik_relativePrinterURI(const TVKDiscoveryInfo &info) { return com_qz_tarvik_stringValueForKey(info, "rp"); }
QString com_qz_tarvik_FaxQueuePath(const TVKDiscoveryInfo &info) { return com_qz_tarvik_stringValueForKey(info, "rfo"); }
QString com_qz_tarvik_printerLocationNote(const TVKDiscoveryInfo &info) { return com_qz_tarvik_stringValueForKey(info, "note"); }
QString com_qz_tarvik_printerNote(const TVKDiscoveryInfo &info) { return com_qz_tarvik_stringValueForKey(info, "note"); }
QString com_qz_tarvik_printerMakeAndModelDescription(const TVKDiscoveryInfo &info) {
    return com_qz_tarvik_stringValueForKey(info, "ty");
}
QString com_qz_tarvik_printerPPDProduct(const TVKDiscoveryInfo &info) { return com_qz_tarvik_stringValueForKey(info, "product"); }
QString com_qz_tarvik_PostScriptProduct(const TVKDiscoveryInfo &info) { return com_qz_tarvik_stringValueForKey(info, "product"); }
std::optional<QStringList> com_qz_tarvik_printerPDLMIMETypes(const TVKDiscoveryInfo &info) {
    return split(com_qz_tarvik_stringValueForKey(info, "pdl"));
}
std::optional<QStringList> com_qz_tarvik_printerSupportedMIMEMediaTypes(const TVKDiscoveryInfo &info) {
    return split(com_qz_tarvik_stringValueForKey(info, "pdl"));
}
std::optional<QUrl> com_qz_tarvik_printerConfigurationURL(const TVKDiscoveryInfo &info) {
    return url(com_qz_tarvik_stringValueForKey(info, "adminurl"));
}
std::optional<QUrl> com_qz_tarvik_printerAdminURL(const TVKDiscoveryInfo &info) {
    return url(com_qz_tarvik_stringValueForKey(info, "adminurl"));
}
QString com_qz_tarvik_deviceUUIDString(const TVKDiscoveryInfo &info) {
    const QString value = com_qz_tarvik_stringValueForKey(info, "UUID");
    return value.isNull() ? value : value.toLower();
}
std::optional<QByteArray> com_qz_tarvik_deviceUUID(const TVKDiscoveryInfo &info) {
    const QString value = com_qz_tarvik_deviceUUIDString(info);
    // Checked before the dashes are removed, so that an absent key does not reach the decoder as
    // empty text.
    if (value.isNull())
        return std::nullopt;
    // The dashes are removed from a copy, since remove() changes the string in place. A UUID of 36
    // characters becomes 32 hexadecimal digits, which stand for 16 bytes.
    return TVKBonjourPrinting1284DeviceID::com_qz_tarvik_hexBinaryDecodedData(
        QString(value).remove(QLatin1Char('-')));
}
// Keeps the sender's case, so comparing it with com_qz_tarvik_deviceUUIDString can fail on case
// alone.
QString com_qz_tarvik_printerUUID(const TVKDiscoveryInfo &info) { return com_qz_tarvik_stringValueForKey(info, "UUID"); }
QString com_qz_tarvik_servicePriority(const TVKDiscoveryInfo &info) {
    const QString value = com_qz_tarvik_stringValueForKey(info, "priority");
    return value.isNull() ? value : value.toLower();
}
std::optional<QStringList> com_qz_tarvik_supportedKindsOfPrinting(const TVKDiscoveryInfo &info) {
    return split(com_qz_tarvik_stringValueForKey(info, "kind"));
}
std::optional<bool> com_qz_tarvik_printerSupportsColor(const TVKDiscoveryInfo &info) {
    return exactlyT(com_qz_tarvik_stringValueForKey(info, "Color"));
}
std::optional<bool> com_qz_tarvik_printerSupportsDuplex(const TVKDiscoveryInfo &info) {
    return exactlyT(com_qz_tarvik_stringValueForKey(info, "Duplex"));
}
QString com_qz_tarvik_paperMax(const TVKDiscoveryInfo &info) { return com_qz_tarvik_stringValueForKey(info, "PaperMax"); }
QString com_qz_tarvik_maximumTLSVersion(const TVKDiscoveryInfo &info) { return com_qz_tarvik_stringValueForKey(info, "TLS"); }
std::optional<QStringList> com_qz_tarvik_supportedURFCapabilities(const TVKDiscoveryInfo &info) {
    return split(com_qz_tarvik_stringValueForKey(info, "URF"));
}
QString com_qz_tarvik_printerManufacturer(const TVKDiscoveryInfo &info) { return firstOf(info, "usb_MFG", "mfg"); }
QString com_qz_tarvik_printerModel(const TVKDiscoveryInfo &info) { return firstOf(info, "usb_MDL", "mdl"); }
QString com_qz_tarvik_printerSerialNumber(const TVKDiscoveryInfo &info) { return com_qz_tarvik_stringValueForKey(info, "usb_SN"); }
std::optional<bool> com_qz_tarvik_isScanCapable(const TVKDiscoveryInfo &info) {
    return upperT(com_qz_tarvik_stringValueForKey(info, "Scan"));
}
std::optional<bool> com_qz_tarvik_isFaxCapable(const TVKDiscoveryInfo &info) {
    return upperT(com_qz_tarvik_stringValueForKey(info, "Fax"));
}

QString com_qz_tarvik_printer1284DeviceID(const TVKDiscoveryInfo &info) {
    // The array order is the field order of the result. "mfg" and "mdl" are not consulted, unlike
    // in the manufacturer and model accessors.
    static const char *const keys[] = {"usb_MFG", "usb_MDL", "usb_CMD", "usb_CLS", "usb_DES",
                                       "usb_SN",  "usb_S",   "usb_J",   "usb_Z"};
    QString text;
    for (const char *key : keys) {
        const QString value = com_qz_tarvik_stringValueForKey(info, QString::fromLatin1(key));
        // A present but empty value still adds its field, for example "MFG:;".
        if (!value.isNull())
            text += QStringLiteral("%1:%2;").arg(QString::fromLatin1(key).mid(4), value);
    }
    // Drops the last semicolon: "usb_MFG" = "QZ" and "usb_SN" = "123" build "MFG:QZ;SN:123;",
    // which becomes "MFG:QZ;SN:123". The shortest possible field, "S:;", has three characters, so
    // the size test fails only when no key was present.
    if (text.size() >= 2)
        text.chop(1);
    return text.isEmpty() ? QString() : text;
}

} // namespace pravon::TVKSoftwareComponentInfo
