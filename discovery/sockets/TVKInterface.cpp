/*
 * Turns the raw bytes of an interface address into numeric text once, at construction, and tells
 * whether another address lies in the same subnet.
 */
#include "discovery/sockets/TVKInterface.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace pravon {

TVKInterface::TVKInterface(QString name, std::uint8_t family, QByteArray addressData, QByteArray netmaskData,
                           quint16 port)
    : name_(std::move(name)), family_(family), addressData_(std::move(addressData)),
      netmaskData_(std::move(netmaskData)), port_(port) {
    char text[INET6_ADDRSTRLEN] = {};
    // inet_ntop reads 4 or 16 bytes according to the family, so any other size is passed over and
    // the text stays empty.
    if ((family_ == AF_INET && addressData_.size() == 4) || (family_ == AF_INET6 && addressData_.size() == 16)) {
        if (inet_ntop(family_, addressData_.constData(), text, sizeof text))
            address_ = QString::fromLatin1(text);
    }
}

bool TVKInterface::isInSameNetworkWithAddress(const QString &address) const {
    const qsizetype length = family_ == AF_INET ? 4 : family_ == AF_INET6 ? 16 : 0;
    if (length == 0 || addressData_.size() != length || netmaskData_.size() != length)
        return false;
    unsigned char other[16] = {};
    if (inet_pton(family_, address.toLatin1().constData(), other) != 1)
        return false;
    for (qsizetype i = 0; i < length; ++i) {
        const auto mask = static_cast<unsigned char>(netmaskData_[i]);
        if ((static_cast<unsigned char>(addressData_[i]) & mask) != (other[i] & mask))
            return false;
    }
    return true;
}

} // namespace pravon
