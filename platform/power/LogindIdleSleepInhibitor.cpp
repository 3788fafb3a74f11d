#include "platform/power/LogindIdleSleepInhibitor.h"

#include "platform/power/LogindSleepWakeSource.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>

namespace pravon {

namespace {

// What a hold and its pending call share: the call's answer outlives a hold released before it.
struct HoldState {
    bool released = false;
    QDBusUnixFileDescriptor descriptor;
};

// The lock lives as long as this copy of logind's descriptor is open. The descriptor comes with
// logind's answer, after begin() has returned; a hold released before that lets the descriptor go
// as soon as it arrives.
class LogindHold : public IIdleSleepInhibitor::Hold {
public:
    explicit LogindHold(std::shared_ptr<HoldState> state) : state_(std::move(state)) {}
    ~LogindHold() override {
        state_->released = true;
        state_->descriptor = QDBusUnixFileDescriptor();
    }

private:
    std::shared_ptr<HoldState> state_;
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
    auto state = std::make_shared<HoldState>();
    // The answer is waited for on the event loop: a login manager that is slow to answer holds
    // up nothing.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, CallTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [state](QDBusPendingCallWatcher *done) {
                         done->deleteLater();
                         const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *done;
                         if (reply.isError() || state->released)
                             return;
                         const QDBusUnixFileDescriptor descriptor = reply.value();
                         if (descriptor.isValid())
                             state->descriptor = descriptor;
                     });
    return std::make_unique<LogindHold>(std::move(state));
}

} // namespace pravon
