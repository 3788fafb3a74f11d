// The Bonjour TXT keys of the system, read from a discovery-info dictionary (the TXT record
// with every value as text). This is their one definition: each accessor names its key and
// answers null / nullopt when the key is absent. Keys match exactly, in the case shown.
// Stateless; any thread.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace pravon {

using TVKDiscoveryInfo = QMap<QString, QString>;

namespace TVKSoftwareComponentInfo {

// The value under the key, null when absent (the shared step of every accessor).
QString com_qz_tarvik_stringValueForKey(const TVKDiscoveryInfo &info, const QString &key);

// "rp": the queue path on the device; "printers/..." names a queue a computer shares.
QString com_qz_tarvik_printerQueueName(const TVKDiscoveryInfo &info);
QString com_qz_tarvik_relativePrinterURI(const TVKDiscoveryInfo &info);
// "rfo": the fax queue path.
QString com_qz_tarvik_FaxQueuePath(const TVKDiscoveryInfo &info);
// "note": the location note.
QString com_qz_tarvik_printerLocationNote(const TVKDiscoveryInfo &info);
QString com_qz_tarvik_printerNote(const TVKDiscoveryInfo &info);
// "ty": make and model in words.
QString com_qz_tarvik_printerMakeAndModelDescription(const TVKDiscoveryInfo &info);
// "product": the PPD product string, as a rule in parentheses.
QString com_qz_tarvik_printerPPDProduct(const TVKDiscoveryInfo &info);
QString com_qz_tarvik_PostScriptProduct(const TVKDiscoveryInfo &info);
// "pdl" split at every ",".
std::optional<QStringList> com_qz_tarvik_printerPDLMIMETypes(const TVKDiscoveryInfo &info);
std::optional<QStringList> com_qz_tarvik_printerSupportedMIMEMediaTypes(const TVKDiscoveryInfo &info);
// "adminurl" as a URL (nullopt when it does not parse as one).
std::optional<QUrl> com_qz_tarvik_printerConfigurationURL(const TVKDiscoveryInfo &info);
std::optional<QUrl> com_qz_tarvik_printerAdminURL(const TVKDiscoveryInfo &info);
// "UUID" in lower case.
QString com_qz_tarvik_deviceUUIDString(const TVKDiscoveryInfo &info);
// "UUID" in lower case without "-", decoded from hexadecimal (nullopt when not hexadecimal).
std::optional<QByteArray> com_qz_tarvik_deviceUUID(const TVKDiscoveryInfo &info);
// "UUID" unchanged.
QString com_qz_tarvik_printerUUID(const TVKDiscoveryInfo &info);
// "priority" in lower case.
QString com_qz_tarvik_servicePriority(const TVKDiscoveryInfo &info);
// "kind" split at ",".
std::optional<QStringList> com_qz_tarvik_supportedKindsOfPrinting(const TVKDiscoveryInfo &info);
// "Color" / "Duplex": true exactly for "T" (case matters).
std::optional<bool> com_qz_tarvik_printerSupportsColor(const TVKDiscoveryInfo &info);
std::optional<bool> com_qz_tarvik_printerSupportsDuplex(const TVKDiscoveryInfo &info);
// "PaperMax", "TLS".
QString com_qz_tarvik_paperMax(const TVKDiscoveryInfo &info);
QString com_qz_tarvik_maximumTLSVersion(const TVKDiscoveryInfo &info);
// "URF" split at ",".
std::optional<QStringList> com_qz_tarvik_supportedURFCapabilities(const TVKDiscoveryInfo &info);
// "usb_MFG", else "mfg"; "usb_MDL", else "mdl".
QString com_qz_tarvik_printerManufacturer(const TVKDiscoveryInfo &info);
QString com_qz_tarvik_printerModel(const TVKDiscoveryInfo &info);
// "usb_SN": the device's USB serial number.
QString com_qz_tarvik_printerSerialNumber(const TVKDiscoveryInfo &info);
// "Scan" / "Fax": true when the value in upper case is "T".
std::optional<bool> com_qz_tarvik_isScanCapable(const TVKDiscoveryInfo &info);
std::optional<bool> com_qz_tarvik_isFaxCapable(const TVKDiscoveryInfo &info);
// The IEEE 1284 device ID rebuilt from the "usb_*" keys ("MFG:QZ;MDL:Model 400"); null when
// none is present.
QString com_qz_tarvik_printer1284DeviceID(const TVKDiscoveryInfo &info);

} // namespace TVKSoftwareComponentInfo
} // namespace pravon
