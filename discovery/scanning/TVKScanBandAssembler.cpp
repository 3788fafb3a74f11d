#include "discovery/scanning/TVKScanBandAssembler.h"

#include "discovery/scanning/Lcms2Library.h"

#include <QColorSpace>
#include <QFile>
#include <QRgba64>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace pravon {

namespace {

bool isSingleColour(ScanFrameFormat format) {
    return format == ScanFrameFormat::Red || format == ScanFrameFormat::Green || format == ScanFrameFormat::Blue;
}

int channelOf(ScanFrameFormat format) {
    return format == ScanFrameFormat::Red ? 0 : format == ScanFrameFormat::Green ? 1 : 2;
}

// The sample at `index` of a row of samples of that depth, scaled to 8 bits, or to 16 bits when
// `wide`. A set bit is full intensity, or black where `setIsBlack` (grey line art).
quint16 sampleAt(const uchar *row, qint64 index, int depth, bool wide, bool setIsBlack = false) {
    switch (depth) {
    case 1: {
        const bool set = row[index / 8] & (0x80 >> (index % 8));
        return set != setIsBlack ? (wide ? 0xffff : 0xff) : 0;
    }
    case 8: return wide ? quint16(row[index] * 0x101) : row[index];
    default: {
        quint16 value;
        std::memcpy(&value, row + index * 2, 2);
        return wide ? value : quint16(value >> 8);
    }
    }
}

// Images from this size on take their pixels straight from the kernel (see zeroedImage).
constexpr std::size_t kMappedImageBytes = std::size_t(4) << 20;
constexpr std::size_t kHugePageBytes = std::size_t(2) << 20;

// Pixels mapped from the kernel, released with the image.
struct MappedPixels {
    void *address = nullptr;
    std::size_t length = 0;
    static void release(void *info) {
        auto *pixels = static_cast<MappedPixels *>(info);
        munmap(pixels->address, pixels->length);
        delete pixels;
    }
};

// Maps `length` bytes of fresh (zeroed, untouched) memory starting on a huge-page boundary, and
// asks for huge pages there; null when the kernel has no memory for it.
MappedPixels *mapPixels(std::size_t length) {
    const std::size_t pageBytes = std::size_t(sysconf(_SC_PAGESIZE));
    length = (length + pageBytes - 1) / pageBytes * pageBytes;
    void *mapped =
        mmap(nullptr, length + kHugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    // The mapping is trimmed to the aligned part (an aligned start lets whole huge pages back it).
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    if (aligned > start)
        munmap(mapped, aligned - start);
    const std::size_t tail = kHugePageBytes - (aligned - start);
    if (tail > 0)
        munmap(reinterpret_cast<void *>(aligned + length), tail);
    // Only a hint: without huge pages the memory is the same, in small pages.
    madvise(reinterpret_cast<void *>(aligned), length, MADV_HUGEPAGE);
    return new MappedPixels{reinterpret_cast<void *>(aligned), length};
}

// An image of that size whose pixels start zeroed, without a pass over them: a small image's
// memory comes zeroed from the allocator; a large one's is mapped from the kernel, whose pages
// are zero and cost nothing until a band first writes them (in huge pages where the system
// allows, so a page scan takes some ten faults rather than thousands). Null without memory.
QImage zeroedImage(int width, int height, QImage::Format format) {
    const qsizetype bytesPerLine =
        (qsizetype(width) * QImage::toPixelFormat(format).bitsPerPixel() + 31) / 32 * 4;
    const std::size_t bytes = std::size_t(bytesPerLine) * std::size_t(height);
    if (bytes >= kMappedImageBytes) {
        MappedPixels *pixels = mapPixels(bytes);
        if (!pixels)
            return QImage();
        QImage image(static_cast<uchar *>(pixels->address), width, height, bytesPerLine, format,
                     &MappedPixels::release, pixels);
        if (image.isNull())
            MappedPixels::release(pixels);
        return image;
    }
    void *pixels = std::calloc(std::size_t(height), std::size_t(bytesPerLine));
    if (!pixels)
        return QImage();
    QImage image(
        static_cast<uchar *>(pixels), width, height, bytesPerLine, format,
        [](void *held) { std::free(held); }, pixels);
    if (image.isNull())
        std::free(pixels);
    return image;
}

} // namespace

struct TVKScanColorProfile::Transform {
    explicit Transform(const Lcms2Library &library) : lcms(library) {}
    ~Transform() {
        if (handle)
            lcms.cmsDeleteTransform(handle);
    }
    Transform(const Transform &) = delete;
    Transform &operator=(const Transform &) = delete;

    const Lcms2Library &lcms;
    QImage::Format format = QImage::Format_Invalid;
    cmsHTRANSFORM handle = nullptr;
    bool failed = false;
};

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
    cmsHPROFILE profile = lcms.cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
    if (!profile)
        return std::shared_ptr<TVKScanColorProfile>();
    return std::shared_ptr<TVKScanColorProfile>(new TVKScanColorProfile(lcms, path, profile));
}

