/*
 * Turns a resolved service into strings, sets and raw bytes without keeping anything between
 * calls. Text goes from the TXT bytes to a decoded dictionary, then value by value through a UTF-8
 * check into the discovery info, from which the device UUID is read. Address lookups run over the
 * socket addresses: one picks the entry of a family, and the text and byte forms convert that
 * entry.
 */
#include "discovery/bonjour/TVKBonjourPrintingExtension.h"

#include "discovery/sockets/TVKSocketAddress.h"

#include <QStringDecoder>

#include <sys/socket.h>

#include <cstddef>
#include <cstring>

namespace pravon::TVKBonjourPrintingExtension {

std::optional<DNSSDTXTRecord::Dictionary> com_qz_tarvik_TXTRecordDictionary(const NetService &service) {
    if (service.TXTRecordData().isEmpty())
        return std::nullopt;
    return DNSSDTXTRecord::dictionaryFromTXTRecordData(service.TXTRecordData());
}

QString com_qz_tarvik_stringFromTXTRecord(const DNSSDTXTRecord::Dictionary &record, const QString &key) {
    const auto it = record.constFind(key);
    if (it == record.constEnd() || !it->has_value())
        return {};
    // Stateless decoding reports a value cut in the middle of a character as an error instead of
    // waiting for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(**it);
    if (decoder.hasError())
        return {};
    // An empty value stays distinct from a missing one: callers test isNull(), so a key with an
    // empty value has to give a non-null text.
    return text.isNull() ? QStringLiteral("") : text;
}

TVKDiscoveryInfo com_qz_tarvik_bonjourDiscoveryInfo(const NetService &service) {
    TVKDiscoveryInfo info;
    const auto record = com_qz_tarvik_TXTRecordDictionary(service);
    if (!record)
        return info;
    for (auto it = record->cbegin(); it != record->cend(); ++it) {
        const QString text = com_qz_tarvik_stringFromTXTRecord(*record, it.key());
        if (!text.isNull())
            info.insert(it.key(), text);
    }
    return info;
}

QString com_qz_tarvik_identifier(const NetService &service) {
    // The type has to bring its own trailing dot, since only the dot after the name is added here.
    return service.name() + QLatin1Char('.') + service.type() + service.domain();
}

QSet<QString> com_qz_tarvik_IPAddresses(const NetService &service) {
    QSet<QString> addresses;
    for (const QByteArray &address : service.addresses()) {
        const std::optional<QString> text = TVKAddressStringFromSockaddr(address);
        if (text && !text->isEmpty() && *text != QLatin1String("0.0.0.0"))
            addresses.insert(*text);
    }
    return addresses;
}

std::optional<QByteArray> com_qz_tarvik_AddressForFamily(const NetService &service, int family) {
    // Later matches overwrite earlier ones, and entries shorter than a sockaddr are skipped before
    // the family is read. The family is copied out because the byte array promises no alignment.
    std::optional<QByteArray> last;
    for (const QByteArray &address : service.addresses()) {
        sa_family_t value = 0;
        if (address.size() < qsizetype(sizeof(sockaddr)))
            continue;
        std::memcpy(&value, address.constData() + offsetof(sockaddr, sa_family), sizeof value);
        if (value == family)
            last = address;
    }
    return last;
}

QString com_qz_tarvik_IPAddressForFamily(const NetService &service, int family) {
    const auto address = com_qz_tarvik_AddressForFamily(service, family);
    if (!address)
        return {};
    return TVKAddressStringFromSockaddr(*address).value_or(QString());
}

QByteArray com_qz_tarvik_IPAddressDataForFamily(const NetService &service, int family) {
    const auto address = com_qz_tarvik_AddressForFamily(service, family);
    if (!address)
        return {};
    return TVKAddressDataFromSockaddr(*address).value_or(QByteArray());
}

QByteArray com_qz_tarvik_IPv4AddressData(const NetService &service) {
    return com_qz_tarvik_IPAddressDataForFamily(service, AF_INET);
}

QByteArray com_qz_tarvik_IPv6AddressData(const NetService &service) {
    return com_qz_tarvik_IPAddressDataForFamily(service, AF_INET6);
}

QString com_qz_tarvik_deviceUUIDString(const NetService &service) {
    // Decodes the whole TXT record anew on each call.
    return TVKSoftwareComponentInfo::com_qz_tarvik_deviceUUIDString(com_qz_tarvik_bonjourDiscoveryInfo(service));
}

std::optional<QByteArray> com_qz_tarvik_deviceUUID(const NetService &service) {
    return TVKSoftwareComponentInfo::com_qz_tarvik_deviceUUID(com_qz_tarvik_bonjourDiscoveryInfo(service));
}

} // namespace pravon::TVKBonjourPrintingExtension
