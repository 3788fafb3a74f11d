// Service objects made from a name, a type and TXT entries, without a daemon, for the Bonjour
// tests.
#pragma once

#include "discovery/bonjour/TVKBonjourService.h"
#include "discovery/bonjour/TVKBonjourServices.h"
#include "platform/dnssd/DNSSDSocketAddress.h"
#include "platform/dnssd/DNSSDTXTRecord.h"
#include "platform/dnssd/NetService.h"

namespace pravon::test {

// Builds Bonjour test services in three layers: resolved data from TXT entries and addresses, a
// NetService in the "local." domain around that data, and the print service made from the
// NetService. The port goes into the data and into every socket address, so the two agree.
// Addresses must be numeric host text, because the parse result is dereferenced directly.
inline DNSSDResolvedService resolvedData(const QList<QByteArray> &txt,
                                         const QStringList &addresses = {"192.168.1.20"},
                                         const QString &hostName = "printer.local.", int port = 631) {
    DNSSDResolvedService data;
    data.hostName = hostName;
    data.port = port;
    // No entries give an empty byte array rather than an encoded record, so a test can present a
    // service without TXT data.
    data.TXTRecordData = txt.isEmpty() ? QByteArray() : DNSSDTXTRecord::dataFromEntries(txt);
    for (const QString &address : addresses)
        data.addresses.append(*DNSSDSocketAddress::fromNumericHost(address, quint16(port)));
    return data;
}

inline std::shared_ptr<NetService> resolvedNetService(const QString &name, const QString &type,
                                                      const QList<QByteArray> &txt,
                                                      const QStringList &addresses = {"192.168.1.20"},
                                                      const QString &hostName = "printer.local.") {
    return NetService::makeResolved({name, type, "local."}, resolvedData(txt, addresses, hostName));
}

inline std::shared_ptr<TVKBonjourService> makeService(const QString &type, const QList<QByteArray> &txt,
                                                      const QString &name = "Office Printer") {
    // Registration runs on each call, before the service is made, so a test needs no set-up of its
    // own.
    TVKBonjourServices::registerClasses();
    return TVKBonjourService::printServiceForNetService(resolvedNetService(name, type, txt));
}

} // namespace pravon::test
