// Band assembly: every depth and frame kind a scanner delivers, drawn into the rows the bands
// name; bands that do not fit are refused with the image untouched; a colour profile converts
// the rows through lcms2 and is read once for a run of bands naming it.
#include "discovery/scanning/TVKScanBandAssembler.h"
#include "tests/discovery/scanning/ScanFrames.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstring>

namespace pravon::test {

namespace {

ScanBand bandOf(const ScanFrameParameters &frame, int startRow, int rows, const QByteArray &rowBytes) {
    ScanBand band;
    band.parameters = frame;
    band.startRow = startRow;
    band.numRows = rows;
    for (int i = 0; i < rows; ++i)
        band.data += rowBytes;
    return band;
}

QByteArray samples16(std::initializer_list<quint16> values) {
    QByteArray bytes;
    for (quint16 value : values)
        bytes.append(reinterpret_cast<const char *>(&value), 2);
    return bytes;
}

struct DepthCase {
    const char *name;
    ScanFrameFormat format;
    int depth;
    QByteArray row; // two pixels
    ScanImage::Format imageFormat;
    QRgb firstPixel, secondPixel;
};

} // namespace

TEST(ScanBandAssembler, DrawsEveryDepthAndKindIntoItsRows) {
    const DepthCase cases[] = {
        // Line art: a set bit is black.
        {"grey 1 bit", ScanFrameFormat::Gray, 1, QByteArray("\x40", 1), ScanImage::Format::Grayscale8, qRgb(255, 255, 255),
         qRgb(0, 0, 0)},
        {"grey 8 bits", ScanFrameFormat::Gray, 8, QByteArray("\x10\xf0", 2), ScanImage::Format::Grayscale8,
         qRgb(0x10, 0x10, 0x10), qRgb(0xf0, 0xf0, 0xf0)},
        {"grey 16 bits", ScanFrameFormat::Gray, 16, samples16({0x1010, 0xf0f0}), ScanImage::Format::Grayscale16,
         qRgb(0x10, 0x10, 0x10), qRgb(0xf0, 0xf0, 0xf0)},
        // Colour at one bit: a set bit is full intensity.
        {"colour 1 bit", ScanFrameFormat::RGB, 1, QByteArray("\x1c", 1), ScanImage::Format::RGB888, qRgb(0, 0, 0),
         qRgb(255, 255, 255)},
        {"colour 8 bits", ScanFrameFormat::RGB, 8, QByteArray("\x10\x20\x30\xa0\xb0\xc0", 6), ScanImage::Format::RGB888,
         qRgb(0x10, 0x20, 0x30), qRgb(0xa0, 0xb0, 0xc0)},
        {"colour 16 bits", ScanFrameFormat::RGB, 16, samples16({0x1010, 0x2020, 0x3030, 0xa0a0, 0xb0b0, 0xc0c0}),
         ScanImage::Format::RGBX64, qRgb(0x10, 0x20, 0x30), qRgb(0xa0, 0xb0, 0xc0)},
    };
    for (const DepthCase &c : cases) {
        SCOPED_TRACE(c.name);
        TVKScanBandAssembler assembler;
        const ScanFrameParameters frame = frameOf(c.format, c.depth, 2, 5);
        // Bands out of order: the rows go where the bands say.
        ASSERT_TRUE(assembler.addBand(bandOf(frame, 3, 2, c.row)).ok());
        ASSERT_TRUE(assembler.addBand(bandOf(frame, 0, 1, c.row)).ok());
        const QImage image = shown(assembler.image());
        ASSERT_EQ(image.size(), QSize(2, 5));
        EXPECT_EQ(assembler.image().format(), c.imageFormat);
        for (int y : {0, 3, 4}) {
            EXPECT_EQ(image.pixel(0, y), c.firstPixel) << "row " << y;
            EXPECT_EQ(image.pixel(1, y), c.secondPixel) << "row " << y;
        }
        // Rows no band named stay empty (black).
        EXPECT_EQ(image.pixel(0, 1) & RGB_MASK, 0u);
    }
}

TEST(ScanBandAssembler, ThreePassFramesFillOneChannelEach) {
    for (const int depth : {1, 8, 16}) {
        SCOPED_TRACE(depth);
        TVKScanBandAssembler assembler;
        const auto value = [depth](quint8 eight) {
            if (depth == 1)
                return QByteArray(1, eight == 0xff ? '\x80' : '\x00'); // first pixel full or none
            if (depth == 8)
                return QByteArray(2, char(eight));
            return samples16({quint16(eight * 0x101), quint16(eight * 0x101)});
        };
        ASSERT_TRUE(assembler.addBand(bandOf(frameOf(ScanFrameFormat::Red, depth, 2, 2), 0, 2, value(0xff))).ok());
        ASSERT_TRUE(assembler.addBand(bandOf(frameOf(ScanFrameFormat::Green, depth, 2, 2), 0, 2, value(0x00))).ok());
        ASSERT_TRUE(assembler.addBand(bandOf(frameOf(ScanFrameFormat::Blue, depth, 2, 2), 0, 2, value(0xff))).ok());
        EXPECT_EQ(shown(assembler.image()).pixel(0, 1), qRgb(255, 0, 255));
    }
}

TEST(ScanBandAssembler, AFrameOfUnknownHeightGrowsBandByBand) {
    TVKScanBandAssembler assembler;
    const ScanFrameParameters frame = frameOf(ScanFrameFormat::Gray, 8, 3, -1);
    ASSERT_TRUE(assembler.addBand(bandOf(frame, 0, 2, QByteArray("\x01\x02\x03", 3))).ok());
    ASSERT_TRUE(assembler.addBand(bandOf(frame, 2, 3, QByteArray("\x07\x08\x09", 3))).ok());
    ASSERT_EQ(shown(assembler.image()).size(), QSize(3, 5));
    EXPECT_EQ(qGray(shown(assembler.image()).pixel(0, 1)), 1);
    EXPECT_EQ(qGray(shown(assembler.image()).pixel(2, 4)), 9);
}

TEST(ScanBandAssembler, AHandHeldScanOfManySmallBandsIsTheExactImage) {
    // 5000 bands of one to three rows: the storage doubles, so it grows some ten times rather
    // than once per band, and the image is always exactly as high as the rows received.
    TVKScanBandAssembler assembler;
    const ScanFrameParameters frame = frameOf(ScanFrameFormat::Gray, 8, 7, -1);
    int rows = 0;
    for (int band = 0; band < 5000; ++band) {
        const int count = 1 + band % 3;
        ScanBand next = bandOf(frame, rows, count, QByteArray(7, '\0'));
        for (int row = 0; row < count; ++row)
            std::memset(next.data.data() + row * 7, (rows + row) % 251, 7);
        ASSERT_TRUE(assembler.addBand(next).ok()) << band;
        rows += count;
        ASSERT_EQ(assembler.image().height(), rows) << band;
    }
    EXPECT_LE(assembler.storageGrowths(), 16);
    // The frame's end gives back the storage beyond the rows; the pixels stay.
    const QImage beforeFinish = shown(assembler.image());
    EXPECT_TRUE(assembler.finish());
    EXPECT_FALSE(assembler.finish());
    const QImage image = shown(assembler.image());
    ASSERT_EQ(image.size(), QSize(7, rows));
    EXPECT_EQ(image, beforeFinish);
    for (int y : {0, 1, 250, 251, rows / 2, rows - 1})
        EXPECT_EQ(qGray(image.pixel(6, y)), y % 251) << "row " << y;
    // A frame of known height has nothing to give back.
    TVKScanBandAssembler known;
    ASSERT_TRUE(
        known.addBand(bandOf(frameOf(ScanFrameFormat::Gray, 8, 7, 4), 0, 2, QByteArray(7, 'x'))).ok());
    EXPECT_FALSE(known.finish());
    EXPECT_EQ(known.image().height(), 4);
}

TEST(ScanBandAssembler, AKeptImageNeverChangesWithLaterBands) {
    struct Case {
        const char *name;
        int lines; // -1: unknown height
        int width; // a large width makes an image of several megabytes
    };
    const Case cases[] = {
        {"known height", 8, 5},
        {"unknown height", -1, 5},
        {"page-sized, known height", 600, 4000},
        {"page-sized, unknown height", -1, 4000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TVKScanBandAssembler assembler;
        const ScanFrameParameters frame = frameOf(ScanFrameFormat::RGB, 8, c.width, c.lines);
        const QByteArray light(c.width * 3, '\xc0');
        const QByteArray dark(c.width * 3, '\x10');
        ASSERT_TRUE(assembler.addBand(bandOf(frame, 0, 2, light)).ok());
        const ScanImage kept = assembler.image();
        const QImage keptPixels = shown(kept);
        // The same rows again, and rows that make an image of unknown height grow.
        ASSERT_TRUE(assembler.addBand(bandOf(frame, 0, 1, dark)).ok());
        ASSERT_TRUE(assembler.addBand(bandOf(frame, 2, 4, dark)).ok());
        EXPECT_EQ(shown(kept), keptPixels);
        EXPECT_EQ(shown(assembler.image()).pixel(c.width - 1, 0), qRgb(0x10, 0x10, 0x10));
        EXPECT_EQ(shown(assembler.image()).pixel(c.width - 1, 1), qRgb(0xc0, 0xc0, 0xc0));
        EXPECT_EQ(assembler.image().height(), c.lines > 0 ? c.lines : 6);
        if (c.lines > 0) {
            // Rows no band reached are black, in a small image as in a page-sized one.
            EXPECT_EQ(shown(assembler.image()).pixel(c.width - 1, c.lines - 1), qRgb(0, 0, 0));
        }
    }
}

TEST(ScanBandAssembler, RefusesBandsThatDoNotFitAndKeepsTheImage) {
    const ScanFrameParameters good = frameOf(ScanFrameFormat::RGB, 8, 4, 4);
    struct Case {
        const char *name;
        ScanBand band;
    };
    ScanFrameParameters zeroDepth = good;
    zeroDepth.depth = 0;
    ScanFrameParameters shortRows = good;
    shortRows.bytesPerLine = 11;
    ScanFrameParameters wider = frameOf(ScanFrameFormat::RGB, 8, 5, 4);
    ScanFrameParameters grey = frameOf(ScanFrameFormat::Gray, 8, 4, 4);
    ScanFrameParameters huge = frameOf(ScanFrameFormat::RGB, 8, 4, ScanFrameParameters::kMaximumLines + 1);
    ScanBand truncated = bandOf(good, 0, 2, QByteArray(12, 'x'));
    truncated.data.chop(1);
    const Case cases[] = {
        {"no bits per sample", bandOf(zeroDepth, 0, 1, QByteArray(12, 'x'))},
        {"rows shorter than their pixels", bandOf(shortRows, 0, 1, QByteArray(11, 'x'))},
        {"less data than rows", truncated},
        {"rows past the frame", bandOf(good, 3, 2, QByteArray(12, 'x'))},
        {"negative start row", bandOf(good, -1, 1, QByteArray(12, 'x'))},
        {"no rows", bandOf(good, 0, 0, QByteArray())},
        {"another width", bandOf(wider, 0, 1, QByteArray(15, 'x'))},
        {"grey into colour", bandOf(grey, 0, 1, QByteArray(4, 'x'))},
        {"beyond the line limit", bandOf(huge, 0, 1, QByteArray(12, 'x'))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TVKScanBandAssembler assembler;
        ASSERT_TRUE(assembler.addBand(bandOf(good, 0, 1, QByteArray(12, '\x42'))).ok());
        const QImage before = shown(assembler.image());
        const Status added = assembler.addBand(c.band);
        EXPECT_FALSE(added.ok());
        EXPECT_EQ(shown(assembler.image()), before);
    }
    // An image above the byte limit is never made.
    TVKScanBandAssembler small(1000);
    EXPECT_FALSE(small.addBand(bandOf(frameOf(ScanFrameFormat::RGB, 8, 20, 20), 0, 1, QByteArray(60, 'x'))).ok());
    EXPECT_TRUE(small.image().isNull());
    // Nor does an image of unknown height grow past it; the rows so far stay.
    const ScanFrameParameters handHeld = frameOf(ScanFrameFormat::RGB, 8, 20, -1);
    ASSERT_TRUE(small.addBand(bandOf(handHeld, 0, 10, QByteArray(60, 'x'))).ok());
    ASSERT_TRUE(small.addBand(bandOf(handHeld, 10, 6, QByteArray(60, 'y'))).ok());
    const QImage grown = shown(small.image());
    EXPECT_FALSE(small.addBand(bandOf(handHeld, 16, 1, QByteArray(60, 'z'))).ok());
    EXPECT_EQ(shown(small.image()), grown);
    EXPECT_EQ(small.image().height(), 16);
}

namespace {

// Writes an RGB profile whose red primary is pure green: what the scanner calls red is green in
// sRGB, so a conversion shows in the pixels.
bool writeSwappedProfile(const QString &path) {
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.30, 0.60, 1.0}, {0.64, 0.33, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve *linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve *curves[3] = {linear, linear, linear};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(linear);
    const bool saved = profile && cmsSaveProfileToFile(profile, path.toLocal8Bit().constData());
    if (profile)
        cmsCloseProfile(profile);
    return saved;
}

} // namespace

TEST(ScanBandAssembler, ConvertsThroughTheBandsProfileOnlyWhenOneIsNamed) {
    QTemporaryDir folder;
    const QString profilePath = folder.filePath(QStringLiteral("scanner.icc"));
    ASSERT_TRUE(writeSwappedProfile(profilePath));
    const ScanFrameParameters frame = frameOf(ScanFrameFormat::RGB, 8, 1, 3);
    const QByteArray red("\xff\x00\x00", 3);

    TVKScanBandAssembler plain;
    ASSERT_TRUE(plain.addBand(bandOf(frame, 0, 3, red)).ok());
    EXPECT_EQ(shown(plain.image()).pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_FALSE(plain.colorProfile());
    EXPECT_EQ(plain.image().colorSpace(), ScanImage::ColorSpace::Unknown);

    TVKScanBandAssembler profiled;
    ScanBand first = bandOf(frame, 0, 1, red);
    first.colorProfilePath = profilePath;
    ASSERT_TRUE(profiled.addBand(first).ok());
    const QRgb converted = shown(profiled.image()).pixel(0, 0);
    EXPECT_GT(qGreen(converted), 200) << std::hex << converted;
    EXPECT_LT(qRed(converted), 100) << std::hex << converted;
    EXPECT_EQ(profiled.image().colorSpace(), ScanImage::ColorSpace::SRgb);
    const std::shared_ptr<TVKScanColorProfile> held = profiled.colorProfile();
    ASSERT_TRUE(held);
    // The same profile named again is not read again.
    ScanBand second = bandOf(frame, 1, 1, red);
    second.colorProfilePath = profilePath;
    ASSERT_TRUE(profiled.addBand(second).ok());
    EXPECT_EQ(profiled.colorProfile(), held);
    // A profile that cannot be read keeps the one held.
    ScanBand third = bandOf(frame, 2, 1, red);
    third.colorProfilePath = folder.filePath(QStringLiteral("missing.icc"));
    ASSERT_TRUE(profiled.addBand(third).ok());
    EXPECT_EQ(profiled.colorProfile(), held);
}

} // namespace pravon::test
