// Key-value observation for one property: holds a value and tells its observers, with the old
// and the new value, whenever a set changes it (compared with ==). An observer may ask to be
// called once at registration with the current value (the "initial" option; no old value then).
//
// Threads: get, set and observe from any thread. Observers run on the thread that called set (or
// observe, for the initial call) with no lock held, so they may read the property, set it or end
// observations. Concurrent sets from several threads each notify, in no guaranteed order.
// Owns: the value and the observer list (shared with outstanding Observations).
#pragma once

#include "platform/foundation/Observation.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace pravon {

template <typename T> struct PropertyChange {
    std::optional<T> oldValue; // empty for the initial call
    T newValue;
    bool isInitial() const { return !oldValue.has_value(); }
};

template <typename T> class ObservableProperty {
public:
    using Observer = std::function<void(const PropertyChange<T> &)>;

    enum class Options { New, NewAndInitial };

    explicit ObservableProperty(T initial = T{}) : core_(std::make_shared<Core>(std::move(initial))) {}
    ObservableProperty(const ObservableProperty &) = delete;
    ObservableProperty &operator=(const ObservableProperty &) = delete;

    T get() const {
        std::lock_guard lock(core_->mutex);
        return core_->value;
    }
    operator T() const { return get(); }

    // Stores the value; observers are told only when it differs from the previous one.
    void set(T value) {
        std::vector<std::shared_ptr<Entry>> targets;
        std::optional<T> old;
        {
            std::lock_guard lock(core_->mutex);
            if (core_->value == value)
                return;
            old.emplace(std::exchange(core_->value, value));
            targets = core_->entries;
        }
        const PropertyChange<T> change{std::move(old), std::move(value)};
        for (const auto &e : targets) {
            if (e->active())
                e->observer(change);
        }
    }
    ObservableProperty &operator=(T value) {
        set(std::move(value));
        return *this;
    }

    // Registers an observer; it stays registered while the returned Observation lives.
    [[nodiscard]] Observation observe(Observer observer, Options options = Options::New) {
        auto entry = std::make_shared<Entry>(std::move(observer));
        std::optional<T> initial;
        {
            std::lock_guard lock(core_->mutex);
            core_->entries.push_back(entry);
            if (options == Options::NewAndInitial)
                initial = core_->value;
        }
        std::weak_ptr<Core> weakCore = core_;
        Observation observation([weakCore, entry] {
            entry->deactivate();
            if (auto core = weakCore.lock()) {
                std::lock_guard lock(core->mutex);
                std::erase(core->entries, entry);
            }
        });
        if (initial && entry->active())
            entry->observer(PropertyChange<T>{std::nullopt, std::move(*initial)});
        return observation;
    }

    int observerCount() const {
        std::lock_guard lock(core_->mutex);
        return static_cast<int>(core_->entries.size());
    }

private:
    struct Entry {
        explicit Entry(Observer o) : observer(std::move(o)) {}
        Observer observer;
        bool active() const { return isActive.load(); }
        void deactivate() { isActive.store(false); }
        std::atomic<bool> isActive{true};
    };
    struct Core {
        explicit Core(T v) : value(std::move(v)) {}
        mutable std::mutex mutex;
        T value;
        std::vector<std::shared_ptr<Entry>> entries;
    };
    std::shared_ptr<Core> core_;
};

} // namespace pravon
