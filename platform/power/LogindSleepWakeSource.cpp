#include "platform/power/LogindSleepWakeSource.h"

#include <QDBusConnection>
#include <QObject>

namespace pravon {

namespace {

// Receives the signal on the thread that made it (QtDBus delivers to the receiver's thread).
class PrepareForSleepReceiver : public QObject, public ISleepWakeSource::Registration {
    Q_OBJECT
public:
    explicit PrepareForSleepReceiver(ISleepWakeSource::Handler handler) : handler_(std::move(handler)) {}
    ~PrepareForSleepReceiver() override {
        if (connected_)
            QDBusConnection::systemBus().disconnect(LogindSleepWakeSource::Service, LogindSleepWakeSource::Path,
                                                    LogindSleepWakeSource::Interface, LogindSleepWakeSource::Signal,
                                                    this, SLOT(prepareForSleep(bool)));
    }
    bool connectToBus() {
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected())
            return false;
        connected_ = bus.connect(LogindSleepWakeSource::Service, LogindSleepWakeSource::Path,
                                 LogindSleepWakeSource::Interface, LogindSleepWakeSource::Signal, this,
                                 SLOT(prepareForSleep(bool)));
        return connected_;
    }

public slots:
    void prepareForSleep(bool start) {
        if (handler_)
            handler_(start ? SleepWakeMessage::WillSleep : SleepWakeMessage::HasPoweredOn);
    }

private:
    ISleepWakeSource::Handler handler_;
    bool connected_ = false;
};

} // namespace

ISleepWakeSourceRef LogindSleepWakeSource::systemSource() {
    static const ISleepWakeSourceRef source = std::make_shared<LogindSleepWakeSource>();
    return source;
}

std::unique_ptr<ISleepWakeSource::Registration> LogindSleepWakeSource::registerForSystemPower(Handler handler) {
    auto receiver = std::make_unique<PrepareForSleepReceiver>(std::move(handler));
    if (!receiver->connectToBus())
        return nullptr;
    return receiver;
}

} // namespace pravon

#include "LogindSleepWakeSource.moc"
