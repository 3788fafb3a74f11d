/*
 * Assembles the bands of a scan into one image. addBand checks a band, reads a newly named colour
 * profile, makes or enlarges storage_, then draws each row with drawRow and converts it through
 * the profile where one applies. storage_ may hold more rows than have arrived, while image_ shows
 * the first rows_ of them over the same pixels; publish renews it after each change. finish trims
 * the spare rows at the end, and reset prepares for another image.
 */
#include "discovery/scanning/TVKScanBandAssembler.h"

#include "discovery/scanning/Lcms2Library.h"

#include <QFile>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace pravon {

namespace {

bool isSingleColour(ScanFrameFormat format) {
    return format == ScanFrameFormat::Red || format == ScanFrameFormat::Green || format == ScanFrameFormat::Blue;
}

// Any format but Red and Green gives 2, so this may be called only once grey and RGB frames are
// ruled out, as drawRow does.
int channelOf(ScanFrameFormat format) {
    return format == ScanFrameFormat::Red ? 0 : format == ScanFrameFormat::Green ? 1 : 2;
}

// The sample at `index` of a row of samples of that depth, scaled to 8 bits, or to 16 bits when
// `wide`. A set bit is full intensity, or black where `setIsBlack` (grey line art).
quint16 sampleAt(const uchar *row, qint64 index, int depth, bool wide, bool setIsBlack = false) {
    switch (depth) {
    case 1: {
        // The leftmost sample is the highest bit: index 10 is in byte 1 under the mask 0x20.
        const bool set = row[index / 8] & (0x80 >> (index % 8));
        // With setIsBlack, a set bit gives 0 and a clear one full intensity; without it, the
        // reverse.
        return set != setIsBlack ? (wide ? 0xffff : 0xff) : 0;
    }
    // Multiplying by 0x101 repeats the byte, so the range is filled exactly: 0xab becomes 0xabab
    // and 0xff becomes 0xffff.
    case 8: return wide ? quint16(row[index] * 0x101) : row[index];
    // Any other depth is read as 16 bits in the machine's byte order. memcpy is used because a
    // band's row may start at an odd address; narrowing keeps the high byte, so 0x12ff becomes
    // 0x12.
    default: {
        quint16 value;
        std::memcpy(&value, row + index * 2, 2);
        return wide ? value : quint16(value >> 8);
    }
    }
}

} // namespace

// The lcms2 transform for one pixel layout, or the record that none could be made for it.
// convertRow replaces the whole object when the layout changes, and the destructor frees the
// handle.
struct TVKScanColorProfile::Transform {
    explicit Transform(const Lcms2Library &library) : lcms(library) {}
    ~Transform() {
        if (handle)
            lcms.cmsDeleteTransform(handle);
    }
    // A copy would delete the same handle a second time.
    Transform(const Transform &) = delete;
    Transform &operator=(const Transform &) = delete;

    const Lcms2Library &lcms;
    ScanImage::Format format = ScanImage::Format::Invalid;
    cmsHTRANSFORM handle = nullptr;
    // Remembered so that convertRow does not try to build the transform again for every row.
    bool failed = false;
};

// There are three outcomes: an error when lcms2 cannot be loaded, a null pointer when the file
// cannot be opened, is larger than 64 MiB or is not accepted as a profile, and otherwise the
// profile. Callers must check for null even on success.
Result<std::shared_ptr<TVKScanColorProfile>> TVKScanColorProfile::fromFile(const QString &path) {
    const Result<const Lcms2Library *> &loaded = Lcms2Library::load();
    if (!loaded)
        return loaded.error();
    const Lcms2Library &lcms = *loaded.value();
    QFile file(path);
    // Profiles are small; a file far larger is no profile.
    if (!file.open(QIODevice::ReadOnly) || file.size() > (64 << 20))
        return std::shared_ptr<TVKScanColorProfile>();
    const QByteArray bytes = file.readAll();
    // lcms2 takes its own copy of a block opened for reading, so the bytes may go when this method
    // returns.
    cmsHPROFILE profile = lcms.cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
    if (!profile)
        return std::shared_ptr<TVKScanColorProfile>();
    return std::shared_ptr<TVKScanColorProfile>(new TVKScanColorProfile(lcms, path, profile));
}

// Takes over the open profile, which the destructor closes. The path is kept so that addBand can
// tell whether a band names the same one. The transform starts with the Invalid layout, so the
// first row of a real layout builds one.
TVKScanColorProfile::TVKScanColorProfile(const Lcms2Library &lcms, QString path, void *profile)
    : lcms_(lcms), path_(std::move(path)), profile_(profile), transform_(std::make_unique<Transform>(lcms)) {}

