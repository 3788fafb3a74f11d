/*
 * Keeps slow driver calls off the main thread: requests queue blocks on the session's serial
 * queue, and the outcomes return through poster() to the main queue, where the device's state
 * changes and the delegate is told. Only the driver's cancel() is also called straight from the
 * requesting thread, so that it reaches a scan that occupies the queue. Opening a session also
 * selects its first unit, and a scan needs both. runScan() cuts frames into bands of whole rows;
 * the Scan object it shares with the main thread carries the cancellation and limits the bands
 * under way.
 */
#include "platform/scan/ScannerSessionDevice.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/scan/SaneScannerSessionDriver.h"

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace pravon {

namespace {

std::mutex driverFactoryMutex;
// The caller must hold driverFactoryMutex for as long as it uses the returned reference.
ScannerSessionDevice::DriverFactory &driverFactory() {
    static ScannerSessionDevice::DriverFactory factory;
    return factory;
}

// A warming-up scanner is asked again after this pause, this many times at most.
constexpr std::chrono::milliseconds kWarmUpPause{1000};
// With the pause above, a scanner that stays cold is given up after about 120 seconds, plus the
// time its answers take.
constexpr int kWarmUpTries = 120;

Error invalidFrame(const QString &why) {
    return Error::make(ScannerErrorDomain, ScannerStatus::Invalid,
                       QStringLiteral("The scanner sent a frame that cannot be read: ") + why);
}

// The domain is compared too, because the same code number can mean something else in another
// domain.
bool isStatus(const Error &error, int status) {
    return error.domain == ScannerErrorDomain && error.code == status;
}

} // namespace

// One scan's state, shared by the main thread, the worker and the blocks that carry its bands, so
// it lives until the last of them lets go. The settings are fixed before the worker starts and
// only read afterwards.
struct ScannerSessionDevice::Scan {
    bool overview = false;
    ScanSettings settings;
    // Atomic because the read loop and the warm-up pause look at it without taking bandsMutex.
    std::atomic<bool> cancelled{false};

    // Ends the scan soon: its reads stop, and a wait for the main thread ends.
    void cancel() {
        // Setting the flag under the lock keeps reserveBand() from missing the wake-up between
        // testing its condition and going to sleep.
        std::lock_guard lock(bandsMutex);
        cancelled = true;
        bandsHandled.notify_all();
    }
    // Waits (on the worker) until fewer than kMaximumBandsInFlight bands are on their way to the
    // main thread, then counts one more; false when the scan was cancelled meanwhile.
    bool reserveBand() {
        std::unique_lock lock(bandsMutex);
        // The main thread takes the bands; once the application is going away it takes no more,
        // so the wait also ends then (else a scan still running would hold up the exit).
        const auto ending = [] { return QCoreApplication::closingDown() || !QCoreApplication::instance(); };
        // Each timeout of 500 ms only leads to a look at whether the application is ending;
        // otherwise the wait goes on. The count is tested and raised under the same lock, so the
        // limit holds.
        while (!bandsHandled.wait_for(lock, std::chrono::milliseconds(500),
                                      [this] { return bandsInFlight < kMaximumBandsInFlight || cancelled; }))
            if (ending())
                return false;
        if (cancelled)
            return false;
        ++bandsInFlight;
        return true;
    }
    void releaseBand() {
        std::lock_guard lock(bandsMutex);
        --bandsInFlight;
        bandsHandled.notify_all();
    }

    std::mutex bandsMutex;
    std::condition_variable bandsHandled;
    int bandsInFlight = 0;
};

namespace {

// One band's place among those on their way to the main thread, given back when the block that
// carries the band is done with (run, or dropped unrun).
class BandReservation {
public:
    // To be made only after reserveBand() returned true: the destructor gives a place back without
    // checking that one was taken.
    explicit BandReservation(std::shared_ptr<ScannerSessionDevice::Scan> scan) : scan_(std::move(scan)) {}
    ~BandReservation() { scan_->releaseBand(); }
    BandReservation(const BandReservation &) = delete;
    BandReservation &operator=(const BandReservation &) = delete;

private:
    std::shared_ptr<ScannerSessionDevice::Scan> scan_;
};

// The live devices, by their scanners' device names (main thread only).
std::vector<std::weak_ptr<ScannerSessionDevice>> &liveDevices() {
    // Weak pointers, so that being listed keeps no device alive; expired entries are swept out by
    // make() and noteScannerRemoved().
    static std::vector<std::weak_ptr<ScannerSessionDevice>> devices;
    return devices;
}

} // namespace

void ScannerSessionDevice::noteScannerRemoved(const QString &deviceName) {
    std::vector<std::shared_ptr<ScannerSessionDevice>> gone;
    auto &devices = liveDevices();
    devices.erase(std::remove_if(devices.begin(), devices.end(),
                                 [](const std::weak_ptr<ScannerSessionDevice> &d) { return d.expired(); }),
                  devices.end());
    // Strong references are collected, so each device stays alive until it has been told, even if
    // telling an earlier one releases it. An empty name matches no device.
    for (const auto &weak : devices)
        if (auto device = weak.lock();
            device && !deviceName.isEmpty() && device->scanner_.name() == deviceName)
            gone.push_back(std::move(device));
    // Told after the walk: a delegate may make or drop devices.
    for (const auto &device : gone)
        device->noteRemoved();
}

std::shared_ptr<ScannerSessionDevice>
ScannerSessionDevice::make(ScannerDevice scanner, std::shared_ptr<IScannerSessionDriver> driver) {
    if (!driver) {
        DriverFactory factory;
        {
            // The factory is copied under the lock and called outside it, so a factory that itself
            // calls setDriverFactory() does not deadlock. One that returns null falls back to the
            // SANE driver.
            std::lock_guard lock(driverFactoryMutex);
            factory = driverFactory();
        }
        driver = factory ? factory(scanner) : nullptr;
        if (!driver)
            driver = SaneScannerSessionDriver::make();
    }
    std::shared_ptr<ScannerSessionDevice> device(
        new ScannerSessionDevice(std::move(scanner), std::move(driver)));
    auto &devices = liveDevices();
    devices.erase(std::remove_if(devices.begin(), devices.end(),
                                 [](const std::weak_ptr<ScannerSessionDevice> &d) { return d.expired(); }),
                  devices.end());
    devices.push_back(device);
    return device;
}

void ScannerSessionDevice::setDriverFactory(DriverFactory factory) {
    std::lock_guard lock(driverFactoryMutex);
    driverFactory() = std::move(factory);
}

// The queue is serial, so opening, selecting, scanning and closing reach the driver one at a time
// and in the order requested.
ScannerSessionDevice::ScannerSessionDevice(ScannerDevice scanner,
                                           std::shared_ptr<IScannerSessionDriver> driver)
    : scanner_(std::move(scanner)), driver_(std::move(driver)),
      queue_(DispatchQueue::makeSerial(QStringLiteral("com.qz.scanner-session"))) {}

// A running scan is cancelled first, since the close waits behind it on the queue. The block holds
// the driver itself, not the device, which is gone by the time it runs.
ScannerSessionDevice::~ScannerSessionDevice() {
    if (scan_) {
        scan_->cancel();
        driver_->cancel();
    }
    queue_->async([driver = driver_] { driver->close(); });
}

// Gives the worker a way to report without keeping the device alive. A block is dropped when the
// device is gone or its scanner removed by the time the main queue reaches it; while one runs, the
// device is held. It needs an object already owned by a shared_ptr, so it cannot be used in the
// constructor.
std::function<void(std::function<void(ScannerSessionDevice &)>)> ScannerSessionDevice::poster() {
    std::weak_ptr<ScannerSessionDevice> weakSelf = weak_from_this();
    return [weakSelf](std::function<void(ScannerSessionDevice &)> block) {
        DispatchQueue::main()->async([weakSelf, block = std::move(block)] {
            if (const auto self = weakSelf.lock(); self && !self->removed_)
                block(*self);
        });
    };
}

// Opens, lists the units and selects the first one in a single worker block, then reports in
// order: session opened, unit selected, device ready. A failed open ends after the first report. A
// failed selection leaves the session open with no unit selected and no ready report.
void ScannerSessionDevice::requestOpenSession() {
    if (hasOpenSession_ || opening_ || removed_)
        return;
    opening_ = true;
    const auto post = poster();
    queue_->async([driver = driver_, name = scanner_.name(), post] {
        if (const Status opened = driver->open(name); !opened) {
            post([error = opened.error()](ScannerSessionDevice &device) {
                device.opening_ = false;
                if (device.delegate_)
                    device.delegate_->deviceDidOpenSession(device, error);
            });
            return;
        }
        std::vector<ScanFunctionalUnit> units = driver->units();
        Result<ScanFunctionalUnit> selected =
            units.empty() ? Result<ScanFunctionalUnit>(Error::make(ScannerErrorDomain, ScannerStatus::Invalid,
                                                                   QStringLiteral("The scanner has no unit")))
                          : driver->selectUnit(units.front());
        if (selected.ok())
            selected.value().documentLoaded = driver->documentLoaded();
        post([units = std::move(units), selected = std::move(selected)](ScannerSessionDevice &device) {
            device.opening_ = false;
            device.hasOpenSession_ = true;
            device.units_ = units;
            device.availableTypes_.clear();
            // Lists each type once, in the scanner's order: two feeder sources and a flatbed give
            // two types, though units_ holds three entries.
            for (const ScanFunctionalUnit &unit : units)
                if (std::find(device.availableTypes_.begin(), device.availableTypes_.end(), unit.type) ==
                    device.availableTypes_.end())
                    device.availableTypes_.push_back(unit.type);
            const std::shared_ptr<ScannerSessionDevice> keep = device.shared_from_this();
            if (device.delegate_)
                device.delegate_->deviceDidOpenSession(device, std::nullopt);
            // The delegate may have learned of the scanner's removal during the call above, and
            // noteRemoved() clears this flag at once; the selection must then not be stored again.
            if (!device.hasOpenSession_)
                return;
            if (selected.ok())
                device.selected_ = selected.value();
            if (device.delegate_)
                device.delegate_->scannerDeviceDidSelectFunctionalUnit(
                    device, selected.ok() ? std::optional(selected.value()) : std::nullopt,
                    selected.ok() ? std::nullopt : std::optional(selected.error()));
            if (selected.ok() && device.hasOpenSession_ && device.delegate_)
                device.delegate_->deviceDidBecomeReady(device);
        });
    });
}

// Cancelling first lets a running scan end, as the close can only run after it on the serial
// queue. The scan's completion is therefore posted before the close is reported. Until that report
// the session still counts as open.
void ScannerSessionDevice::requestCloseSession() {
    if (scan_) {
        scan_->cancel();
        driver_->cancel();
    }
    const auto post = poster();
    queue_->async([driver = driver_, post] {
        driver->close();
        post([](ScannerSessionDevice &device) {
            device.hasOpenSession_ = false;
            device.units_.clear();
            device.availableTypes_.clear();
            device.selected_.reset();
            if (device.delegate_)
                device.delegate_->deviceDidCloseSession(device, std::nullopt);
        });
    });
}

void ScannerSessionDevice::noteRemoved() {
    if (removed_)
        return;
    // From here on poster() drops every block, including the completion of a running scan. So the
    // state is reset below directly, and didRemoveDevice is the last the delegate hears from this
    // session.
    removed_ = true;
    if (scan_) {
        scan_->cancel();
        driver_->cancel();
        scan_.reset();
    }
    queue_->async([driver = driver_] { driver->close(); });
    hasOpenSession_ = false;
    opening_ = false;
    units_.clear();
    availableTypes_.clear();
    selected_.reset();
    // Keeps the device alive through the call, should the delegate give up the last other
    // reference to it.
    const std::shared_ptr<ScannerSessionDevice> keep = shared_from_this();
    if (delegate_)
        delegate_->didRemoveDevice(*this);
}

void ScannerSessionDevice::requestSelectFunctionalUnit(ScanFunctionalUnitType type) {
    const auto post = poster();
    // The first unit of the type is taken, so of two feeder sources only the first can be reached
    // this way.
    const auto found = std::find_if(units_.begin(), units_.end(),
                                    [type](const ScanFunctionalUnit &unit) { return unit.type == type; });
    if (!hasOpenSession_ || found == units_.end()) {
        // Even this refusal is posted, so the delegate is never called from inside the request.
        post([](ScannerSessionDevice &device) {
            if (device.delegate_)
                device.delegate_->scannerDeviceDidSelectFunctionalUnit(
                    device, std::nullopt,
                    Error::make(ScannerErrorDomain, ScannerStatus::Invalid,
                                QStringLiteral("The scanner has no such unit")));
        });
        return;
    }
    // The unit is copied into the block, because units_ may be cleared on the main thread before
    // the worker gets to it.
    queue_->async([driver = driver_, unit = *found, post] {
        Result<ScanFunctionalUnit> selected = driver->selectUnit(unit);
        if (selected.ok())
            selected.value().documentLoaded = driver->documentLoaded();
        post([selected = std::move(selected)](ScannerSessionDevice &device) {
            // After a failed selection the previous unit stays in selected_.
            if (selected.ok())
                device.selected_ = selected.value();
            if (device.delegate_)
                device.delegate_->scannerDeviceDidSelectFunctionalUnit(
                    device, selected.ok() ? std::optional(selected.value()) : std::nullopt,
                    selected.ok() ? std::nullopt : std::optional(selected.error()));
        });
    });
}

// The value lives in the selected unit only: without one the call does nothing, and a later
// selection replaces it, so it has to be set after selecting.
void ScannerSessionDevice::setOverviewResolution(int dpi) {
    if (selected_)
        selected_->overviewResolution = dpi;
}

void ScannerSessionDevice::requestOverviewScan() {
    startScan(true);
}

void ScannerSessionDevice::requestScan() {
    startScan(false);
}

void ScannerSessionDevice::cancelScan() {
    if (scan_) {
        scan_->cancel();
        driver_->cancel();
    }
}

void ScannerSessionDevice::startScan(bool overview) {
    const auto post = poster();
    // scan_ stays set until the completion block has run, so a cancelled scan still blocks a new
    // one for a while. That block clears it before telling the delegate, which may thus start the
    // next scan from its completion call.
    if (!hasOpenSession_ || !selected_ || scan_) {
        const Error error = Error::make(ScannerErrorDomain, ScannerStatus::DeviceBusy,
                                        hasOpenSession_ ? QStringLiteral("A scan is running")
                                                        : QStringLiteral("The session is not open"));
        post([overview, error](ScannerSessionDevice &device) {
            if (!device.delegate_)
                return;
            if (overview)
                device.delegate_->scannerDeviceDidCompleteOverviewScan(device, error);
            else
                device.delegate_->scannerDeviceDidCompleteScan(device, error);
        });
        return;
    }
    auto scan = std::make_shared<Scan>();
    scan->overview = overview;
    // A copy, so changes to settings_ during the scan affect only the next one.
    scan->settings = settings_;
    scan->settings.preview = overview;
    // An overview ignores the caller's area, resolution and colour choice: it covers the unit's
    // whole area in 8-bit colour at the overview resolution.
    if (overview) {
        scan->settings.resolution = selected_->overviewResolution;
        scan->settings.areaXMM = selected_->originXMM;
        scan->settings.areaYMM = selected_->originYMM;
        scan->settings.areaWidthMM = selected_->physicalWidthMM;
        scan->settings.areaHeightMM = selected_->physicalHeightMM;
        scan->settings.color = true;
        scan->settings.bitDepth = 8;
        selected_->overviewScanInProgress = true;
    } else {
        selected_->scanInProgress = true;
    }
    scan_ = scan;
    queue_->async([driver = driver_, scan, post] { runScan(driver, scan, post); });
}

// Runs on the worker from configuring to completion. It gets the driver, the scan and the poster
// rather than the device, whose state belongs to the main thread. Every way out goes through
// finish(), so each scan posts one completion.
void ScannerSessionDevice::runScan(
    const std::shared_ptr<IScannerSessionDriver> &driver, const std::shared_ptr<Scan> &scan,
    const std::function<void(std::function<void(ScannerSessionDevice &)>)> &post) {
    // Ends the scan: the scanner's scan is ended, the completion reported on the main thread.
    const auto finish = [&](std::optional<Error> error) {
        driver->cancel();
        // A cancelled read loop passes no error, so it is filled in here; an error already found
        // is kept.
        if (scan->cancelled && !error)
            error = Error::make(ScannerErrorDomain, ScannerStatus::Cancelled,
                                QStringLiteral("The scan was cancelled"));
        const std::optional<bool> documentLoaded = driver->documentLoaded();
        post([scan, error, documentLoaded](ScannerSessionDevice &device) {
            if (device.scan_ == scan)
                device.scan_.reset();
            if (device.selected_) {
                (scan->overview ? device.selected_->overviewScanInProgress
                                : device.selected_->scanInProgress) = false;
                // The scan's own "no documents" answer outweighs what the driver just said. When
                // the driver cannot tell, the last known value stays.
                if (error && isStatus(*error, ScannerStatus::NoDocuments))
                    device.selected_->documentLoaded = false;
                else if (documentLoaded)
                    device.selected_->documentLoaded = documentLoaded;
            }
            if (!device.delegate_)
                return;
            if (scan->overview)
                device.delegate_->scannerDeviceDidCompleteOverviewScan(device, error);
            else
                device.delegate_->scannerDeviceDidCompleteScan(device, error);
        });
    };
    if (const Status configured = driver->configure(scan->settings); !configured)
        return finish(configured.error());
    const QString profile = driver->colorProfilePath();
    // One pass for each frame: a three-pass scan delivers its colours as separate frames and ends
    // with the one marked lastFrame.
    for (;;) {
        Result<ScanFrameParameters> started = driver->startFrame();
        // Each try reports the warm-up again. When the tries run out, the scanner's warming-up
        // error itself ends the scan.
        for (int tries = 0; !started.ok() && isStatus(started.error(), ScannerStatus::WarmingUp) &&
                            tries < kWarmUpTries && !scan->cancelled;
             ++tries) {
            post([](ScannerSessionDevice &device) {
                if (device.delegate_)
                    device.delegate_->deviceDidReceiveStatusInformation(
                        device, {{ScannerStatusNotificationKey, ScannerStatusWarmingUp}});
            });
            // Sleeps in 20 slices of 50 ms, so that a cancellation is noticed within one slice
            // rather than after the full second.
            for (auto waited = std::chrono::milliseconds(0); waited < kWarmUpPause && !scan->cancelled;
                 waited += std::chrono::milliseconds(50))
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            started = driver->startFrame();
        }
        // Tested before the result, so that a start that failed because of the cancellation is
        // reported as cancelled.
        if (scan->cancelled)
            return finish(Error::make(ScannerErrorDomain, ScannerStatus::Cancelled,
                                      QStringLiteral("The scan was cancelled")));
        if (!started.ok())
            return finish(started.error());
        const ScanFrameParameters frame = started.value();
        // Must come before the band size is worked out: it ensures that bytesPerLine is at least
        // 1, so the division below cannot be by zero.
        if (const auto problem = frame.problem())
            return finish(invalidFrame(*problem));
        // A band holds whole rows, and at least one even when a row is longer than kBandBytes. If
        // kBandBytes were 100000, rows of 3000 bytes would give 33 rows and 99000 bytes.
        const int rowsPerBand = std::max(1, kBandBytes / frame.bytesPerLine);
        const qsizetype bandBytes = qsizetype(rowsPerBand) * frame.bytesPerLine;
        int rowsDone = 0;
        // The bands' buffers: one the main thread is done with (no band holds it any more) is
        // filled again rather than memory taken anew for every band, which the allocator would
        // hand back and fault in again. The first such buffer is taken, so that a main thread
        // that keeps up makes two or three of them, not one per band in flight.
        std::vector<QByteArray> buffers(kMaximumBandsInFlight + 1);
        std::size_t nextBuffer = 0;
        const auto freeBuffer = [&]() -> QByteArray * {
            QByteArray *chosen = nullptr;
            for (QByteArray &buffer : buffers) {
                if (buffer.isNull()) {
                    // Only remembered for now: the search goes on, because a buffer that already
                    // has memory is preferred to making another.
                    chosen = chosen ? chosen : &buffer;
                    continue;
                }
                // isDetached() reads the share count with a relaxed load. The main thread lets
                // go of its last copy with an ordered decrement; the fence below pairs with it,
                // so that all the main thread did with the bytes happens before this thread
                // writes them again.
                if (buffer.isDetached()) {
                    chosen = &buffer;
                    break;
                }
            }
            std::atomic_thread_fence(std::memory_order_acquire);
            // None free (a band kept by the main thread): one in turn is made anew.
            if (!chosen) {
                // Bands that still hold the old bytes keep them, as QByteArray shares its data;
                // only this slot lets go.
                chosen = &buffers[nextBuffer];
                nextBuffer = (nextBuffer + 1) % buffers.size();
                *chosen = QByteArray();
            }
            if (chosen->isNull() || chosen->capacity() < bandBytes)
                *chosen = QByteArray(bandBytes, Qt::Uninitialized);
            else
                chosen->resize(bandBytes);
            return chosen;
        };
        // The buffer being filled, the only holder of its bytes until its band is sent.
        QByteArray *band = freeBuffer();
        // Counts the bytes in the buffer, which may end in the middle of a row, since a read can
        // return any number of them.
        qsizetype fill = 0;
        // Sends the whole rows of the band buffer (those within the frame's lines).
        const auto sendBand = [&](qsizetype bytes) {
            // An incomplete last row is dropped: 2500 bytes in rows of 1000 make 2 rows. With a
            // known line count, rows past it are dropped too: after 98 of 100 lines at most 2 more
            // are sent, and later data is read but not passed on.
            int rows = int(bytes / frame.bytesPerLine);
            if (frame.lines >= 0)
                rows = std::min(rows, frame.lines - rowsDone);
            // The main thread holds at most kMaximumBandsInFlight bands of the scan at a time:
            // a scanner faster than the main thread waits here rather than filling memory. A
            // cancelled scan sends nothing more (the read loop ends it).
            if (rows <= 0 || !scan->reserveBand())
                return;
            // Shared because std::function needs a closure it can copy; the place is given back
            // once, with the last copy.
            auto reservation = std::make_shared<BandReservation>(scan);
            ScanBand out;
            out.parameters = frame;
            out.startRow = rowsDone;
            out.numRows = rows;
            // Shortened before it is shared, as changing the buffer after the next line would make
            // it copy its bytes.
            band->truncate(qsizetype(rows) * frame.bytesPerLine);
            out.data = *band;
            out.colorProfilePath = profile;
            rowsDone += rows;
            post(
                [out = std::move(out), overview = scan->overview, reservation](ScannerSessionDevice &device) {
                    if (overview) {
                        if (device.overviewObserver_)
                            device.overviewObserver_(out);
                    } else if (device.delegate_) {
                        device.delegate_->scannerDeviceDidScanToBandData(device, out);
                    }
                });
            // The bytes now belong to the posted band as well, so filling goes on in another
            // buffer.
            band = freeBuffer();
        };
        for (;;) {
            if (scan->cancelled)
                return finish(std::nullopt);
            // Asks for no more than the space left. That is never zero, because a full buffer is
            // sent and fill reset below, so a result of 0 can only mean the end of the frame.
            const Result<int> read =
                driver->read(reinterpret_cast<std::uint8_t *>(band->data()) + fill, int(band->size() - fill));
            if (!read.ok())
                return finish(read.error());
            if (read.value() == 0) {
                sendBand(fill);
                break;
            }
            fill += read.value();
            if (fill == band->size()) {
                sendBand(fill);
                fill = 0;
                // Only a frame of unknown length needs this limit, since problem() has already
                // bounded an announced one. It is tested after each full band, so the count may
                // pass the limit by part of a band before the scan ends.
                if (frame.lines < 0 && rowsDone > ScanFrameParameters::kMaximumLines)
                    return finish(invalidFrame(
                        QStringLiteral("more than %1 lines").arg(ScanFrameParameters::kMaximumLines)));
            }
        }
        if (frame.lastFrame)
            return finish(std::nullopt);
    }
}

} // namespace pravon
