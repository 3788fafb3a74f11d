// A scanner session that plays a script, for tests: the units it offers, failures of each step,
// statuses the first starts answer (warming up), the frames it sends (any format and depth, with
// a row pattern), an empty feeder, and gates a test holds open, close and a scan's reads on.
// Like a real scanner it is open in one session at a time: a second open of the same device name
// in the process fails with DeviceBusy until the first closes.
//
// Threads: see IScannerSessionDriver; the script is set before the session uses the driver,
// the counters are read from any thread.
#pragma once

#include "platform/scan/IScannerSessionDriver.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace pravon {

class SimulatedScannerSessionDriver : public IScannerSessionDriver {
public:
    struct Script {
        // Empty: one flatbed (75, 150 and 300 dpi, 216 x 297 mm, overview scans).
        std::vector<ScanFunctionalUnit> units;
        std::optional<Error> openError;
        std::optional<Error> selectError;
        std::optional<Error> configureError;
        // Statuses the starts answer in turn before the frames start (WarmingUp, NoDocuments...).
        std::vector<int> startStatuses;
        // Empty: one 8-bit RGB frame of 40 x 30 pixels.
        std::vector<ScanFrameParameters> frames;
        // The rows a frame of unknown height (lines -1, a hand-held scanner) sends before its end.
        int unknownHeightRows = 0;
        // The value of every byte of a frame's row: a function of frame and row (default: row
        // number plus 40 per frame, modulo 256).
        std::function<std::uint8_t(int frame, int row)> rowValue;
        // The read fails with this error once this many bytes of the scan were read.
        std::optional<Error> readError;
        int readErrorAfterBytes = 0;
        // A feeder without documents: its starts answer NoDocuments.
        bool feederEmpty = false;
        // What the scanner tells of a document in the selected unit (unset: the unit's own value).
        std::optional<bool> documentLoaded;
        QString colorProfilePath;
        // Run inside open() and close() before they return; a test may block in them.
        std::function<void()> openGate;
        std::function<void()> closeGate;
        // Pause inside each read, so that a scan takes a while.
        int readDelayMs = 0;
        // Run inside each read once this many bytes of the scan were read (the reads before stop
        // there); a test may block in it, as a scanner that stops sending. A cancel that comes
        // meanwhile ends the read once the gate returns.
        std::function<void()> readGate;
        qint64 readGateAfterBytes = 0;
    };

    static std::shared_ptr<SimulatedScannerSessionDriver> make();
    static std::shared_ptr<SimulatedScannerSessionDriver> make(Script script);
    explicit SimulatedScannerSessionDriver(Script script);
    ~SimulatedScannerSessionDriver() override;

    Status open(const QString &deviceName) override;
    std::vector<ScanFunctionalUnit> units() override;
    Result<ScanFunctionalUnit> selectUnit(const ScanFunctionalUnit &unit) override;
    std::optional<bool> documentLoaded() override;
    Status configure(const ScanSettings &settings) override;
    Result<ScanFrameParameters> startFrame() override;
    Result<int> read(std::uint8_t *buffer, int capacity) override;
    void cancel() override;
    void close() override;
    QString colorProfilePath() override { return script_.colorProfilePath; }

    int openCount() const { return opens_.load(); }
    int closeCount() const { return closes_.load(); }
    int startCount() const { return starts_.load(); }
    int cancelCount() const { return cancels_.load(); }
    // The bytes of frames read so far, over all scans.
    qint64 bytesRead() const { return bytesRead_.load(); }
    // The settings of the last configure().
    ScanSettings lastSettings() const;
    QString selectedSource() const;

private:
    Script script_;
    QString deviceName_;
    bool open_ = false;
    ScanFunctionalUnit selected_;
    std::size_t startStatusIndex_ = 0;
    int frameIndex_ = -1;
    qint64 frameOffset_ = 0;
    qint64 scanBytes_ = 0;
    std::atomic<bool> cancelled_{false};
    std::atomic<int> opens_{0}, closes_{0}, starts_{0}, cancels_{0};
    std::atomic<qint64> bytesRead_{0};
    mutable std::mutex mutex_;
    ScanSettings lastSettings_;
};

} // namespace pravon
