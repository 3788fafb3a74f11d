// Receives NetworkManager's change signals (properties, device state, devices and access points
// added or removed) on the system bus and, for them, reads the Wi-Fi devices' state (power,
// interface, joined network) with asynchronous calls: a signal never blocks the thread it comes
// on. One read runs at a time; signals that come during a read start one more read after it.
// Each finished read is handed to the callback (the first one is started at construction).
//
// Threads: lives on the main thread, where QtDBus delivers the signals and the replies; the
// callback runs there. Owns: the signal connections and the calls in flight.
#pragma once

#include "platform/wifi/WifiTypes.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <functional>

namespace pravon {

class NetworkManagerSignalReceiver : public QObject {
    Q_OBJECT
public:
    using ReadHandler = std::function<void(const QList<WifiDeviceState> &)>;

    NetworkManagerSignalReceiver(QDBusConnection bus, ReadHandler read, int callTimeoutMs = 3000);
    ~NetworkManagerSignalReceiver() override;
    // Whether every connection was made.
    bool isConnected() const { return connected_; }

public Q_SLOTS:
    void handleSignal(const QDBusMessage &message);

private:
    struct Read;
    void startRead();
    void readDevice(const std::shared_ptr<Read> &read, int index);
    void deviceDone(const std::shared_ptr<Read> &read);
    void callAsync(const QString &path, const QString &interface, const QString &method, const QVariantList &arguments,
                   std::function<void(const QDBusMessage &)> done);

    QDBusConnection bus_;
    ReadHandler read_;
    int callTimeoutMs_;
    bool connected_ = false;
    bool reading_ = false;
    bool readAgain_ = false;
};

} // namespace pravon
