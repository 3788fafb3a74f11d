// The scanned image: its rows laid out as the toolkit's images of the same layouts, zeroed
// storage (small and mapped), and copies that share pixels until one is changed.
#include "discovery/scanning/ScanImage.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cstring>

namespace pravon::test {

TEST(ScanImage, RowsAreLaidOutAsTheToolkitsImagesOfTheSameLayout) {
    struct Case {
        ScanImage::Format format;
        QImage::Format toolkit;
    };
    for (const Case c : {Case{ScanImage::Format::Grayscale8, QImage::Format_Grayscale8},
                         Case{ScanImage::Format::Grayscale16, QImage::Format_Grayscale16},
                         Case{ScanImage::Format::RGB888, QImage::Format_RGB888},
                         Case{ScanImage::Format::RGBX64, QImage::Format_RGBX64}}) {
        for (const int width : {1, 2, 3, 5, 2550}) {
            SCOPED_TRACE(testing::Message() << int(c.format) << " x " << width);
            const ScanImage image = ScanImage::zeroed(width, 3, c.format);
            const QImage toolkit(width, 3, c.toolkit);
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.bytesPerLine(), toolkit.bytesPerLine());
            EXPECT_EQ(ScanImage::bytesPerPixel(c.format) * 8, toolkit.depth());
            EXPECT_EQ(image.sizeInBytes(), toolkit.sizeInBytes());
        }
    }
}

TEST(ScanImage, StartsBlackWhetherAllocatedOrMapped) {
    // 40 x 40 RGB is allocated; 2550 x 600 RGB (4.4 MiB) is mapped from the kernel.
    for (const int width : {40, 2550}) {
        SCOPED_TRACE(width);
        const int height = width == 40 ? 40 : 600;
        const ScanImage image = ScanImage::zeroed(width, height, ScanImage::Format::RGB888);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), width);
        EXPECT_EQ(image.height(), height);
        const QByteArray zero(image.bytesPerLine(), '\0');
        for (int y : {0, height / 2, height - 1})
            EXPECT_EQ(std::memcmp(image.constScanLine(y), zero.constData(), std::size_t(zero.size())), 0) << y;
    }
}

TEST(ScanImage, NoImageForAnEmptySizeOrNoLayout) {
    EXPECT_TRUE(ScanImage::zeroed(0, 5, ScanImage::Format::RGB888).isNull());
    EXPECT_TRUE(ScanImage::zeroed(5, 0, ScanImage::Format::RGB888).isNull());
    EXPECT_TRUE(ScanImage::zeroed(-1, 5, ScanImage::Format::Grayscale8).isNull());
    EXPECT_TRUE(ScanImage::zeroed(5, 5, ScanImage::Format::Invalid).isNull());
    EXPECT_TRUE(ScanImage().isNull());
    EXPECT_EQ(ScanImage().cacheKey(), 0);
}

TEST(ScanImage, AKeptCopyNeverChangesAndKeysFollowChanges) {
    ScanImage image = ScanImage::zeroed(4, 4, ScanImage::Format::Grayscale8);
    image.scanLine(1)[2] = 7;
    const ScanImage kept = image;
    EXPECT_EQ(kept.cacheKey(), image.cacheKey());
    EXPECT_EQ(kept.constBits(), image.constBits());
    // A change to the image while a copy shares its pixels goes to pixels of its own.
    image.scanLine(1)[2] = 9;
    EXPECT_NE(kept.constBits(), image.constBits());
    EXPECT_EQ(kept.constScanLine(1)[2], 7);
    EXPECT_EQ(image.constScanLine(1)[2], 9);
    EXPECT_NE(kept.cacheKey(), image.cacheKey());
    EXPECT_FALSE(kept == image);
    // Alone again, the image is changed in place.
    const uchar *own = image.constBits();
    image.scanLine(3)[0] = 1;
    EXPECT_EQ(image.constBits(), own);
}

TEST(ScanImage, FirstRowsShareThePixelsAndACopyHasItsOwn) {
    ScanImage image = ScanImage::zeroed(3, 10, ScanImage::Format::RGB888);
    for (int y = 0; y < 10; ++y)
        std::memset(image.scanLine(y), y, 9);
    image.setColorSpace(ScanImage::ColorSpace::SRgb);
    const ScanImage view = image.firstRows(4);
    EXPECT_EQ(view.height(), 4);
    EXPECT_EQ(view.constBits(), image.constBits());
    EXPECT_NE(view.cacheKey(), image.cacheKey());
    EXPECT_EQ(view.colorSpace(), ScanImage::ColorSpace::SRgb);
    const ScanImage exact = image.copy(4);
    EXPECT_NE(exact.constBits(), image.constBits());
    EXPECT_TRUE(exact == view);
    EXPECT_EQ(exact.constScanLine(3)[8], 3);
    // The view keeps its rows when the image is changed.
    image.scanLine(3)[8] = 99;
    EXPECT_EQ(view.constScanLine(3)[8], 3);
    EXPECT_TRUE(exact == view);
}

} // namespace pravon::test
