// Service objects made from a name, a type and TXT entries, without a daemon, and run-loop
// spinning for the Bonjour tests.
#pragma once

#include "DNSSDSocketAddress.h"
#include "DNSSDTXTRecord.h"
#include "NetService.h"
#include "RunLoop.h"
#include "TVKBonjourService.h"
#include "TVKBonjourServices.h"

#include <chrono>
#include <functional>

namespace pravon::test {

inline DNSSDResolvedService resolvedData(const QList<QByteArray> &txt, const QStringList &addresses = {"192.168.1.20"},
                                         const QString &hostName = "printer.local.", int port = 631) {
    DNSSDResolvedService data;
    data.hostName = hostName;
    data.port = port;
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
    TVKBonjourServices::registerClasses();
    return TVKBonjourService::printServiceForNetService(resolvedNetService(name, type, txt));
}

inline bool spinUntil(const std::function<bool()> &condition, std::chrono::milliseconds limit) {
    const auto deadline = RunLoop::Clock::now() + limit;
    while (!condition()) {
        if (RunLoop::Clock::now() >= deadline)
            return false;
        RunLoop::current()->runOnce(deadline);
    }
    return true;
}

inline void spinFor(std::chrono::milliseconds duration) {
    const auto deadline = RunLoop::Clock::now() + duration;
    while (RunLoop::Clock::now() < deadline)
        RunLoop::current()->runOnce(deadline);
}

} // namespace pravon::test
