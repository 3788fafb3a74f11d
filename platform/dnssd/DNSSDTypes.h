// Plain values of the DNS-SD layer: a service's identity (name, type, domain), what resolving
// it gives, and the events a browse reports. Copied freely between threads.
//
// Types and domains are written as the rest of the program writes them, fully qualified with
// their final dot ("_ipp._tcp.", "local."); host names too ("printer.local.").
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace pravon {

struct DNSSDServiceKey {
    QString name;
    QString type;
    QString domain;
    bool operator==(const DNSSDServiceKey &) const = default;
    bool operator<(const DNSSDServiceKey &other) const {
        if (name != other.name)
            return name < other.name;
        if (type != other.type)
            return type < other.type;
        return domain < other.domain;
    }
};

struct DNSSDResolvedService {
    QString hostName;
    int port = -1;
    // The TXT record in DNS wire form (length-prefixed strings); empty when the service has none.
    QByteArray TXTRecordData;
    // Socket addresses (struct sockaddr_in / sockaddr_in6 bytes, port included).
    QList<QByteArray> addresses;
};

// Where a browse looks: every interface, or only the loopback interface (the services this
// computer announces to itself, such as the IPP-over-USB daemon's).
enum class DNSSDInterfaces { Any, Loopback };

struct DNSSDBrowseEvent {
    enum class Kind { Found, Removed, Failed };
    Kind kind = Kind::Found;
    DNSSDServiceKey key;     // Found, Removed
    bool moreComing = false; // Found, Removed
    QVariantMap errorDict;   // Failed
};

// The error dictionaries handed to delegates, as the rest of the program reads them.
namespace DNSSDErrorKeys {
inline const QString ErrorCode = QStringLiteral("NSNetServicesErrorCode");
inline const QString ErrorDomain = QStringLiteral("NSNetServicesErrorDomain");
inline const QString Description = QStringLiteral("NSLocalizedDescription");
} // namespace DNSSDErrorKeys

namespace DNSSDErrorCodes {
inline constexpr int Unknown = -72000;
inline constexpr int NotFound = -72002;
inline constexpr int ActivityInProgress = -72003;
inline constexpr int BadArgument = -72004;
inline constexpr int Cancelled = -72005;
inline constexpr int Timeout = -72007;
} // namespace DNSSDErrorCodes

QVariantMap makeDNSSDErrorDict(int code, const QString &description);

} // namespace pravon
