// Receives NetworkManager's change signals (properties, device state, devices added or removed)
// on the system bus and calls one function for each. Threads: lives on the main thread, where
// QtDBus delivers the signals; the function runs there. Owns: the signal connections.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <functional>

namespace pravon {

class NetworkManagerSignalReceiver : public QObject {
    Q_OBJECT
public:
    NetworkManagerSignalReceiver(QDBusConnection bus, std::function<void()> changed);
    ~NetworkManagerSignalReceiver() override;
    // Whether every connection was made.
    bool isConnected() const { return connected_; }

public Q_SLOTS:
    void handleSignal(const QDBusMessage &message);

private:
    QDBusConnection bus_;
    std::function<void()> changed_;
    bool connected_ = false;
};

} // namespace pravon
