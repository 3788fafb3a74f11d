// Socket-address helpers: numeric strings of addresses (link-local IPv6 with its interface
// zone), the local interface of a network stream's socket. Addresses are socket-address
// structures held in byte arrays. Stateless; any thread.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <sys/socket.h>

namespace pravon {

class HttpReadStream;

class VKSocketTools {
public:
    static std::optional<QString> IPV4AddressStringFromAddresses(const QList<QByteArray> &addresses);
    static std::optional<QStringList> IPV6AddressStringsFromAddresses(const QList<QByteArray> &addresses);
    static std::optional<QStringList> stringsFromAddresses(const QList<QByteArray> &addresses);
    // The name of the local interface the stream's socket used (when its header completed).
    static std::optional<QString> interfaceNameForNetworkStream(const HttpReadStream &stream);
    static std::optional<QString> addressWithFamily(int family, const QList<QByteArray> &addresses);
    // The numeric host; a link-local IPv6 address gets "%" and its interface's name when its scope
    // identifier names one.
    static std::optional<QString> addressStringFromAddress(const sockaddr *address);
    static std::optional<QString> addressStringFromAddress(const QByteArray &address);
    // The first interface holding exactly this address.
    static std::optional<QString> interfaceNameForAddress(const sockaddr *address);
    static int nativeSocketForNetworkStream(const HttpReadStream &stream);
};

} // namespace pravon