TVKScanColorProfile::~TVKScanColorProfile() {
    transform_.reset();
    if (profile_)
        lcms_.cmsCloseProfile(static_cast<cmsHPROFILE>(profile_));
}

// Converts the row in place and returns true, or returns false and leaves it as it was. The
// transform is built on the first row of a layout and used again until the layout changes.
bool TVKScanColorProfile::convertRow(ScanImage::Format format, uchar *row, int pixels) {
    if (transform_->format != format) {
        transform_ = std::make_unique<Transform>(lcms_);
        transform_->format = format;
        const cmsColorSpaceSignature space = lcms_.cmsGetColorSpace(static_cast<cmsHPROFILE>(profile_));
        cmsUInt32Number layout = 0;
        bool grey = false;
        switch (format) {
        case ScanImage::Format::Grayscale8: layout = TYPE_GRAY_8; grey = true; break;
        case ScanImage::Format::Grayscale16: layout = TYPE_GRAY_16; grey = true; break;
        case ScanImage::Format::RGB888: layout = TYPE_RGB_8; break;
        case ScanImage::Format::RGBX64: layout = TYPE_RGBA_16; break;
        default: break;
        }
        // The profile must describe the same kind of colour as the row: an RGB profile cannot
        // convert grey rows, nor a grey profile RGB ones. Such rows keep the scanner's values.
        if (layout == 0 || space != (grey ? cmsSigGrayData : cmsSigRgbData)) {
            transform_->failed = true;
        } else {
            // Grey stays grey: into a grey profile of the sRGB curve.
            cmsHPROFILE target = nullptr;
            if (grey) {
                cmsToneCurve *curve = lcms_.cmsBuildGamma(nullptr, 2.2);
                target = lcms_.cmsCreateGrayProfile(lcms_.cmsD50_xyY(), curve);
                // The profile made above holds its own copy of the curve, so this one is freed at
                // once.
                lcms_.cmsFreeToneCurve(curve);
            } else {
                target = lcms_.cmsCreate_sRGBProfile();
            }
            // Input and output have the same layout, which lets a row be converted over itself. In
            // the 16-bit colour layout the fourth sample is no colour, and the flag has it copied
            // across unchanged.
            transform_->handle =
                target ? lcms_.cmsCreateTransform(static_cast<cmsHPROFILE>(profile_), layout, target, layout,
                                                  INTENT_PERCEPTUAL,
                                                  format == ScanImage::Format::RGBX64 ? cmsFLAGS_COPY_ALPHA : 0)
                       : nullptr;
            // A finished transform no longer needs the profiles it was made from, so the target
            // can be closed whether or not the transform succeeded.
            if (target)
                lcms_.cmsCloseProfile(target);
            transform_->failed = !transform_->handle;
        }
    }
    if (transform_->failed)
        return false;
    lcms_.cmsDoTransform(transform_->handle, row, row, cmsUInt32Number(pixels));
    return true;
}

TVKScanBandAssembler::TVKScanBandAssembler(qint64 maximumImageBytes) : maximumImageBytes_(maximumImageBytes) {}

// Single-colour frames get a colour layout, since each fills one channel of the same image.
// One-bit samples are widened to 8 bits: grey at depth 1 becomes Grayscale8, red at depth 16
// RGBX64.
ScanImage::Format TVKScanBandAssembler::imageFormatOf(const ScanFrameParameters &frame) {
    if (frame.format == ScanFrameFormat::Gray)
        return frame.depth == 16 ? ScanImage::Format::Grayscale16 : ScanImage::Format::Grayscale8;
    return frame.depth == 16 ? ScanImage::Format::RGBX64 : ScanImage::Format::RGB888;
}

Status TVKScanBandAssembler::refuse(const QString &why) const {
    return Error::make(ErrorDomain, BandRefused, QStringLiteral("A scanned band cannot be used: ") + why);
}

// The profile is kept, so a next scan naming the same path does not read the file again. Copies of
// the image that callers hold keep their pixels.
void TVKScanBandAssembler::reset() {
    image_ = ScanImage();
    storage_ = ScanImage();
    rows_ = 0;
    heightKnown_ = true;
    storageGrowths_ = 0;
}

