#include "platform/wifi/ActiveConnectionStateWatch.h"

#include "platform/wifi/NetworkManagerClient.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace pravon {

namespace {
const QString SignalName = QStringLiteral("StateChanged");
// NMActiveConnectionState: 3 deactivating, 4 deactivated.
constexpr unsigned Deactivating = 3;
// NMDeviceState: 120 failed.
constexpr unsigned DeviceFailed = 120;
} // namespace

ActiveConnectionStateWatch::ActiveConnectionStateWatch(QDBusConnection bus) : bus_(std::move(bus)) {
    // Every active connection's path: the one of the coming activation is not known yet.
    connected_ = bus_.isConnected() &&
                 bus_.connect(NetworkManagerClient::Service, QString(), NetworkManagerClient::ActiveConnectionInterface,
                              SignalName, this, SLOT(handleStateChanged(QDBusMessage)));
    deviceConnected_ = connected_ && bus_.connect(NetworkManagerClient::Service, QString(),
                                                  NetworkManagerClient::DeviceInterface, SignalName, this,
                                                  SLOT(handleDeviceStateChanged(QDBusMessage)));
}

ActiveConnectionStateWatch::~ActiveConnectionStateWatch() {
    if (connected_)
        bus_.disconnect(NetworkManagerClient::Service, QString(), NetworkManagerClient::ActiveConnectionInterface,
                        SignalName, this, SLOT(handleStateChanged(QDBusMessage)));
    if (deviceConnected_)
        bus_.disconnect(NetworkManagerClient::Service, QString(), NetworkManagerClient::DeviceInterface,
                        SignalName, this, SLOT(handleDeviceStateChanged(QDBusMessage)));
}

void ActiveConnectionStateWatch::handleStateChanged(const QDBusMessage &message) {
    const QVariantList arguments = message.arguments();
    if (arguments.size() < 2)
        return;
    if (arguments.at(0).toUInt() >= Deactivating)
        endReasons_.insert(message.path(), arguments.at(1).toUInt());
    if (loop_ && message.path() == awaited_)
        loop_->quit();
}

void ActiveConnectionStateWatch::handleDeviceStateChanged(const QDBusMessage &message) {
    const QVariantList arguments = message.arguments();
    if (arguments.size() < 3)
        return;
    if (arguments.at(0).toUInt() == DeviceFailed)
        deviceFailureReasons_.insert(message.path(), arguments.at(2).toUInt());
    if (loop_ && message.path() == awaited_)
        loop_->quit();
}

std::optional<unsigned> ActiveConnectionStateWatch::deviceFailureReason(const QString &path) {
    QCoreApplication::sendPostedEvents(this);
    const auto found = deviceFailureReasons_.constFind(path);
    if (found == deviceFailureReasons_.constEnd())
        return std::nullopt;
    return *found;
}

std::optional<unsigned> ActiveConnectionStateWatch::endReason(const QString &path) {
    QCoreApplication::sendPostedEvents(this);
    const auto found = endReasons_.constFind(path);
    if (found == endReasons_.constEnd())
        return std::nullopt;
    return *found;
}

void ActiveConnectionStateWatch::wait(const QString &path, std::chrono::milliseconds timeout) {
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeout);
    awaited_ = path;
    loop_ = &loop;
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    loop_ = nullptr;
    awaited_.clear();
}

} // namespace pravon
