// The administrative changes the program makes on the local print server: add (or change) one
// queue with its PPD file, delete one queue. Each call answers the IPP status of the server's
// last answer (0 success; 0x0402 when it demanded credentials that were not given or not
// accepted; 0x0404 when no request could be made). When the server asks for credentials, the
// call asks its credentials block, which answers a user name and password or none (give up);
// nothing ever asks on a terminal. The real backend talks to the server through libcups; the
// simulated one answers from what a test scripted.
//
// Threads: every method blocks its caller while the server answers and may run on any thread
// but the main thread, since the credentials block usually waits for the main thread. Owns
// nothing between calls.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <utility>

namespace pravon {

struct PrintServerQueueSettings {
    QUrl printerURI;  // the queue on the local server
    QString deviceURI; // how the server reaches the device
    QString info;     // "printer-info", the human-readable queue name
    QString location; // "printer-location"; not sent when empty
};

class IPrintServerAdministration {
public:
    static constexpr int StatusOk = 0x0000;
    static constexpr int StatusNotAuthorized = 0x0402;
    static constexpr int StatusNotPossible = 0x0404;

    // A user name and password for the server, or none to give up.
    using Credentials = std::optional<std::pair<QString, QString>>;
    using CredentialsBlock = std::function<Credentials()>;

    virtual ~IPrintServerAdministration() = default;
    virtual int addModifyQueue(const PrintServerQueueSettings &settings, const QString &ppdPath,
                               const CredentialsBlock &credentials) = 0;
    virtual int deleteQueue(const QString &queueName, const CredentialsBlock &credentials) = 0;
};

} // namespace pravon
