/*
 * Hands each line to the installed sink, or to the system log when there is none.
 */
#include "software/listing/TVKListingTrace.h"

#include <mutex>
#include <syslog.h>

namespace pravon {

namespace {

std::mutex &sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

TVKListingTrace::Sink &installedSink() {
    static TVKListingTrace::Sink sink;
    return sink;
}

} // namespace

void TVKListingTrace::trace(const QString &line) {
    Sink sink;
    {
        // The lock covers only the copy, so a sink may itself call trace or setSink without a
        // deadlock.
        std::lock_guard lock(sinkMutex());
        sink = installedSink();
    }
    if (sink) {
        sink(line);
        return;
    }
    ::syslog(LOG_USER | LOG_NOTICE, "%s", line.toUtf8().constData());
}

void TVKListingTrace::setSink(Sink sink) {
    std::lock_guard lock(sinkMutex());
    installedSink() = std::move(sink);
}

} // namespace pravon
