#include "platform/foundation/Log.h"

#include <mutex>

namespace pravon {

namespace {
struct Installed {
    std::mutex lock;
    QString name;
    std::shared_ptr<ILogger> logger;
};
// Never destroyed: messages may come while the program's statics are being torn down.
Installed &installed() {
    static Installed *state = new Installed;
    return *state;
}
} // namespace

void Log::install(const QString &name, std::shared_ptr<ILogger> logger) {
    std::shared_ptr<ILogger> replaced;
    Installed &state = installed();
    std::lock_guard<std::mutex> guard(state.lock);
    replaced = std::move(state.logger);
    state.logger = std::move(logger);
    state.name = state.logger ? name : QString();
}

std::shared_ptr<ILogger> Log::logger(const QString &name) {
    Installed &state = installed();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.logger && state.name == name)
        return state.logger;
    return nullptr;
}

void Log::write(unsigned level, const QString &message) {
    if (const std::shared_ptr<ILogger> target = logger())
        target->logWithLevel(level, message);
}

} // namespace pravon
