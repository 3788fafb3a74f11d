// The real DNS-SD backend: the Avahi client library talking to avahi-daemon over D-Bus, one
// client per thread, driven by that thread's event dispatcher (AvahiQtPoll); resolves go to the
// daemon as asynchronous D-Bus calls of the thread's session (AvahiResolveCalls), many in flight
// at once. The client waits for a daemon that is not there yet and starts over when the daemon
// goes away; browses then report their services removed and find them again once the daemon is
// back.
//
// The client library is loaded by the first session or host-name question (AvahiLibrary), not at
// program start. When it cannot be loaded, every browse and resolve fails at its thread's next
// pass with this backend's error dictionary (DNSSDErrorCodes::Unknown for a browse,
// DNSSDErrorCodes::NotFound for a resolve, as when the daemon is gone), described by the loader's
// message, and the local host name is unknown (empty).
//
// Threads: sessionForCurrentThread() on the thread that will use the session; localHostName()
// from any thread (it answers the name a session has seen, or asks the daemon once through a
// short-lived client). Owns: a weak table of the threads' sessions and the last host name seen.
#pragma once

#include "platform/dnssd/IDNSSDBackend.h"
#include "platform/foundation/Error.h"

#include <QString>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

QT_BEGIN_NAMESPACE
class QThread;
QT_END_NAMESPACE

namespace pravon {

struct AvahiLibrary;

class AvahiDNSSDBackend : public IDNSSDBackend, public std::enable_shared_from_this<AvahiDNSSDBackend> {
public:
    // The backend over the system's client library, loaded when first needed.
    AvahiDNSSDBackend() = default;
    // The backend over the given load of the library (a failed one, say), instead of the system's.
    explicit AvahiDNSSDBackend(Result<const AvahiLibrary *> library);

    std::shared_ptr<IDNSSDSession> sessionForCurrentThread() override;
    QString localHostName() override;

    // Sessions report the daemon's host name whenever their client learns it.
    void noteHostName(const QString &hostName);

private:
    const Result<const AvahiLibrary *> &library() const;

    const std::optional<Result<const AvahiLibrary *>> library_;
    std::mutex mutex_;
    std::map<QThread *, std::weak_ptr<IDNSSDSession>> sessions_;
    QString hostName_;
};

} // namespace pravon
