#include "platform/netstate/NetworkManagerSignalReceiver.h"

namespace pravon {

namespace {
const QString Service = QStringLiteral("org.freedesktop.NetworkManager");
// Signals of every object of the service, on any interface.
const char *const SignalNames[] = {"PropertiesChanged", "StateChanged", "DeviceAdded", "DeviceRemoved",
                                   "AccessPointAdded", "AccessPointRemoved"};
} // namespace

NetworkManagerSignalReceiver::NetworkManagerSignalReceiver(QDBusConnection bus, std::function<void()> changed)
    : bus_(std::move(bus)), changed_(std::move(changed)) {
    connected_ = bus_.isConnected();
    for (const char *name : SignalNames) {
        if (connected_)
            connected_ = bus_.connect(Service, QString(), QString(), QString::fromLatin1(name), this,
                                      SLOT(handleSignal(QDBusMessage)));
    }
}

NetworkManagerSignalReceiver::~NetworkManagerSignalReceiver() {
    if (!bus_.isConnected())
        return;
    for (const char *name : SignalNames)
        bus_.disconnect(Service, QString(), QString(), QString::fromLatin1(name), this,
                        SLOT(handleSignal(QDBusMessage)));
}

void NetworkManagerSignalReceiver::handleSignal(const QDBusMessage &) {
    if (changed_)
        changed_();
}

} // namespace pravon
