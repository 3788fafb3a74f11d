// The device-URI scheme of scanner-only print queues, kept in one place. Such a queue carries a
// scanner's settings for the scanning side of the system (its PPD names the scanner and its
// module); its URI "<Scheme>://<scanner identity, percent-encoded>" names a scheme of our own, whose
// print-server backend (printqueues/backend/, installed under the scheme's name) lists no devices
// and refuses every job. No other backend uses the scheme, so installing ours replaces nothing of
// the print server's.
//
// Queues made by older builds carry "mdns://", which on Debian is the print server's own DNS-SD
// backend; a scanner's queue is matched by the scanner identity after the scheme, whatever the
// scheme, so those queues are still found, but no new queue gets that scheme.
//
// Constants only; any thread.
#pragma once

#include <QString>

namespace pravon {

class TVKScannerOnlyQueueURI {
public:
    static inline const QString Scheme = QStringLiteral("pravon-scanner");
};

} // namespace pravon
