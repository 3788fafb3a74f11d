// One scanner's session as the scanning system offers it, in blocking calls: open the scanner
// (exclusively: a scanner open in one session refuses another), list and select its units, set
// a scan's settings, start each frame and read its bytes, cancel, close. The real driver speaks
// to the system's scanner library (SANE); the simulated one plays a script.
//
// Threads: every call but cancel() blocks and is made from one worker thread at a time (the
// session device's queue); cancel() may come from any thread while another call runs, and makes
// that call (a read, a start) end soon with the Cancelled status. Owns the open scanner.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/scan/IScannerBackend.h"
#include "platform/scan/ScanSessionTypes.h"

#include <cstdint>

namespace pravon {

// Codes of ScannerErrorDomain: the scanner library's statuses (the ones callers look at).
namespace ScannerStatus {
inline constexpr int Cancelled = 2;
inline constexpr int DeviceBusy = 3;
inline constexpr int Invalid = 4;
inline constexpr int Jammed = 6;
inline constexpr int NoDocuments = 7;
inline constexpr int IOError = 9;
inline constexpr int WarmingUp = 12;
// Not a status of the library: the library itself could not be loaded (SaneLibrary).
inline constexpr int LibraryUnavailable = -1;
} // namespace ScannerStatus

class IScannerSessionDriver {
public:
    virtual ~IScannerSessionDriver() = default;

    // Opens the scanner of that device name; fails while it is open elsewhere.
    virtual Status open(const QString &deviceName) = 0;
    // The units the open scanner offers, in its order (one flatbed when it names no sources).
    virtual std::vector<ScanFunctionalUnit> units() = 0;
    // Makes that unit the one that scans; answers its description as it is now.
    virtual Result<ScanFunctionalUnit> selectUnit(const ScanFunctionalUnit &unit) = 0;
    // Whether a document lies in the selected unit, when the scanner can tell.
    virtual std::optional<bool> documentLoaded() = 0;
    virtual Status configure(const ScanSettings &settings) = 0;
    // Starts the next frame and answers what it holds; WarmingUp asks to try again shortly,
    // NoDocuments says the feeder is empty.
    virtual Result<ScanFrameParameters> startFrame() = 0;
    // Reads up to `capacity` bytes of the frame; 0 at its end.
    virtual Result<int> read(std::uint8_t *buffer, int capacity) = 0;
    // Ends a scan (after its last frame, or to stop it); safe from any thread.
    virtual void cancel() = 0;
    virtual void close() = 0;
    // A colour profile (ICC) file that describes the frames' data; empty when there is none.
    virtual QString colorProfilePath() { return {}; }
};

} // namespace pravon
