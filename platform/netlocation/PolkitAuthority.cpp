#include "platform/netlocation/PolkitAuthority.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFile>
#include <QVariantMap>
#include <unistd.h>

namespace pravon {

namespace {

// The process's start time in clock ticks since boot (field 22 of /proc/self/stat), which polkit
// uses with the process id to tell this process from a later one with the same id.
quint64 processStartTime() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The command name (field 2) is in parentheses and may hold spaces: count after its end.
    const int end = text.lastIndexOf(')');
    if (end < 0)
        return 0;
    const QList<QByteArray> fields = text.mid(end + 1).simplified().split(' ');
    return fields.size() > 19 ? fields.at(19).toULongLong() : 0; // fields from the 3rd on
}

QVariant subjectArgument() {
    QDBusArgument subject;
    subject.beginStructure();
    subject << QStringLiteral("unix-process");
    subject << QVariantMap{{QStringLiteral("pid"), QVariant::fromValue(uint(::getpid()))},
                           {QStringLiteral("start-time"), QVariant::fromValue(processStartTime())},
                           {QStringLiteral("uid"), QVariant::fromValue(int(::getuid()))}};
    subject.endStructure();
    return QVariant::fromValue(subject);
}

QVariant emptyDetailsArgument() {
    QDBusArgument details;
    details.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QString>());
    details.endMap();
    return QVariant::fromValue(details);
}

// CheckAuthorization's flag that lets polkit ask the user.
constexpr uint AllowUserInteraction = 1;

} // namespace

PolkitAuthority::PolkitAuthority(std::function<QDBusConnection()> bus,
                                 std::function<QDBusConnection()> busIfConnected,
                                 std::chrono::milliseconds timeout)
    : bus_(std::move(bus)), busIfConnected_(std::move(busIfConnected)), timeout_(timeout),
      cancellations_(std::make_shared<Cancellations>()) {}

LocationAuthorization PolkitAuthority::outcomeOf(bool authorized, bool challenge, const QMap<QString, QString> &details) {
    (void)challenge; // a challenge left unanswered grants nothing either
    if (authorized)
        return LocationAuthorization::Authorized;
    const QString dismissed = details.value(DismissedDetail).toLower();
    if (dismissed == QLatin1String("true") || dismissed == QLatin1String("1"))
        return LocationAuthorization::Dismissed;
    return LocationAuthorization::NotAuthorized;
}

bool PolkitAuthority::isCancelled(const QString &cancellationId) const {
    std::lock_guard lock(cancellations_->mutex);
    return cancellations_->ids.contains(cancellationId);
}

void PolkitAuthority::sendCancel(const QDBusConnection &bus, const QString &cancellationId) {
    QDBusMessage message = QDBusMessage::createMethodCall(Service, AuthorityPath, AuthorityInterface,
                                                          QStringLiteral("CancelCheckAuthorization"));
    message.setArguments({cancellationId});
    bus.send(message);
}

bool PolkitAuthority::takeCancelled(const QString &cancellationId) const {
    std::lock_guard lock(cancellations_->mutex);
    return cancellations_->ids.remove(cancellationId);
}

LocationAuthorization PolkitAuthority::check(const QString &action, const QString &cancellationId) const {
    if (takeCancelled(cancellationId))
        return LocationAuthorization::Dismissed;
    const QDBusConnection bus = bus_ ? bus_() : QDBusConnection(QString());
    if (!bus.isConnected())
        return LocationAuthorization::Failed;
    // Cancelled while the bus was being connected: nothing has reached polkit yet.
    if (takeCancelled(cancellationId))
        return LocationAuthorization::Dismissed;
    QDBusMessage message =
        QDBusMessage::createMethodCall(Service, AuthorityPath, AuthorityInterface, QStringLiteral("CheckAuthorization"));
    message.setArguments({subjectArgument(), action, emptyDetailsArgument(), AllowUserInteraction, cancellationId});
    QDBusPendingCall pending = bus.asyncCall(message, int(timeout_.count()));
    // A cancel made while the request was being built went out before it, and polkit knew no
    // such request then: it is sent again, after the request, which polkit answers in order. A
    // cancel made from now on is sent after the request by itself.
    if (isCancelled(cancellationId))
        sendCancel(bus, cancellationId);
    pending.waitForFinished();
    const QDBusMessage reply = pending.reply();
    if (reply.type() == QDBusMessage::ErrorMessage)
        return takeCancelled(cancellationId) || reply.errorName() == CancelledErrorName
                   ? LocationAuthorization::Dismissed
                   : LocationAuthorization::Failed;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty() ||
        reply.arguments().first().userType() != qMetaTypeId<QDBusArgument>()) {
        takeCancelled(cancellationId);
        return LocationAuthorization::Failed;
    }
    const QDBusArgument result = reply.arguments().first().value<QDBusArgument>();
    bool authorized = false;
    bool challenge = false;
    QMap<QString, QString> details;
    result.beginStructure();
    result >> authorized >> challenge >> details;
    result.endStructure();
    // A grant that came after the request was cancelled still holds: the user gave it. The
    // cancel stays recorded, so that a further check of the same request ends at once; forget()
    // drops it.
    const LocationAuthorization outcome = outcomeOf(authorized, challenge, details);
    if (outcome != LocationAuthorization::Authorized)
        takeCancelled(cancellationId);
    return outcome;
}

void PolkitAuthority::forget(const QString &cancellationId) const {
    takeCancelled(cancellationId);
}

void PolkitAuthority::cancel(const QString &cancellationId) const {
    {
        std::lock_guard lock(cancellations_->mutex);
        cancellations_->ids.insert(cancellationId);
    }
    // Without a connection yet no check has been sent: the id recorded above is enough.
    if (busIfConnected_)
        if (const QDBusConnection bus = busIfConnected_(); bus.isConnected())
            sendCancel(bus, cancellationId);
}

} // namespace pravon
