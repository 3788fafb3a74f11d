#include "app/shell/TVKStartupWarmup.h"

#include "base/images/TVKImageNamed.h"

#include <QFontDatabase>
#include <fontconfig/fontconfig.h>

namespace pravon {

TVKStartupWarmup::TVKStartupWarmup() : thread_([this] { run(); }) {}

TVKStartupWarmup::~TVKStartupWarmup() { wait(); }

void TVKStartupWarmup::run() {
    // The library's own initialisation, which the application's font database asks for first;
    // it is safe from any thread.
    FcInit();
    std::optional<QStringList> images;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return next_.has_value(); });
        images = *next_;
    }
    if (!images)
        return;
    for (const QString &name : *images)
        TVKImageNamed(name);
    // Every function of the font database takes its lock and fills the database once.
    QFontDatabase::families();
}

void TVKStartupWarmup::applicationReady(const QStringList &imageNames) {
    const std::lock_guard lock(mutex_);
    if (!next_)
        next_ = std::optional<QStringList>(imageNames);
    changed_.notify_all();
}

void TVKStartupWarmup::wait() {
    {
        const std::lock_guard lock(mutex_);
        if (!next_)
            next_ = std::optional<QStringList>();
        changed_.notify_all();
    }
    if (thread_.joinable())
        thread_.join();
}

} // namespace pravon
