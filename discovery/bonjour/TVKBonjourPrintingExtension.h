// A resolved DNS-SD service as text: its TXT record as a dictionary of strings (the discovery
// info), its identifier, its numeric addresses and the address of one family. Free functions
// over NetService. Threads: the service's thread (see NetService.h).
#pragma once

#include "discovery/bonjour/TVKSoftwareComponentInfo.h"
#include "platform/dnssd/DNSSDTXTRecord.h"
#include "platform/dnssd/NetService.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <optional>

namespace pravon::TVKBonjourPrintingExtension {

// The TXT record decoded (keys to bytes); nullopt when the service has no TXT data or the data
// is malformed.
std::optional<DNSSDTXTRecord::Dictionary> com_qz_tarvik_TXTRecordDictionary(const NetService &service);
// The value for the key as text: bytes decoded as UTF-8; null for a missing key, a key without
// value, or bytes that are no UTF-8.
QString com_qz_tarvik_stringFromTXTRecord(const DNSSDTXTRecord::Dictionary &record, const QString &key);
// Every key whose value gives text, with that text; empty without a TXT record.
TVKDiscoveryInfo com_qz_tarvik_bonjourDiscoveryInfo(const NetService &service);
// Name, ".", type and domain joined ("Office._ipp._tcp.local.").
QString com_qz_tarvik_identifier(const NetService &service);
// The numeric text of every resolved IPv4 and IPv6 address, without "0.0.0.0".
QSet<QString> com_qz_tarvik_IPAddresses(const NetService &service);
// The socket address of the last resolved address of the family (AF_INET, AF_INET6).
std::optional<QByteArray> com_qz_tarvik_AddressForFamily(const NetService &service, int family);
QString com_qz_tarvik_IPAddressForFamily(const NetService &service, int family);
// The address bytes of that address (4 or 16); null when none.
QByteArray com_qz_tarvik_IPAddressDataForFamily(const NetService &service, int family);
QByteArray com_qz_tarvik_IPv4AddressData(const NetService &service);
QByteArray com_qz_tarvik_IPv6AddressData(const NetService &service);
QString com_qz_tarvik_deviceUUIDString(const NetService &service);
std::optional<QByteArray> com_qz_tarvik_deviceUUID(const NetService &service);

} // namespace pravon::TVKBonjourPrintingExtension