TVKScanColorProfile::TVKScanColorProfile(const Lcms2Library &lcms, QString path, void *profile)
    : lcms_(lcms), path_(std::move(path)), profile_(profile), transform_(std::make_unique<Transform>(lcms)) {}

TVKScanColorProfile::~TVKScanColorProfile() {
    transform_.reset();
    if (profile_)
        lcms_.cmsCloseProfile(static_cast<cmsHPROFILE>(profile_));
}

bool TVKScanColorProfile::convertRow(QImage::Format format, uchar *row, int pixels) {
    if (transform_->format != format) {
        transform_ = std::make_unique<Transform>(lcms_);
        transform_->format = format;
        const cmsColorSpaceSignature space = lcms_.cmsGetColorSpace(static_cast<cmsHPROFILE>(profile_));
        cmsUInt32Number layout = 0;
        bool grey = false;
        switch (format) {
        case QImage::Format_Grayscale8: layout = TYPE_GRAY_8; grey = true; break;
        case QImage::Format_Grayscale16: layout = TYPE_GRAY_16; grey = true; break;
        case QImage::Format_RGB888: layout = TYPE_RGB_8; break;
        case QImage::Format_RGBX64: layout = TYPE_RGBA_16; break;
        default: break;
        }
        if (layout == 0 || space != (grey ? cmsSigGrayData : cmsSigRgbData)) {
            transform_->failed = true;
        } else {
            // Grey stays grey: into a grey profile of the sRGB curve.
            cmsHPROFILE target = nullptr;
            if (grey) {
                cmsToneCurve *curve = lcms_.cmsBuildGamma(nullptr, 2.2);
                target = lcms_.cmsCreateGrayProfile(lcms_.cmsD50_xyY(), curve);
                lcms_.cmsFreeToneCurve(curve);
            } else {
                target = lcms_.cmsCreate_sRGBProfile();
            }
            transform_->handle =
                target ? lcms_.cmsCreateTransform(static_cast<cmsHPROFILE>(profile_), layout, target, layout,
                                                  INTENT_PERCEPTUAL,
                                                  format == QImage::Format_RGBX64 ? cmsFLAGS_COPY_ALPHA : 0)
                       : nullptr;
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

QImage::Format TVKScanBandAssembler::imageFormatOf(const ScanFrameParameters &frame) {
    if (frame.format == ScanFrameFormat::Gray)
        return frame.depth == 16 ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8;
    return frame.depth == 16 ? QImage::Format_RGBX64 : QImage::Format_RGB888;
}

Status TVKScanBandAssembler::refuse(const QString &why) const {
    return Error::make(ErrorDomain, BandRefused, QStringLiteral("A scanned band cannot be used: ") + why);
}

void TVKScanBandAssembler::reset() {
    image_ = QImage();
    storage_ = QImage();
    rows_ = 0;
    heightKnown_ = true;
    storageGrowths_ = 0;
}

Status TVKScanBandAssembler::addBand(const ScanBand &band) {
    const ScanFrameParameters &frame = band.parameters;
    if (const auto problem = frame.problem())
        return refuse(*problem);
    if (band.numRows < 1 || band.startRow < 0)
        return refuse(QStringLiteral("rows %1 to %2").arg(band.startRow).arg(band.startRow + band.numRows));
    if (band.data.size() < qint64(band.numRows) * frame.bytesPerLine)
        return refuse(QStringLiteral("%1 bytes for %2 rows").arg(band.data.size()).arg(band.numRows));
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
    const QImage::Format format = imageFormatOf(frame);
    const qint64 bytesPerRow =
        qint64(frame.pixelsPerLine) * (QImage::toPixelFormat(format).bitsPerPixel() / 8);
    if (storage_.isNull()) {
        const qint64 height = frame.lines >= 0 ? frame.lines : endRow;
        if (bytesPerRow * height > maximumImageBytes_)
            return refuse(QStringLiteral("an image of %1 x %2 pixels").arg(frame.pixelsPerLine).arg(height));
        QImage made = zeroedImage(frame.pixelsPerLine, int(height), format);
        if (made.isNull())
            return refuse(QStringLiteral("no memory for the image"));
        storage_ = std::move(made);
        heightKnown_ = frame.lines >= 0;
        rows_ = heightKnown_ ? int(height) : 0;
    } else {
        if (storage_.width() != frame.pixelsPerLine || storage_.format() != format)
            return refuse(QStringLiteral("a band of another width or kind than the image"));
        if (endRow > rows_ && heightKnown_)
            return refuse(QStringLiteral("rows past the image"));
        if (endRow > storage_.height()) {
            if (bytesPerRow * endRow > maximumImageBytes_)
                return refuse(QStringLiteral("an image of %1 x %2 pixels").arg(storage_.width()).arg(endRow));
            // Doubled, within the line and byte limits (which endRow keeps).
            const qint64 capacity =
                std::min({std::max(endRow, qint64(storage_.height()) * 2),
                          qint64(ScanFrameParameters::kMaximumLines), maximumImageBytes_ / bytesPerRow});
            QImage grown = zeroedImage(storage_.width(), int(capacity), format);
            if (grown.isNull())
                return refuse(QStringLiteral("no memory for the image"));
            const std::size_t rowBytes = std::size_t(std::min(grown.bytesPerLine(), storage_.bytesPerLine()));
            for (int y = 0; y < rows_; ++y)
                std::memcpy(grown.scanLine(y), storage_.constScanLine(y), rowBytes);
            grown.setColorSpace(storage_.colorSpace());
            image_ = QImage();
            storage_ = std::move(grown);
            ++storageGrowths_;
        }
    }
    if (readProfile)
        profile_ = std::move(readProfile);
    const bool convert = profile_ && !band.colorProfilePath.isEmpty() && !isSingleColour(frame.format);
    bool converted = false;
    // The storage is shared with image() no longer: the rows are drawn in place unless a caller
    // keeps a copy of the image, which keeps its pixels (the storage is copied once).
    image_ = QImage();
    for (int row = 0; row < band.numRows; ++row) {
        uchar *target = storage_.scanLine(band.startRow + row);
        drawRow(band, reinterpret_cast<const uchar *>(band.data.constData()) + qint64(row) * frame.bytesPerLine, target);
        if (convert)
            converted = profile_->convertRow(format, target, storage_.width()) || converted;
    }
    if (converted)
        storage_.setColorSpace(format == QImage::Format_Grayscale8 || format == QImage::Format_Grayscale16
                                   ? QColorSpace()
                                   : QColorSpace(QColorSpace::SRgb));
    rows_ = std::max(rows_, int(endRow));
    publish();
    return Status::success();
}

bool TVKScanBandAssembler::finish() {
    if (storage_.isNull() || storage_.height() == rows_)
        return false;
    image_ = QImage();
    storage_ = storage_.copy(0, 0, storage_.width(), rows_);
    publish();
    return true;
}

void TVKScanBandAssembler::publish() {
    if (rows_ == storage_.height()) {
        image_ = storage_;
        return;
    }
    // The first rows_ rows, over the storage's pixels, read-only; the view holds a copy of the
    // storage so that the pixels live as long as it does.
    auto *holder = new QImage(storage_);
    image_ = QImage(
        holder->constBits(), holder->width(), rows_, holder->bytesPerLine(), holder->format(),
        [](void *held) { delete static_cast<QImage *>(held); }, holder);
    if (image_.isNull()) {
        delete holder;
        return;
    }
    image_.setColorSpace(storage_.colorSpace());
}

void TVKScanBandAssembler::drawRow(const ScanBand &band, const uchar *source, uchar *target) const {
    const ScanFrameParameters &frame = band.parameters;
    const int width = frame.pixelsPerLine;
    switch (imageFormatOf(frame)) {
    case QImage::Format_Grayscale8:
        if (frame.depth == 8)
            std::memcpy(target, source, std::size_t(width));
        else
            for (int x = 0; x < width; ++x)
                target[x] = uchar(sampleAt(source, x, frame.depth, false, true));
        break;
    case QImage::Format_Grayscale16:
        std::memcpy(target, source, std::size_t(width) * 2);
        break;
    case QImage::Format_RGB888:
        if (frame.format == ScanFrameFormat::RGB && frame.depth == 8)
            std::memcpy(target, source, std::size_t(width) * 3);
        else if (frame.format == ScanFrameFormat::RGB)
            for (qint64 i = 0; i < qint64(width) * 3; ++i)
                target[i] = uchar(sampleAt(source, i, frame.depth, false));
        else
            for (int x = 0, channel = channelOf(frame.format); x < width; ++x)
                target[x * 3 + channel] = uchar(sampleAt(source, x, frame.depth, false));
        break;
    case QImage::Format_RGBX64: {
        auto *pixels = reinterpret_cast<QRgba64 *>(target);
        for (int x = 0; x < width; ++x) {
            if (frame.format == ScanFrameFormat::RGB) {
                pixels[x] = QRgba64::fromRgba64(sampleAt(source, qint64(x) * 3, 16, true),
                                                sampleAt(source, qint64(x) * 3 + 1, 16, true),
                                                sampleAt(source, qint64(x) * 3 + 2, 16, true), 0xffff);
            } else {
                const quint16 value = sampleAt(source, x, 16, true);
                QRgba64 pixel = pixels[x];
                const int channel = channelOf(frame.format);
                pixel = QRgba64::fromRgba64(channel == 0 ? value : pixel.red(), channel == 1 ? value : pixel.green(),
                                            channel == 2 ? value : pixel.blue(), 0xffff);
                pixels[x] = pixel;
            }
        }
        break;
    }
    default:
        break;
    }
}

} // namespace pravon
