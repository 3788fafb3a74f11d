#include "ipp/IPPServerSettings.h"

#include "platform/foundation/UserDefaults.h"

#include <QMutex>
#include <QMutexLocker>

namespace pravon {

namespace {
QMutex mutex;
QString override_;
} // namespace

QString IPPServerSettings::localServer() {
    {
        QMutexLocker lock(&mutex);
        if (!override_.isEmpty())
            return override_;
    }
    const QString env = qEnvironmentVariable("CUPS_SERVER").trimmed();
    if (!env.isEmpty() && !env.startsWith(QLatin1Char('/')))
        return env;
    const QString stored = UserDefaults::standard().stringForKey(LocalServerKey).trimmed();
    if (!stored.isEmpty() && !stored.startsWith(QLatin1Char('/')))
        return stored;
    return QStringLiteral("localhost:%1").arg(kDefaultIPPPort);
}

QString IPPServerSettings::localServerHost() {
    const QString server = localServer();
    if (server.startsWith(QLatin1Char('['))) { // [IPv6]:port
        const auto close = server.indexOf(QLatin1Char(']'));
        return close > 0 ? server.left(close + 1) : server;
    }
    const auto colon = server.lastIndexOf(QLatin1Char(':'));
    return colon > 0 ? server.left(colon) : server;
}

int IPPServerSettings::localServerPort() {
    const QString server = localServer();
    const auto colon = server.lastIndexOf(QLatin1Char(':'));
    const auto close = server.lastIndexOf(QLatin1Char(']'));
    if (colon <= close)
        return kDefaultIPPPort;
    bool ok = false;
    const int port = server.mid(colon + 1).toInt(&ok);
    return ok && port > 0 && port < 65536 ? port : kDefaultIPPPort;
}

void IPPServerSettings::setLocalServer(const QString &server) {
    QMutexLocker lock(&mutex);
    override_ = server.trimmed();
}

} // namespace pravon
