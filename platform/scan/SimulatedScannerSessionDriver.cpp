/*
 * Plays a scanner session from a script of units, frames, errors and gates, without hardware.
 * After an open, each startFrame() moves to the next scripted frame and read() hands out its bytes
 * until it returns 0. Two positions drive this: one within the frame, and one over all frames of
 * the scan, which the scripted read gate and read error are measured against. A set of names
 * shared by the process makes a second open of a device report busy.
 */
#include "platform/scan/SimulatedScannerSessionDriver.h"

#include <QSet>
#include <algorithm>
#include <cstring>
#include <thread>

namespace pravon {

namespace {

// The device names open in a simulated session, process-wide.
std::mutex openNamesMutex;
// Callers hold openNamesMutex while they use the set.
QSet<QString> &openNames() {
    static QSet<QString> names;
    return names;
}

ScanFunctionalUnit defaultFlatbed() {
    ScanFunctionalUnit unit;
    unit.type = ScanFunctionalUnitType::Flatbed;
    unit.sourceName = QStringLiteral("Flatbed");
    unit.supportedResolutions.values = {75, 150, 300};
    unit.physicalWidthMM = 216;
    unit.physicalHeightMM = 297;
    unit.canPerformOverviewScan = true;
    return unit;
}

Error simulatedError(int code, const QString &text) {
    return Error::make(ScannerErrorDomain, code, text);
}

} // namespace

std::shared_ptr<SimulatedScannerSessionDriver> SimulatedScannerSessionDriver::make() {
    return make(Script());
}

std::shared_ptr<SimulatedScannerSessionDriver> SimulatedScannerSessionDriver::make(Script script) {
    return std::make_shared<SimulatedScannerSessionDriver>(std::move(script));
}

SimulatedScannerSessionDriver::SimulatedScannerSessionDriver(Script script) : script_(std::move(script)) {
    // An empty script still gives a working scanner. Later code relies on this: selected_ takes
    // the first unit, and startFrame() indexes frames without checking for an empty list.
    if (script_.units.empty())
        script_.units.push_back(defaultFlatbed());
    if (script_.frames.empty())
        script_.frames.push_back({ScanFrameFormat::RGB, true, 120, 40, 30, 8});
    // Makes rows and frames tell apart in the data: row 5 of frame 2 holds 85, and row 250 of
    // frame 1 wraps from 290 to 34.
    if (!script_.rowValue)
        script_.rowValue = [](int frame, int row) { return std::uint8_t((row + 40 * frame) % 256); };
    selected_ = script_.units.front();
}

// A driver dropped without close() gives its name back, or later opens of that device would stay
// busy.
SimulatedScannerSessionDriver::~SimulatedScannerSessionDriver() {
    std::lock_guard lock(openNamesMutex);
    if (open_)
        openNames().remove(deviceName_);
}

Status SimulatedScannerSessionDriver::open(const QString &deviceName) {
    if (script_.openGate)
        script_.openGate();
    // Failed opens count too, but only once the gate has let them through.
    ++opens_;
    if (script_.openError)
        return *script_.openError;
    std::lock_guard lock(openNamesMutex);
    if (open_ || openNames().contains(deviceName))
        return simulatedError(ScannerStatus::DeviceBusy, QStringLiteral("Device busy"));
    openNames().insert(deviceName);
    deviceName_ = deviceName;
    open_ = true;
    return Status::success();
}

std::vector<ScanFunctionalUnit> SimulatedScannerSessionDriver::units() {
    return script_.units;
}

Result<ScanFunctionalUnit> SimulatedScannerSessionDriver::selectUnit(const ScanFunctionalUnit &unit) {
    if (script_.selectError)
        return *script_.selectError;
    // Type and source name must both match; the caller gets the script's own unit back, not the
    // one it passed in.
    for (const ScanFunctionalUnit &offered : script_.units)
        if (offered.type == unit.type && offered.sourceName == unit.sourceName) {
            std::lock_guard lock(mutex_);
            selected_ = offered;
            return offered;
        }
    return simulatedError(ScannerStatus::Invalid, QStringLiteral("No such unit"));
}

std::optional<bool> SimulatedScannerSessionDriver::documentLoaded() {
    if (script_.documentLoaded)
        return script_.documentLoaded;
    std::lock_guard lock(mutex_);
    return selected_.documentLoaded;
}

Status SimulatedScannerSessionDriver::configure(const ScanSettings &settings) {
    if (script_.configureError)
        return *script_.configureError;
    std::lock_guard lock(mutex_);
    lastSettings_ = settings;
    return Status::success();
}

Result<ScanFrameParameters> SimulatedScannerSessionDriver::startFrame() {
    ++starts_;
    // The exchange clears the cancel flag on every start, so reads work again.
    if (cancelled_.exchange(false) && frameIndex_ >= 0) {
        // A cancel ends the scan: the next start begins a new one.
        frameIndex_ = -1;
    }
    // Each start uses up one scripted status before any frame moves. With one nonzero status
    // followed by 0, the first start fails and the second delivers frame 0.
    if (startStatusIndex_ < script_.startStatuses.size()) {
        const int status = script_.startStatuses[startStatusIndex_++];
        if (status != 0)
            return simulatedError(status, QStringLiteral("Scripted status %1").arg(status));
    }
    if (script_.feederEmpty && selected_.isDocumentFeeder())
        return simulatedError(ScannerStatus::NoDocuments, QStringLiteral("Document feeder out of documents"));
    // After the last frame the script begins again: with three frames, index 2 goes back to -1 and
    // then to 0, which starts a new scan and resets its byte count.
    if (frameIndex_ + 1 >= int(script_.frames.size()))
        frameIndex_ = -1;
    ++frameIndex_;
    if (frameIndex_ == 0)
        scanBytes_ = 0;
    frameOffset_ = 0;
    return script_.frames[std::size_t(frameIndex_)];
}

Result<int> SimulatedScannerSessionDriver::read(std::uint8_t *buffer, int capacity) {
    if (script_.readDelayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(script_.readDelayMs));
    if (cancelled_.load())
        return simulatedError(ScannerStatus::Cancelled, QStringLiteral("Operation was cancelled"));
    if (frameIndex_ < 0)
        return simulatedError(ScannerStatus::Invalid, QStringLiteral("No scan"));
    if (script_.readGate && scanBytes_ >= script_.readGateAfterBytes) {
        script_.readGate();
        // A cancel may arrive while the gate blocks, so the flag is checked again before any bytes
        // go out.
        if (cancelled_.load())
            return simulatedError(ScannerStatus::Cancelled, QStringLiteral("Operation was cancelled"));
    }
    // At the threshold the error comes even if the frame has just ended, in place of the 0 that
    // marks its end.
    if (script_.readError && scanBytes_ >= script_.readErrorAfterBytes)
        return *script_.readError;
    const ScanFrameParameters &frame = script_.frames[std::size_t(frameIndex_)];
    // A negative line count means the height is unknown, so the script's row count decides where
    // the data ends.
    const qint64 total =
        qint64(frame.bytesPerLine) * (frame.lines >= 0 ? frame.lines : script_.unknownHeightRows);
    qint64 count = std::min<qint64>(capacity, total - frameOffset_);
    if (script_.readError)
        count = std::min<qint64>(count, std::max<qint64>(1, script_.readErrorAfterBytes - scanBytes_));
    // Cuts the read so that the gate falls exactly on its byte: with a gate at 1000 and 600 bytes
    // delivered, a 600-byte request returns 400.
    if (script_.readGate && scanBytes_ < script_.readGateAfterBytes)
        count = std::min<qint64>(count, script_.readGateAfterBytes - scanBytes_);
    if (count <= 0)
        return 0;
    for (qint64 i = 0; i < count; ++i) {
        const qint64 at = frameOffset_ + i;
        // All bytes of a row share one value; with 120-byte lines, offset 250 lies in row 2.
        buffer[i] = script_.rowValue(frameIndex_, int(at / std::max(1, frame.bytesPerLine)));
    }
    frameOffset_ += count;
    scanBytes_ += count;
    bytesRead_ += count;
    return int(count);
}

void SimulatedScannerSessionDriver::cancel() {
    // Only raises a flag: reads fail with Cancelled from then on, until the next startFrame()
    // lowers it.
    ++cancels_;
    cancelled_ = true;
}

void SimulatedScannerSessionDriver::close() {
    // Runs before the lock is taken, so a close held here does not block other drivers from
    // opening or closing.
    if (script_.closeGate)
        script_.closeGate();
    ++closes_;
    std::lock_guard lock(openNamesMutex);
    if (open_)
        openNames().remove(deviceName_);
    open_ = false;
}

ScanSettings SimulatedScannerSessionDriver::lastSettings() const {
    std::lock_guard lock(mutex_);
    return lastSettings_;
}

QString SimulatedScannerSessionDriver::selectedSource() const {
    std::lock_guard lock(mutex_);
    return selected_.sourceName;
}

} // namespace pravon
