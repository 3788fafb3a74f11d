#include "platform/scan/ScannerDeviceWatcher.h"

#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/Log.h"
#include "platform/scan/ScannerBackend.h"
#include "platform/scan/ScannerDeviceNames.h"
#include "platform/scan/ScannerSessionDevice.h"

#include <QMap>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace pravon {

// The state the worker thread shares with its watcher. `delivering` is read and written on the
// owner's thread only: reports queued before stop() find it false and are dropped.
struct ScannerDeviceWatcher::Worker {
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    bool listRequested = false; // listSoon(): the next listing starts without waiting the interval
    std::shared_ptr<bool> delivering = std::make_shared<bool>(true);
};

namespace {

// One listing's changes, delivered on the owner's thread while the watch is on.
void deliverScannerChanges(const std::shared_ptr<bool> &delivering,
                           const ScannerDeviceWatcher::Handlers &handlers,
                           const std::vector<ScannerDevice> &removed,
                           const std::vector<ScannerDevice> &added) {
    for (std::size_t i = 0; i < removed.size(); ++i) {
        if (!*delivering)
            return;
        // The sessions of the scanner end first, so that what is built on them hears of the loss.
        ScannerSessionDevice::noteScannerRemoved(removed[i].name());
        if (!*delivering)
            return;
        if (handlers.removed)
            handlers.removed(removed[i], i + 1 < removed.size());
    }
    for (std::size_t i = 0; i < added.size(); ++i) {
        if (!*delivering)
            return;
        if (handlers.added)
            handlers.added(added[i], i + 1 < added.size());
    }
}

} // namespace

std::shared_ptr<ScannerDeviceWatcher> ScannerDeviceWatcher::make(std::shared_ptr<IScannerBackend> backend,
                                                                 UsbPortPaths portPaths, Seconds interval) {
    return std::shared_ptr<ScannerDeviceWatcher>(new ScannerDeviceWatcher(
        backend ? std::move(backend) : ScannerBackend::shared(), std::move(portPaths), interval));
}

ScannerDeviceWatcher::ScannerDeviceWatcher(std::shared_ptr<IScannerBackend> backend, UsbPortPaths portPaths,
                                           Seconds interval)
    : backend_(std::move(backend)), portPaths_(std::move(portPaths)), interval_(interval) {}

ScannerDeviceWatcher::~ScannerDeviceWatcher() {
    stop();
}

bool ScannerDeviceWatcher::isWatching() const {
    return worker_ != nullptr;
}

void ScannerDeviceWatcher::start(Handlers handlers) {
    if (worker_)
        return;
    auto worker = std::make_shared<Worker>();
    const std::shared_ptr<RunLoop> owner = RunLoop::current();
    std::thread thread([worker, delivering = worker->delivering, owner, handlers = std::move(handlers),
                        backend = backend_, portPaths = portPaths_, interval = interval_] {
        QMap<QString, ScannerDevice> known;
        bool failing = false;
        for (;;) {
            Result<std::vector<ScannerDeviceEntry>> listed = backend->devices();
            // A listing that ends after stop() is dropped unread: the program may be exiting, and
            // its answer must touch nothing the exit destroys. The answer is read and handed on
            // under the lock stop() takes, so that once stop() has returned this thread touches
            // nothing more than its own state (the reading is short: names and the USB tree).
            std::unique_lock lock(worker->mutex);
            if (worker->stopping)
                return;
            if (listed.ok()) {
                failing = false;
                QMap<QString, ScannerDevice> now;
                for (const ScannerDeviceEntry &entry : listed.value())
                    if (!now.contains(entry.name))
                        now.insert(entry.name, ScannerDeviceNames::describe(entry, portPaths));
                std::vector<ScannerDevice> removed, added;
                for (auto it = known.cbegin(); it != known.cend(); ++it)
                    if (!now.contains(it.key()))
                        removed.push_back(it.value());
                for (const ScannerDeviceEntry &entry : listed.value()) {
                    if (!known.contains(entry.name) &&
                        std::none_of(added.begin(), added.end(),
                                     [&](const ScannerDevice &d) { return d.name() == entry.name; }))
                        added.push_back(now.value(entry.name));
                }
                known = std::move(now);
                if (!removed.empty() || !added.empty())
                    owner->perform(
                        [delivering, handlers, removed = std::move(removed), added = std::move(added)] {
                            deliverScannerChanges(delivering, handlers, removed, added);
                        });
            } else if (!failing) {
                failing = true;
                Log::write(LogLevel::Warning,
                           QStringLiteral("[ScannerDeviceWatcher] - Listing the scanners failed: %1")
                               .arg(listed.error().toString()));
            }
            worker->wake.wait_for(lock, std::chrono::duration_cast<std::chrono::nanoseconds>(interval),
                                  [worker] { return worker->stopping || worker->listRequested; });
            if (worker->stopping)
                return;
            worker->listRequested = false;
        }
    });
    // The worker owns itself: stop() never joins it, it ends after its listing.
    thread.detach();
    worker_ = std::move(worker);
}

void ScannerDeviceWatcher::listSoon() {
    if (!worker_)
        return;
    {
        std::lock_guard lock(worker_->mutex);
        worker_->listRequested = true;
    }
    worker_->wake.notify_all();
}

void ScannerDeviceWatcher::stop() {
    if (!worker_)
        return;
    const std::shared_ptr<Worker> worker = std::move(worker_);
    worker_.reset();
    *worker->delivering = false;
    {
        std::lock_guard lock(worker->mutex);
        worker->stopping = true;
    }
    worker->wake.notify_all();
}

} // namespace pravon
