#include "platform/power/LogindIdleSleepInhibitor.h"

#include "platform/power/LogindSleepWakeSource.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>

namespace pravon {

namespace {

// The lock lives as long as this copy of logind's descriptor is open.
class LogindHold : public IIdleSleepInhibitor::Hold {
public:
    explicit LogindHold(QDBusUnixFileDescriptor descriptor) : descriptor_(std::move(descriptor)) {}

private:
    QDBusUnixFileDescriptor descriptor_;
};

} // namespace

IIdleSleepInhibitorRef LogindIdleSleepInhibitor::systemInhibitor() {
    static const IIdleSleepInhibitorRef inhibitor = std::make_shared<LogindIdleSleepInhibitor>();
    return inhibitor;
}

std::unique_ptr<IIdleSleepInhibitor::Hold> LogindIdleSleepInhibitor::begin(const QString &who,
                                                                           const QString &why) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return nullptr;
    QDBusMessage call =
        QDBusMessage::createMethodCall(LogindSleepWakeSource::Service, LogindSleepWakeSource::Path,
                                       LogindSleepWakeSource::Interface, QStringLiteral("Inhibit"));
    call << What << who << why << Mode;
    const QDBusMessage reply = bus.call(call, QDBus::Block, CallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return nullptr;
    const QDBusUnixFileDescriptor descriptor =
        reply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
    if (!descriptor.isValid())
        return nullptr;
    return std::make_unique<LogindHold>(descriptor);
}

} // namespace pravon
