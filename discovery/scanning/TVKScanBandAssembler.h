// Assembles the bands a scanner delivers into one image: grey and RGB frames of 1, 8 or 16 bits
// per sample, and the three single-colour frames of a three-pass scanner, into the rows the
// bands name. The image is made by the first band: as wide as its rows and as high as its frame.
// When the scanner does not know the height, the image is as high as the rows received so far:
// its storage grows by doubling (up to the byte limit), so a long scan in small bands is copied
// a logarithmic number of times, and finish() crops the storage to the rows received once the
// frame has ended. Rows no band has reached are black (the storage starts zeroed by the
// allocator, without a pass over it). Images are 8-bit grey for
// grey frames of 1 and 8 bits, 16-bit grey for 16 bits, 8-bit RGB for colour of 1 and 8 bits,
// 16-bit RGB for 16 bits. At depth 1 a set bit of a grey frame is black, as the scanning system
// defines line art, and a set bit of a colour frame is full intensity; 16-bit samples are in the
// machine's byte order.
//
// When a band names a colour profile (ICC), its rows are converted from that profile into sRGB
// through lcms2 and the image is tagged sRGB; a band naming the profile already held keeps it.
// A profile that cannot be read, or that describes other data (a grey profile for colour), leaves
// the rows as they are. Without a profile nothing is converted. lcms2 is loaded when the first
// band names a profile (Lcms2Library); when it cannot be, that band is refused
// (ColorLibraryMissing, the loader's error underneath) rather than drawn unconverted.
//
// Every band is checked before anything is drawn (its frame's limits, its data's length, rows
// inside the image, the same width and kind as the image) and refused otherwise, with the image
// left as it was; an image above the byte limit is never made.
//
// A copy of image() that a caller keeps shares its pixels until the next band, which then draws
// into a copy of its own (the kept image never changes). Images are ScanImage, which needs no
// Qt Gui.
//
// Threads: one thread at a time. Owns the image and the held profile.
#pragma once

#include "discovery/scanning/ScanImage.h"
#include "platform/foundation/Error.h"
#include "platform/scan/ScanSessionTypes.h"

#include <QString>
#include <memory>

namespace pravon {

struct Lcms2Library;

// A colour profile read from a file, with its transform into sRGB for one pixel layout.
class TVKScanColorProfile {
public:
    // Null when the file is no readable profile; the loader's error when lcms2 cannot be loaded.
    static Result<std::shared_ptr<TVKScanColorProfile>> fromFile(const QString &path);
    ~TVKScanColorProfile();
    TVKScanColorProfile(const TVKScanColorProfile &) = delete;
    TVKScanColorProfile &operator=(const TVKScanColorProfile &) = delete;

    const QString &path() const { return path_; }
    // Converts `pixels` pixels of that image format in place into sRGB; false when the
    // profile does not describe such data.
    bool convertRow(ScanImage::Format format, uchar *row, int pixels);

private:
    TVKScanColorProfile(const Lcms2Library &lcms, QString path, void *profile);
    struct Transform;
    const Lcms2Library &lcms_;
    QString path_;
    void *profile_ = nullptr;
    std::unique_ptr<Transform> transform_;
};

class TVKScanBandAssembler {
public:
    static constexpr qint64 kDefaultMaximumImageBytes = qint64(2) << 30;
    static inline const QString ErrorDomain = QStringLiteral("com.qz.tarvik.scanner.bands");
    enum ErrorCode {
        BandRefused = 1,
        // A scan that ended without any rows (reported by the assembler's user).
        NoImage = 2,
        // A band named a colour profile and lcms2 could not be loaded to apply it.
        ColorLibraryMissing = 3,
    };

    explicit TVKScanBandAssembler(qint64 maximumImageBytes = kDefaultMaximumImageBytes);

    Status addBand(const ScanBand &band);
    // The image so far (null before the first band): as high as the frame, or as the rows
    // received when the frame's height is unknown.
    const ScanImage &image() const { return image_; }
    // The frame has ended: storage kept for rows that never came is given back. True when
    // image() changed (it then holds the same pixels in storage of its own size).
    bool finish();
    // The profile held (null without one).
    const std::shared_ptr<TVKScanColorProfile> &colorProfile() const { return profile_; }
    // Drops the image (the profile stays held).
    void reset();
    // How many times the storage of an image of unknown height was made larger since the last
    // reset (each costs a copy of the rows so far).
    int storageGrowths() const { return storageGrowths_; }

    // The image format bands of that frame are assembled into.
    static ScanImage::Format imageFormatOf(const ScanFrameParameters &frame);

private:
    Status refuse(const QString &why) const;
    void drawRow(const ScanBand &band, const uchar *source, uchar *target) const;
    // image() anew over the storage: the storage itself, or its first rows_ rows.
    void publish();

    qint64 maximumImageBytes_;
    // The pixels: as high as the frame, or (height unknown) at least rows_ high.
    ScanImage storage_;
    // What image() answers; shares the storage's pixels.
    ScanImage image_;
    // The rows the image shows.
    int rows_ = 0;
    bool heightKnown_ = true;
    int storageGrowths_ = 0;
    std::shared_ptr<TVKScanColorProfile> profile_;
};

} // namespace pravon
