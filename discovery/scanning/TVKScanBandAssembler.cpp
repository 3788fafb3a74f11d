#include "discovery/scanning/TVKScanBandAssembler.h"

#include <QColorSpace>
#include <QFile>
#include <QRgba64>
#include <lcms2.h>

#include <cstring>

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

} // namespace

struct TVKScanColorProfile::Transform {
    QImage::Format format = QImage::Format_Invalid;
    cmsHTRANSFORM handle = nullptr;
    bool failed = false;
    ~Transform() {
        if (handle)
            cmsDeleteTransform(handle);
    }
};

std::shared_ptr<TVKScanColorProfile> TVKScanColorProfile::fromFile(const QString &path) {
    QFile file(path);
    // Profiles are small; a file far larger is no profile.
    if (!file.open(QIODevice::ReadOnly) || file.size() > (64 << 20))
        return nullptr;
    const QByteArray bytes = file.readAll();
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
    if (!profile)
        return nullptr;
    return std::shared_ptr<TVKScanColorProfile>(new TVKScanColorProfile(path, profile));
}

TVKScanColorProfile::TVKScanColorProfile(QString path, void *profile)
    : path_(std::move(path)), profile_(profile), transform_(std::make_unique<Transform>()) {}

TVKScanColorProfile::~TVKScanColorProfile() {
    transform_.reset();
    if (profile_)
        cmsCloseProfile(static_cast<cmsHPROFILE>(profile_));
}

bool TVKScanColorProfile::convertRow(QImage::Format format, uchar *row, int pixels) {
    if (transform_->format != format) {
        transform_ = std::make_unique<Transform>();
        transform_->format = format;
        const cmsColorSpaceSignature space = cmsGetColorSpace(static_cast<cmsHPROFILE>(profile_));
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
                cmsToneCurve *curve = cmsBuildGamma(nullptr, 2.2);
                target = cmsCreateGrayProfile(cmsD50_xyY(), curve);
                cmsFreeToneCurve(curve);
            } else {
                target = cmsCreate_sRGBProfile();
            }
            transform_->handle = target ? cmsCreateTransform(static_cast<cmsHPROFILE>(profile_), layout, target, layout,
                                                             INTENT_PERCEPTUAL,
                                                             format == QImage::Format_RGBX64 ? cmsFLAGS_COPY_ALPHA : 0)
                                        : nullptr;
            if (target)
                cmsCloseProfile(target);
            transform_->failed = !transform_->handle;
        }
    }
    if (transform_->failed)
        return false;
    cmsDoTransform(transform_->handle, row, row, cmsUInt32Number(pixels));
    return true;
}

TVKScanBandAssembler::TVKScanBandAssembler(qint64 maximumImageBytes) : maximumImageBytes_(maximumImageBytes) {}

QImage::Format TVKScanBandAssembler::imageFormatOf(const ScanFrameParameters &frame) {
    if (frame.format == ScanFrameFormat::Gray)
        return frame.depth == 16 ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8;
    return frame.depth == 16 ? QImage::Format_RGBX64 : QImage::Format_RGB888;
}

Status TVKScanBandAssembler::refuse(const QString &why) const {
    return Error::make(ErrorDomain, 1, QStringLiteral("A scanned band cannot be used: ") + why);
}

void TVKScanBandAssembler::reset() {
    image_ = QImage();
    heightKnown_ = true;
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
    const QImage::Format format = imageFormatOf(frame);
    const int bytesPerPixel = QImage::toPixelFormat(format).bitsPerPixel() / 8;
    if (image_.isNull()) {
        const qint64 height = frame.lines >= 0 ? frame.lines : endRow;
        if (qint64(frame.pixelsPerLine) * height * bytesPerPixel > maximumImageBytes_)
            return refuse(QStringLiteral("an image of %1 x %2 pixels").arg(frame.pixelsPerLine).arg(height));
        QImage made(frame.pixelsPerLine, int(height), format);
        if (made.isNull())
            return refuse(QStringLiteral("no memory for the image"));
        made.fill(0);
        image_ = std::move(made);
        heightKnown_ = frame.lines >= 0;
    } else {
        if (image_.width() != frame.pixelsPerLine || image_.format() != format)
            return refuse(QStringLiteral("a band of another width or kind than the image"));
        if (endRow > image_.height()) {
            if (heightKnown_)
                return refuse(QStringLiteral("rows past the image"));
            if (qint64(image_.width()) * endRow * bytesPerPixel > maximumImageBytes_)
                return refuse(QStringLiteral("an image of %1 x %2 pixels").arg(image_.width()).arg(endRow));
            QImage grown(image_.width(), int(endRow), format);
            if (grown.isNull())
                return refuse(QStringLiteral("no memory for the image"));
            grown.fill(0);
            for (int y = 0; y < image_.height(); ++y)
                std::memcpy(grown.scanLine(y), image_.constScanLine(y), std::size_t(image_.bytesPerLine()));
            image_ = std::move(grown);
        }
    }
    if (!band.colorProfilePath.isEmpty() && (!profile_ || profile_->path() != band.colorProfilePath))
        if (auto profile = TVKScanColorProfile::fromFile(band.colorProfilePath))
            profile_ = std::move(profile);
    const bool convert = profile_ && !band.colorProfilePath.isEmpty() && !isSingleColour(frame.format);
    bool converted = false;
    for (int row = 0; row < band.numRows; ++row) {
        uchar *target = image_.scanLine(band.startRow + row);
        drawRow(band, reinterpret_cast<const uchar *>(band.data.constData()) + qint64(row) * frame.bytesPerLine, target);
        if (convert)
            converted = profile_->convertRow(format, target, image_.width()) || converted;
    }
    if (converted)
        image_.setColorSpace(format == QImage::Format_Grayscale8 || format == QImage::Format_Grayscale16
                                 ? QColorSpace()
                                 : QColorSpace(QColorSpace::SRgb));
    return Status::success();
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