// The checks, the profile and the memory for the rows all come before the first pixel is drawn.
// Bands may come again for rows already present, as when red, green and blue arrive in separate
// passes.
Status TVKScanBandAssembler::addBand(const ScanBand &band) {
    const ScanFrameParameters &frame = band.parameters;
    if (const auto problem = frame.problem())
        return refuse(*problem);
    if (band.numRows < 1 || band.startRow < 0)
        return refuse(QStringLiteral("rows %1 to %2").arg(band.startRow).arg(band.startRow + band.numRows));
    // Multiplied in 64 bits, because rows times bytes per line can exceed an int. More data than
    // needed is accepted.
    if (band.data.size() < qint64(band.numRows) * frame.bytesPerLine)
        return refuse(QStringLiteral("%1 bytes for %2 rows").arg(band.data.size()).arg(band.numRows));
    // The row after the band's last: start row 10 with 5 rows gives 15.
    const qint64 endRow = qint64(band.startRow) + band.numRows;
    if (frame.lines >= 0 && endRow > frame.lines)
        return refuse(QStringLiteral("rows past the frame's %1").arg(frame.lines));
    if (endRow > ScanFrameParameters::kMaximumLines)
        return refuse(QStringLiteral("rows past %1").arg(ScanFrameParameters::kMaximumLines));
    // A profile named anew is read before the image changes: without lcms2 the band is refused.
    std::shared_ptr<TVKScanColorProfile> readProfile;
    if (!band.colorProfilePath.isEmpty() && (!profile_ || profile_->path() != band.colorProfilePath)) {
        Result<std::shared_ptr<TVKScanColorProfile>> read =
            TVKScanColorProfile::fromFile(band.colorProfilePath);
        if (!read)
            return Error::make(
                ErrorDomain, ColorLibraryMissing,
                QStringLiteral("A scanned band cannot be used: its colour profile cannot be applied"),
                read.error());
        readProfile = std::move(read).value();
    }
    const ScanImage::Format format = imageFormatOf(frame);
    const qint64 bytesPerRow = qint64(frame.pixelsPerLine) * ScanImage::bytesPerPixel(format);
    if (storage_.isNull()) {
        // A negative line count means the height is not known yet, so the storage begins with just
        // the rows this band reaches.
        const qint64 height = frame.lines >= 0 ? frame.lines : endRow;
        if (bytesPerRow * height > maximumImageBytes_)
            return refuse(QStringLiteral("an image of %1 x %2 pixels").arg(frame.pixelsPerLine).arg(height));
        ScanImage made = ScanImage::zeroed(frame.pixelsPerLine, int(height), format);
        if (made.isNull())
            return refuse(QStringLiteral("no memory for the image"));
        storage_ = std::move(made);
        heightKnown_ = frame.lines >= 0;
        // With a known height the image has its full size from the first band, with rows still to
        // come black. Otherwise it grows with the rows drawn.
        rows_ = heightKnown_ ? int(height) : 0;
    } else {
        // Red, green and blue frames of one depth share a format, so passes of different colours
        // go on into the same storage.
        if (storage_.width() != frame.pixelsPerLine || storage_.format() != format)
            return refuse(QStringLiteral("a band of another width or kind than the image"));
        // With a known height rows_ is the whole height, so this also stops a later band whose own
        // frame gives a larger line count or none.
        if (endRow > rows_ && heightKnown_)
            return refuse(QStringLiteral("rows past the image"));
        // With room for 100 rows, a band ending at row 130 makes room for 200, and one ending at
        // row 450 for 450. Doubling keeps the number of copies small when many short bands arrive.
        if (endRow > storage_.height()) {
            if (bytesPerRow * endRow > maximumImageBytes_)
                return refuse(QStringLiteral("an image of %1 x %2 pixels").arg(storage_.width()).arg(endRow));
            // Doubled, within the line and byte limits (which endRow keeps).
            const qint64 capacity =
                std::min({std::max(endRow, qint64(storage_.height()) * 2),
                          qint64(ScanFrameParameters::kMaximumLines), maximumImageBytes_ / bytesPerRow});
            ScanImage grown = ScanImage::zeroed(storage_.width(), int(capacity), format);
            if (grown.isNull())
                return refuse(QStringLiteral("no memory for the image"));
            // Both lay their rows out alike: the rows so far in one copy.
            std::memcpy(grown.scanLine(0), storage_.constBits(),
                        std::size_t(storage_.bytesPerLine()) * std::size_t(rows_));
            grown.setColorSpace(storage_.colorSpace());
            image_ = ScanImage();
            storage_ = std::move(grown);
            ++storageGrowths_;
        }
    }
    if (readProfile)
        profile_ = std::move(readProfile);
    // Rows of a single colour are left alone: their pixels lack the other channels until all
    // passes are in, and each pass would convert the earlier ones again.
    const bool convert = profile_ && !band.colorProfilePath.isEmpty() && !isSingleColour(frame.format);
    bool converted = false;
    // The storage is shared with image() no longer: the rows are drawn in place unless a caller
    // keeps a copy of the image, which keeps its pixels (the storage is copied once).
    image_ = ScanImage();
    for (int row = 0; row < band.numRows; ++row) {
        uchar *target = storage_.scanLine(band.startRow + row);
        // Only when a kept copy shares the pixels and there is no memory for a copy of them.
        if (!target)
            return refuse(QStringLiteral("no memory for the image"));
        drawRow(band, reinterpret_cast<const uchar *>(band.data.constData()) + qint64(row) * frame.bytesPerLine, target);
        if (convert)
            converted = profile_->convertRow(format, target, storage_.width()) || converted;
    }
    if (converted)
        storage_.setColorSpace(format == ScanImage::Format::Grayscale8 || format == ScanImage::Format::Grayscale16
                                   ? ScanImage::ColorSpace::Unknown
                                   : ScanImage::ColorSpace::SRgb);
    // The maximum, because a band may redraw earlier rows and must not shorten the image.
    rows_ = std::max(rows_, int(endRow));
    publish();
    return Status::success();
}

