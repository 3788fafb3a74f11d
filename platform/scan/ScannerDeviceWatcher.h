// Watches the scanners that a backend lists: a worker thread of its own lists them once at the
// start and then again one interval after each listing ends, and every scanner that appears or
// goes away (by device name) is reported on the run loop of the thread that started the watch.
// The first listing reports every scanner as added. A listing that fails changes nothing (the
// scanners stay as last listed) and is logged once per run of failures.
//
// Polling: a listing runs every configured scanner module's probe (a network module's can take
// many seconds), so the watch lists again only kDefaultInterval (10 s) after the last listing
// ended, not every second: a scanner that appears is reported within about that time. Whoever
// waits for a new scanner (a screen whose Scan waits for its device) calls listSoon(), and the
// next listing starts as soon as the one running, if any, has ended.
//
// Threads: made, started and stopped on one thread (the main thread in the program), where the
// reports arrive; the backend is only called on the worker thread. stop() never waits for a
// listing: it tells the worker to end and returns; a listing in progress finishes on the worker
// thread, which then ends by itself and drops its answer. stop() waits only while a finished
// listing is being read (names and the USB tree, no device), so that once it has returned the
// worker touches nothing the program's exit destroys. No report is delivered after stop().
// The worker thread shares ownership of the backend and of the scanners last listed, so both
// outlive the watcher while a listing runs.
#pragma once

#include "platform/foundation/Duration.h"
#include "platform/scan/IScannerBackend.h"
#include "platform/scan/UsbPortPaths.h"

#include <functional>
#include <memory>

namespace pravon {

class RunLoop;

class ScannerDeviceWatcher : public std::enable_shared_from_this<ScannerDeviceWatcher> {
public:
    static constexpr Seconds kDefaultInterval{10.0};

    struct Handlers {
        // One scanner appeared; moreComing while further scanners of the same listing follow.
        std::function<void(const ScannerDevice &device, bool moreComing)> added;
        // One scanner went away; moreGoing as above.
        std::function<void(const ScannerDevice &device, bool moreGoing)> removed;
    };

    // A null backend: the shared one (ScannerBackend::shared()).
    static std::shared_ptr<ScannerDeviceWatcher> make(std::shared_ptr<IScannerBackend> backend = nullptr,
                                                      UsbPortPaths portPaths = UsbPortPaths(),
                                                      Seconds interval = kDefaultInterval);
    ~ScannerDeviceWatcher();
    ScannerDeviceWatcher(const ScannerDeviceWatcher &) = delete;
    ScannerDeviceWatcher &operator=(const ScannerDeviceWatcher &) = delete;

    // Nothing while watching.
    void start(Handlers handlers);
    // Nothing while not watching. Returns at once, also while a listing runs. A later start
    // lists afresh (on a worker of its own) and reports every scanner again.
    void stop();
    bool isWatching() const;
    // Nothing while not watching. The next listing starts without waiting out the interval (once
    // a listing in progress has ended); several calls before it starts ask for one listing.
    void listSoon();

private:
    struct Worker;
    ScannerDeviceWatcher(std::shared_ptr<IScannerBackend> backend, UsbPortPaths portPaths, Seconds interval);

    std::shared_ptr<IScannerBackend> backend_;
    UsbPortPaths portPaths_;
    Seconds interval_;
    std::shared_ptr<Worker> worker_;
};

} // namespace pravon
