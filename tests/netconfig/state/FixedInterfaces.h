#pragma once
// An interface provider that answers a fixed list, for tests of what reads the local interfaces.
// Any thread; owns its list.

#include "netconfig/state/TVKInterfaceProvider.h"

#include <sys/socket.h>

#include <QStringList>

#include <utility>

namespace pravon {

class FixedInterfaces : public TVKInterfaceProvider {
public:
    explicit FixedInterfaces(QList<TVKInterface> list) : list_(std::move(list)) {}
    // One IPv4 interface of each name, all with 192.168.1.20/24.
    explicit FixedInterfaces(const QStringList &names) {
        for (const QString &name : names)
            list_.append(TVKInterface(name, AF_INET, QByteArray("\xc0\xa8\x01\x14", 4), QByteArray("\xff\xff\xff\x00", 4)));
    }
    QList<TVKInterface> interfaces() const override { return list_; }

private:
    QList<TVKInterface> list_;
};

} // namespace pravon
