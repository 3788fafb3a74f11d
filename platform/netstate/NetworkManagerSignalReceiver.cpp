/*
 * Keeps a current picture of the Wi-Fi devices by answering change signals with full reads made of
 * chained asynchronous calls. startRead asks for the radio state and the device list, readDevice
 * follows each device to its access point's name, and deviceDone counts finished branches until
 * the last one delivers the result. The branches share one Read, kept alive by the callbacks that
 * hold it. A signal's content is not examined; it only says that a new read is due. reading_ and
 * readAgain_ fold signals that arrive during a read into a single follow-up.
 */
#include "platform/netstate/NetworkManagerSignalReceiver.h"

#include "platform/wifi/NetworkManagerClient.h"

#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QPointer>
#include <optional>

namespace pravon {

namespace {
const QString &Service = NetworkManagerClient::Service;
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// Signals of every object of the service, on any interface.
const char *const SignalNames[] = {"PropertiesChanged", "StateChanged", "DeviceAdded", "DeviceRemoved",
                                   "AccessPointAdded", "AccessPointRemoved"};

// The value of a Properties.Get reply; invalid for an error.
QVariant propertyOfReply(const QDBusMessage &reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

// The values of a Properties.GetAll reply; empty for an error.
QVariantMap propertiesOfReply(const QDBusMessage &reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return NetworkManagerClient::variantMap(reply.arguments().first());
}

// NetworkManager writes "/" where a path property refers to nothing; an empty path is treated the
// same way.
bool isNoObject(const QString &path) {
    return path.isEmpty() || path == QLatin1String("/");
}
} // namespace

// One read: the radio's power and each device's state, in NetworkManager's device order.
struct NetworkManagerSignalReceiver::Read {
    bool power = false;
    QStringList devicePaths;
    QList<std::optional<WifiDeviceState>> devices; // nullopt: not a Wi-Fi device
    // Branches still to finish: one for the radio, one for the device list and one per listed
    // device. The read is complete at 0.
    int outstanding = 0;
};

NetworkManagerSignalReceiver::NetworkManagerSignalReceiver(QDBusConnection bus, ReadHandler read, int callTimeoutMs)
    : bus_(std::move(bus)), read_(std::move(read)), callTimeoutMs_(callTimeoutMs) {
    connected_ = bus_.isConnected();
    // An empty path and interface match every object and interface. The first connection that
    // fails stops the rest, since connected_ stands for all of them.
    for (const char *name : SignalNames) {
        if (connected_)
            connected_ = bus_.connect(Service, QString(), QString(), QString::fromLatin1(name), this,
                                      SLOT(handleSignal(QDBusMessage)));
    }
    // Queued: a receiver made on another thread is moved to the main thread before it reads.
    if (connected_)
        QMetaObject::invokeMethod(this, [this] { startRead(); }, Qt::QueuedConnection);
}

NetworkManagerSignalReceiver::~NetworkManagerSignalReceiver() {
    if (!bus_.isConnected())
        return;
    for (const char *name : SignalNames)
        bus_.disconnect(Service, QString(), QString(), QString::fromLatin1(name), this,
                        SLOT(handleSignal(QDBusMessage)));
}

// However many signals come during a read, they set one flag and cost one further read. That read
// is needed, because the running one may have passed a device before it changed.
void NetworkManagerSignalReceiver::handleSignal(const QDBusMessage &) {
    if (reading_)
        readAgain_ = true;
    else
        startRead();
}

// Sends one call and passes its reply to done. An error or a timeout also arrives as a reply, so
// done runs then too, which the count in deviceDone depends on.
void NetworkManagerSignalReceiver::callAsync(const QString &path, const QString &interface, const QString &method,
                                             const QVariantList &arguments,
                                             std::function<void(const QDBusMessage &)> done) {
    QDBusMessage message = QDBusMessage::createMethodCall(Service, path, interface, method);
    message.setArguments(arguments);
    // Parented to the receiver: a call still in flight when it goes calls nothing.
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, callTimeoutMs_), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, done = std::move(done)] {
        // Deferred, because the watcher is the sender of the signal being handled.
        watcher->deleteLater();
        done(watcher->reply());
    });
}

