// The band assembler when the colour management library the loader finds lacks functions (an
// incomplete liblcms2.so.2 first in LD_LIBRARY_PATH, see IncompleteLcms2Library.cpp): a band of
// any kind that names a colour profile is refused with ColorLibraryMissing and the loader's error
// beneath, again on every later band, with the image left as it was and no profile held; bands
// that name no profile are still assembled, before and after such a refusal.
#include "discovery/scanning/Lcms2Library.h"
#include "discovery/scanning/TVKScanBandAssembler.h"
#include "platform/foundation/SharedLibrary.h"
#include "tests/discovery/scanning/ScanFrames.h"
#include "tests/support/StandInLibrary.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pravon::test {

namespace {

ScanBand bandOf(const ScanFrameParameters &frame, int startRow, const QByteArray &row,
                const QString &profile = {}) {
    ScanBand band;
    band.parameters = frame;
    band.startRow = startRow;
    band.numRows = 1;
    band.data = row;
    band.colorProfilePath = profile;
    return band;
}

void expectRefusedForWantOfTheLibrary(const Status &added) {
    ASSERT_FALSE(added.ok());
    EXPECT_EQ(added.error().domain, TVKScanBandAssembler::ErrorDomain);
    EXPECT_EQ(added.error().code, TVKScanBandAssembler::ColorLibraryMissing);
    const std::optional<Error> beneath = added.error().underlyingError();
    ASSERT_TRUE(beneath.has_value());
    EXPECT_EQ(beneath->domain, SharedLibrary::errorDomain());
    EXPECT_EQ(beneath->code, SharedLibrary::SymbolNotFound);
    EXPECT_TRUE(beneath->localizedDescription().contains(QLatin1String(Lcms2Library::kSoname)))
        << beneath->localizedDescription().toStdString();
}

struct FrameKindCase {
    const char *name;
    ScanFrameFormat format;
    int depth;
    QByteArray row; // two pixels
};

} // namespace

TEST(Lcms2LibraryMissing, BandsNamingAProfileAreRefusedAndTheOthersAssembled) {
    ASSERT_TRUE(loaderFindsTheStandIn(Lcms2Library::kSoname))
        << "LD_LIBRARY_PATH: " << qgetenv("LD_LIBRARY_PATH").constData();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Its bytes are never read: the library is looked up first.
    const QString profile = folder.filePath(QStringLiteral("scanner.icc"));
    {
        QFile file(profile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(QByteArray(128, '\0')), 128);
    }
    const FrameKindCase cases[] = {
        {"grey 1 bit", ScanFrameFormat::Gray, 1, QByteArray("\x40", 1)},
        {"grey 8 bits", ScanFrameFormat::Gray, 8, QByteArray("\x10\xf0", 2)},
        {"grey 16 bits", ScanFrameFormat::Gray, 16, QByteArray("\x10\x10\xf0\xf0", 4)},
        {"colour 8 bits", ScanFrameFormat::RGB, 8, QByteArray("\x10\x20\x30\xa0\xb0\xc0", 6)},
        {"colour 16 bits", ScanFrameFormat::RGB, 16,
         QByteArray("\x10\x10\x20\x20\x30\x30\xa0\xa0\xb0\xb0\xc0\xc0", 12)},
        // A three-pass scanner's frame is never converted, but its profile is still read.
        {"red pass", ScanFrameFormat::Red, 8, QByteArray("\x10\xf0", 2)},
    };
    for (int attempt = 1; attempt <= 2; ++attempt) {
        for (const FrameKindCase &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", attempt " << attempt);
            const ScanFrameParameters frame = frameOf(c.format, c.depth, 2, 3);
            TVKScanBandAssembler assembler;
            // The first band: no image is made.
            expectRefusedForWantOfTheLibrary(assembler.addBand(bandOf(frame, 0, c.row, profile)));
            EXPECT_TRUE(assembler.image().isNull());
            EXPECT_FALSE(assembler.colorProfile());
            // A band without a profile is assembled.
            ASSERT_TRUE(assembler.addBand(bandOf(frame, 0, c.row)).ok());
            ASSERT_EQ(shown(assembler.image()).size(), QSize(2, 3));
            const QImage before = shown(assembler.image());
            // A later band naming the profile leaves the image as it was.
            expectRefusedForWantOfTheLibrary(assembler.addBand(bandOf(frame, 1, c.row, profile)));
            EXPECT_TRUE(shown(assembler.image()) == before);
            EXPECT_FALSE(assembler.colorProfile());
            // And the next band without one is drawn.
            ASSERT_TRUE(assembler.addBand(bandOf(frame, 2, c.row)).ok());
            EXPECT_TRUE(shown(assembler.image()).copy(0, 2, 2, 1) == before.copy(0, 0, 2, 1));
        }
    }
}

} // namespace pravon::test
