// Watches the StateChanged(state, reason) signals of NetworkManager's active connections and
// keeps, for each active connection that ended (deactivating or deactivated), the reason it gave
// (NMActiveConnectionStateReason). NetworkManager gives that reason only with the signal: no
// property carries it, and a failed activation leaves the bus right after.
//
// Threads: the thread that makes it, which must have an event dispatcher (the main thread or a
// worker-pool thread): QtDBus posts each signal to that thread, so made before an activation
// starts and spun by wait(), it sees the signals of that activation, also those sent before the
// activation call answered. It also keeps the reason each device gave when it failed (the
// devices' StateChanged(new, old, reason) with new 120, NMDeviceStateReason): NetworkManager ends
// a Wi-Fi activation whose pass phrase was refused as DEVICE_DISCONNECTED, the cause in the
// device's reason. Owns: its signal connections.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QObject>
#include <chrono>
#include <optional>

class QEventLoop;

namespace pravon {

class ActiveConnectionStateWatch : public QObject {
    Q_OBJECT
public:
    explicit ActiveConnectionStateWatch(QDBusConnection bus);
    ~ActiveConnectionStateWatch() override;

    bool isConnected() const { return connected_; }
    // The reason the active connection at `path` ended with, once its ending was signalled
    // (signals already delivered to this thread are taken in first).
    std::optional<unsigned> endReason(const QString &path);
    // Runs this thread's events until the active connection at `path` signals a state change
    // or `timeout` has passed.
    void wait(const QString &path, std::chrono::milliseconds timeout);
    // The reason the device at `path` failed with, once its failure was signalled.
    std::optional<unsigned> deviceFailureReason(const QString &path);

public Q_SLOTS:
    void handleStateChanged(const QDBusMessage &message);
    void handleDeviceStateChanged(const QDBusMessage &message);

private:
    QDBusConnection bus_;
    bool connected_ = false;
    bool deviceConnected_ = false;
    QHash<QString, unsigned> endReasons_;
    QHash<QString, unsigned> deviceFailureReasons_;
    QString awaited_;
    QEventLoop *loop_ = nullptr;
};

} // namespace pravon
