// A queue loader whose answers a test scripts: each load answers, on the run loop of the thread
// that scheduled it, with the script's current names or error, or never. Counts the loads.
// Header-only. Threads: the script is read under a lock (loads may run on the provider's queue).
#pragma once

#include "platform/dispatch/RunLoop.h"
#include "printqueues/inventory/TVKDeviceQueuesLoader.h"
#include "printqueues/inventory/TVKDeviceQueuesProvider.h"

#include <QStringList>
#include <atomic>
#include <mutex>
#include <optional>

namespace pravon::test {

class QueueLoadScript {
public:
    void answer(QStringList names) {
        std::lock_guard lock(mutex_);
        names_ = std::move(names);
        error_.reset();
        silent_ = false;
    }
    void fail(const Error &error) {
        std::lock_guard lock(mutex_);
        error_ = error;
        silent_ = false;
    }
    // Loads never answer.
    void stall() {
        std::lock_guard lock(mutex_);
        silent_ = true;
    }
    int loads() const { return loads_.load(); }

    TVKDeviceQueuesProvider::LoaderFactory factory();

private:
    friend class ScriptedQueuesLoader;
    std::mutex mutex_;
    QStringList names_;
    std::optional<Error> error_;
    bool silent_ = false;
    std::atomic<int> loads_{0};
};

class ScriptedQueuesLoader : public TVKDeviceQueuesLoader {
public:
    ScriptedQueuesLoader(Completion completion, QueueLoadScript &script)
        : TVKDeviceQueuesLoader(std::move(completion)), script_(script) {}

    void scheduleQueuesLoading() override {
        if (scheduled_)
            return;
        scheduled_ = true;
        ++script_.loads_;
        QStringList names;
        std::optional<Error> error;
        {
            std::lock_guard lock(script_.mutex_);
            if (script_.silent_)
                return;
            names = script_.names_;
            error = script_.error_;
        }
        std::weak_ptr<TVKDeviceQueuesLoader> weak = weak_from_this();
        RunLoop::current()->perform([weak, names, error] {
            const auto self = std::static_pointer_cast<ScriptedQueuesLoader>(weak.lock());
            if (self && !self->cancelled_)
                self->reportLoadedQueues(error ? QStringList() : names, error);
        });
    }
    void cancelQueuesLoading() override { cancelled_ = true; }

private:
    QueueLoadScript &script_;
    bool scheduled_ = false;
    bool cancelled_ = false;
};

inline TVKDeviceQueuesProvider::LoaderFactory QueueLoadScript::factory() {
    return [this](TVKDeviceQueuesLoader::Completion completion) -> std::shared_ptr<TVKDeviceQueuesLoader> {
        return std::make_shared<ScriptedQueuesLoader>(std::move(completion), *this);
    };
}

} // namespace pravon::test