void NetworkManagerSignalReceiver::startRead() {
    reading_ = true;
    // Cleared at the start, so that only signals from now on ask for another read.
    readAgain_ = false;
    auto read = std::make_shared<Read>();
    read->outstanding = 2;
    callAsync(NetworkManagerClient::ManagerPath, PropertiesInterface, QStringLiteral("Get"),
              {NetworkManagerClient::ManagerInterface, QStringLiteral("WirelessEnabled")},
              [this, read](const QDBusMessage &reply) {
                  read->power = propertyOfReply(reply).toBool();
                  deviceDone(read);
              });
    callAsync(NetworkManagerClient::ManagerPath, NetworkManagerClient::ManagerInterface, QStringLiteral("GetDevices"),
              {}, [this, read](const QDBusMessage &reply) {
                  if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                      read->devicePaths = NetworkManagerClient::objectPaths(reply.arguments().first());
                  // Sized up front with nullopt, so replies in any order fill their own index and
                  // the device order is kept.
                  read->devices = QList<std::optional<WifiDeviceState>>(read->devicePaths.size());
                  // Raised before this reply's own deviceDone, so the count cannot reach 0 with
                  // devices unread. With two devices and the radio answering last it goes 2, 4, 3,
                  // then 2 and 1 for the devices and 0 for the radio.
                  read->outstanding += int(read->devicePaths.size());
                  for (int i = 0; i < read->devicePaths.size(); ++i)
                      readDevice(read, i);
                  deviceDone(read);
              });
}

// A device: its type, interface and active connection; for an activated connection the access
// point (the device's active one, else the connection's specific object) and its name.
void NetworkManagerSignalReceiver::readDevice(const std::shared_ptr<Read> &read, int index) {
    // Each path through the nested callbacks must reach deviceDone exactly once. A missing call
    // would leave reading_ set and hold back later reads; an extra one would end the read early.
    const QString device = read->devicePaths.at(index);
    callAsync(device, PropertiesInterface, QStringLiteral("GetAll"), {NetworkManagerClient::DeviceInterface},
              [this, read, index, device](const QDBusMessage &reply) {
                  const QVariantMap props = propertiesOfReply(reply);
                  WifiDeviceState state;
                  state.interfaceName = props.value(QStringLiteral("Interface")).toString();
                  if (props.value(QStringLiteral("DeviceType")).toUInt() != 2 || state.interfaceName.isEmpty())
                      return deviceDone(read);
                  // Stored before the network is known, so a Wi-Fi device that has not joined one
                  // is still reported.
                  read->devices[index] = state;
                  const QString active = NetworkManagerClient::objectPath(props.value(QStringLiteral("ActiveConnection")));
                  if (isNoObject(active))
                      return deviceDone(read);
                  callAsync(active, PropertiesInterface, QStringLiteral("GetAll"),
                            {NetworkManagerClient::ActiveConnectionInterface},
                            [this, read, index, device](const QDBusMessage &connectionReply) {
                                const QVariantMap connection = propertiesOfReply(connectionReply);
                                // Joined only once activated (NM_ACTIVE_CONNECTION_STATE_ACTIVATED).
                                if (connection.value(QStringLiteral("State")).toUInt() != 2)
                                    return deviceDone(read);
                                const QString specific =
                                    NetworkManagerClient::objectPath(connection.value(QStringLiteral("SpecificObject")));
                                callAsync(device, PropertiesInterface, QStringLiteral("Get"),
                                          {NetworkManagerClient::WirelessInterface, QStringLiteral("ActiveAccessPoint")},
                                          [this, read, index, specific](const QDBusMessage &apReply) {
                                              QString ap = NetworkManagerClient::objectPath(propertyOfReply(apReply));
                                              if (isNoObject(ap))
                                                  ap = specific;
                                              if (isNoObject(ap))
                                                  return deviceDone(read);
                                              callAsync(ap, PropertiesInterface, QStringLiteral("Get"),
                                                        {NetworkManagerClient::AccessPointInterface, QStringLiteral("Ssid")},
                                                        [this, read, index](const QDBusMessage &ssidReply) {
                                                            // The optional was filled before this call was made,
                                                            // so it holds a value here. A failed reply gives an
                                                            // empty ssid.
                                                            read->devices[index]->ssid =
                                                                propertyOfReply(ssidReply).toByteArray();
                                                            deviceDone(read);
                                                        });
                                          });
                            });
              });
}

// Ends one branch; the last one builds the list, leaving out devices that are not Wi-Fi.
void NetworkManagerSignalReceiver::deviceDone(const std::shared_ptr<Read> &read) {
    if (--read->outstanding > 0)
        return;
    QList<WifiDeviceState> devices;
    for (const std::optional<WifiDeviceState> &device : read->devices) {
        if (!device)
            continue;
        devices.append(*device);
        // The radio's reply may come after those of the devices, so its state is added only here.
        devices.last().powerOn = read->power;
    }
    reading_ = false;
    // The handler may delete this receiver, as stopWatching does when called on the receiver's own
    // thread, so members are used afterwards only if it still exists.
    const QPointer<NetworkManagerSignalReceiver> alive(this);
    if (read_)
        read_(devices);
    if (alive && readAgain_)
        startRead();
}

} // namespace pravon
