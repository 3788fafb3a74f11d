/*
 * Keeps one process-wide logger behind a mutex and calls it on the writing thread, outside the
 * lock.
 */
#include "platform/foundation/Log.h"

#include <mutex>

namespace pravon {

namespace {
struct Installed {
    std::mutex lock;
    std::shared_ptr<ILogger> logger;
};
// Never destroyed: messages may come while the program's statics are being torn down.
Installed &installed() {
    static Installed *state = new Installed;
    return *state;
}
} // namespace

void Log::install(std::shared_ptr<ILogger> logger) {
    // Declared before the guard, so destroyed after the unlock: if this was the last reference,
    // the old logger's destructor can itself log without deadlocking.
    std::shared_ptr<ILogger> replaced;
    Installed &state = installed();
    std::lock_guard<std::mutex> guard(state.lock);
    replaced = std::move(state.logger);
    state.logger = std::move(logger);
}

std::shared_ptr<ILogger> Log::logger() {
    Installed &state = installed();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.logger;
}

void Log::write(LogLevel level, const QString &message) {
    // This copy keeps the logger alive through the call even if another thread replaces it
    // meanwhile.
    if (const std::shared_ptr<ILogger> target = logger())
        target->logWithLevel(static_cast<unsigned>(level), message);
}

} // namespace pravon
