// Asks polkit, the system's authorization authority, whether this process may perform an
// action, letting polkit ask the user through the session's authentication agent, and reads the
// answer as one of the outcomes a person can give: granted, dismissed (the prompt was closed or
// the request cancelled), or not authorized.
//
// Threads: check() blocks its caller until polkit answers or the time-out passes; cancel() may
// be called from any thread, also before the check it names has started, and never waits. The
// bus is asked of its provider when a check needs it, never when the authority is made, so that
// making one does not wait for the bus; a cancel uses the bus only when it is connected already
// (a check not yet sent finds its id cancelled before it sends). Owns: the bus providers and the
// set of cancelled request ids.
#pragma once

#include "platform/netlocation/INetworkLocationBackend.h"

#include <QDBusConnection>
#include <QMap>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace pravon {

class PolkitAuthority {
public:
    static inline const QString Service = QStringLiteral("org.freedesktop.PolicyKit1");
    static inline const QString AuthorityPath = QStringLiteral("/org/freedesktop/PolicyKit1/Authority");
    static inline const QString AuthorityInterface = QStringLiteral("org.freedesktop.PolicyKit1.Authority");
    static inline const QString CancelledErrorName = QStringLiteral("org.freedesktop.PolicyKit1.Error.Cancelled");
    // The detail polkit sets on an answer when the user closed the authentication dialog.
    static inline const QString DismissedDetail = QStringLiteral("polkit.dismissed");

    // `bus` gives the system bus connection and may block while it is first connected;
    // `busIfConnected` gives it without waiting, a connection that is not connected until then.
    PolkitAuthority(std::function<QDBusConnection()> bus,
                    std::function<QDBusConnection()> busIfConnected,
                    std::chrono::milliseconds timeout);

    // Whether this process may perform `action`; the user may be asked. The answer of a request
    // cancelled through `cancellationId` is Dismissed.
    LocationAuthorization check(const QString &action, const QString &cancellationId) const;
    void cancel(const QString &cancellationId) const;
    // Drops a cancel recorded for `cancellationId` (a request of several checks, once they are
    // over: a granted check leaves its request's cancel recorded for the checks that follow).
    void forget(const QString &cancellationId) const;

    // The outcome of an answer (is authorized, is challenge, details).
    static LocationAuthorization outcomeOf(bool authorized, bool challenge, const QMap<QString, QString> &details);

private:
    bool isCancelled(const QString &cancellationId) const;
    bool takeCancelled(const QString &cancellationId) const;
    static void sendCancel(const QDBusConnection &bus, const QString &cancellationId);

    std::function<QDBusConnection()> bus_;
    std::function<QDBusConnection()> busIfConnected_;
    std::chrono::milliseconds timeout_;
    // Shared by the copies of one authority, so that a cancel reaches the check under way.
    struct Cancellations {
        std::mutex mutex;
        QSet<QString> ids;
    };
    std::shared_ptr<Cancellations> cancellations_;
};

} // namespace pravon
