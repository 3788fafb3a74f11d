// A scanner session over the system's scanner library (SANE): the scanner is opened by its
// device name (the library refuses a second open of a scanner that is open), its units are the
// values of its "source" option (one flatbed when it has none), a unit is selected by setting
// that option, and a scan's settings go to the standard options ("preview", "resolution",
// "mode", "depth" and the scan area "tl-x", "tl-y", "br-x", "br-y" in millimetres). Whether a
// document lies in the feeder is the "page-loaded" option where the scanner has it. The library
// names no colour profile, so frames carry none. The library is opened by the first open of any
// session (SaneLibrary): when it cannot be, open fails with an error of ScannerErrorDomain.
//
// Threads: see IScannerSessionDriver; every call into the library but the cancellation holds
// the library's process-wide lock (SaneLibrary); the cancellation and the close share a lock of
// the session's own. Owns the open handle.
#pragma once

#include "platform/scan/IScannerSessionDriver.h"

#include <memory>
#include <mutex>

namespace pravon {

struct SaneLibrary;

class SaneScannerSessionDriver : public IScannerSessionDriver {
public:
    static std::shared_ptr<SaneScannerSessionDriver> make();
    ~SaneScannerSessionDriver() override;
    SaneScannerSessionDriver(const SaneScannerSessionDriver &) = delete;
    SaneScannerSessionDriver &operator=(const SaneScannerSessionDriver &) = delete;

    Status open(const QString &deviceName) override;
    std::vector<ScanFunctionalUnit> units() override;
    Result<ScanFunctionalUnit> selectUnit(const ScanFunctionalUnit &unit) override;
    std::optional<bool> documentLoaded() override;
    Status configure(const ScanSettings &settings) override;
    Result<ScanFrameParameters> startFrame() override;
    Result<int> read(std::uint8_t *buffer, int capacity) override;
    void cancel() override;
    void close() override;

    // The unit type a source name stands for: feeders ("ADF", "... Document Feeder", "Feeder",
    // duplex feeders), negative and positive transparency units, else the flatbed.
    static ScanFunctionalUnitType unitTypeOfSource(const QString &source);

private:
    SaneScannerSessionDriver();
    struct Options;
    // Finds the options the session uses (again after the scanner reloads them).
    void readOptions();
    ScanFunctionalUnit describeUnit(ScanFunctionalUnitType type, const QString &source);

    // Guards the handle between close() and a cancel() from another thread.
    std::mutex handleMutex_;
    // The library's table, set with the first handle (open fails when the library cannot be
    // loaded); set whenever the handle is.
    const SaneLibrary *sane_ = nullptr;
    void *handle_ = nullptr;
    std::unique_ptr<Options> options_;
};

} // namespace pravon
