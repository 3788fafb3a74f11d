// Takes apart printer URIs (as text: a "dnssd" URI's host is a DNS-SD service instance name,
// which a URL host cannot hold): the service name, type and domain of a "dnssd" or "ippusb"
// URI's host, and the serial number in the query of a "usb" URI. Stateless; any thread.
#pragma once

#include <QString>
#include <optional>

namespace pravon {

class VKPrinterURLParser {
public:
    struct BonjourName {
        QString name;
        QString type;   // as written in the host, without a final dot ("_ipp._tcp")
        QString domain; // "local."
    };
    // The URI's host (percent-decoded) matched against "^(.+)\.(.+\..+)\.(.+)$"; none when the
    // URI has no host or the host does not match.
    static std::optional<BonjourName> parseBonjourURL(const QString &uri);
    // The text after "serial=" up to the next "&" or the end, in a query of the URI; none
    // without it.
    static std::optional<QString> serialNumberFromUSBURL(const QString &uri);
};

} // namespace pravon
