// Plain values of a scanning session: the functional units a scanner offers (flatbed, feeder,
// transparency units), the settings of one scan, and the frames and bands the scanner delivers.
// Values only; any thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <optional>
#include <vector>

namespace pravon {

// The kinds of functional unit, numbered as the setup screens know them.
enum class ScanFunctionalUnitType : unsigned {
    Flatbed = 0,
    PositiveTransparency = 1,
    NegativeTransparency = 2,
    DocumentFeeder = 3,
};

// The resolutions a unit accepts: a list, or a range with a step (0: any value in the range).
struct ScanResolutionChoices {
    std::vector<int> values; // ascending; used when isRange is false
    bool isRange = false;
    int minimum = 0;
    int maximum = 0;
    int step = 0;

    bool isEmpty() const { return isRange ? maximum < minimum : values.empty(); }
    // The smallest accepted resolution of at least `floor` dpi; nullopt when none reaches it.
    std::optional<int> smallestAtLeast(int floor) const;
    // The largest accepted resolution; nullopt when there is none.
    std::optional<int> largest() const;
    bool operator==(const ScanResolutionChoices &) const = default;
};

// One functional unit as the scanner describes it once selected.
struct ScanFunctionalUnit {
    ScanFunctionalUnitType type = ScanFunctionalUnitType::Flatbed;
    // The scanner's own name of the unit (its source); empty for a scanner with one unit.
    QString sourceName;
    ScanResolutionChoices supportedResolutions;
    // The scan area's bounds in millimetres; a zero size when the scanner tells none.
    double originXMM = 0, originYMM = 0;
    double physicalWidthMM = 0, physicalHeightMM = 0;
    bool canPerformOverviewScan = false;
    // Whether a document lies in the feeder; nullopt when the scanner does not tell.
    std::optional<bool> documentLoaded;
    bool scanInProgress = false;
    bool overviewScanInProgress = false;
    int overviewResolution = 0;

    bool isDocumentFeeder() const { return type == ScanFunctionalUnitType::DocumentFeeder; }
};

// The settings of one scan.
struct ScanSettings {
    bool preview = false;
    int resolution = 0;            // dpi; 0: the scanner's current one
    double areaXMM = 0, areaYMM = 0; // top-left corner
    double areaWidthMM = 0, areaHeightMM = 0; // 0: the scanner's current area
    bool color = true;             // colour (RGB), else grey
    int bitDepth = 8;              // 0: the scanner's current depth
};

// What a frame holds: grey, interleaved RGB, or one colour of a three-pass scan.
enum class ScanFrameFormat { Gray, RGB, Red, Green, Blue };

struct ScanFrameParameters {
    ScanFrameFormat format = ScanFrameFormat::Gray;
    bool lastFrame = true;
    int bytesPerLine = 0;
    int pixelsPerLine = 0;
    int lines = 0; // -1: not known before the frame ends (hand-held scanners)
    int depth = 8; // bits per sample: 1, 8 or 16 (16-bit samples in the machine's byte order)

    bool operator==(const ScanFrameParameters &) const = default;
    // Samples per pixel of the frame's data: 3 for RGB, else 1.
    int samplesPerPixel() const { return format == ScanFrameFormat::RGB ? 3 : 1; }
    // Bits per pixel of the frame's data.
    int bitsPerPixel() const { return samplesPerPixel() * depth; }
    // Why a scanner's frame cannot be read (a depth other than 1, 8 or 16, a size beyond the
    // limits, rows shorter than their pixels); nullopt when it can.
    std::optional<QString> problem() const;

    // Limits on what a scanner may announce for a frame.
    static constexpr int kMaximumPixelsPerLine = 100000;
    static constexpr int kMaximumLines = 200000;
    static constexpr int kMaximumBytesPerLine = 1 << 22;
};

// Rows of one frame as they arrived: whole rows, `numRows` of them from `startRow` on, each
// `parameters.bytesPerLine` bytes long.
struct ScanBand {
    ScanFrameParameters parameters;
    int startRow = 0;
    int numRows = 0;
    QByteArray data;
    // A colour profile (ICC) file that describes the data; empty when the scanner names none.
    QString colorProfilePath;
};

// The status information a scanner reports, as a dictionary: the notification under this key.
inline const QString ScannerStatusNotificationKey = QStringLiteral("ICStatusNotificationKey");
// The scanner is warming up its lamp; the scan starts when it is warm.
inline const QString ScannerStatusWarmingUp = QStringLiteral("ICScannerStatusWarmingUp");

} // namespace pravon