// Cuts storage of guessed size down to the rows that arrived. False means that the image is
// unchanged, because there is none or it already fits exactly; true means that it was published
// anew.
bool TVKScanBandAssembler::finish() {
    if (storage_.isNull() || storage_.height() == rows_)
        return false;
    // Dropped first, so that the larger storage is freed as soon as the exact copy replaces it,
    // unless a caller still holds a copy.
    image_ = ScanImage();
    ScanImage exact = storage_.copy(rows_);
    // Without memory for the copy, the image stays the first rows of the larger storage.
    if (!exact.isNull())
        storage_ = std::move(exact);
    publish();
    return true;
}

// With 200 rows of storage and 130 drawn, the image is 130 rows high and no pixel is copied.
void TVKScanBandAssembler::publish() {
    // The storage itself, or its first rows_ rows over the same pixels.
    image_ = rows_ == storage_.height() ? storage_ : storage_.firstRows(rows_);
}

// Writes one row in the image's layout. A single-colour frame writes just its own channel, so what
// earlier passes drew stays, and channels not yet scanned keep the zero they were made with.
void TVKScanBandAssembler::drawRow(const ScanBand &band, const uchar *source, uchar *target) const {
    const ScanFrameParameters &frame = band.parameters;
    const int width = frame.pixelsPerLine;
    switch (imageFormatOf(frame)) {
    case ScanImage::Format::Grayscale8:
        // In one-bit grey a set bit is black, hence the last argument; in the colour layouts below
        // a set bit is full intensity.
        if (frame.depth == 8)
            std::memcpy(target, source, std::size_t(width));
        else
            for (int x = 0; x < width; ++x)
                target[x] = uchar(sampleAt(source, x, frame.depth, false, true));
        break;
    case ScanImage::Format::Grayscale16:
        // Both sides hold 16-bit samples in the machine's order, so the bytes are copied as they
        // are.
        std::memcpy(target, source, std::size_t(width) * 2);
        break;
    case ScanImage::Format::RGB888:
        // RGB samples follow one another without gaps, also at one bit each: sample 5 is the blue
        // of pixel 1, under mask 0x04 of the first byte.
        if (frame.format == ScanFrameFormat::RGB && frame.depth == 8)
            std::memcpy(target, source, std::size_t(width) * 3);
        else if (frame.format == ScanFrameFormat::RGB)
            for (qint64 i = 0; i < qint64(width) * 3; ++i)
                target[i] = uchar(sampleAt(source, i, frame.depth, false));
        else
            for (int x = 0, channel = channelOf(frame.format); x < width; ++x)
                target[x * 3 + channel] = uchar(sampleAt(source, x, frame.depth, false));
        break;
    case ScanImage::Format::RGBX64: {
        // Four 16-bit samples a pixel (red, green, blue, then 0xffff), in the machine's order.
        const auto put = [target](qint64 index, quint16 value) { std::memcpy(target + index * 2, &value, 2); };
        for (int x = 0; x < width; ++x) {
            // The source has three samples a pixel and the target four, so pixel 2 is read from
            // sample 6 on and written from sample 8 on.
            if (frame.format == ScanFrameFormat::RGB) {
                for (int channel = 0; channel < 3; ++channel)
                    put(qint64(x) * 4 + channel, sampleAt(source, qint64(x) * 3 + channel, 16, true));
            } else {
                put(qint64(x) * 4 + channelOf(frame.format), sampleAt(source, x, 16, true));
            }
            // Written for single-colour frames too, so the fourth sample is already right after
            // the first pass.
            put(qint64(x) * 4 + 3, 0xffff);
        }
        break;
    }
    case ScanImage::Format::Invalid:
        break;
    }
}

} // namespace pravon
