// The device-data server's model-name map and image URLs, and which image bytes are accepted.
#include "discovery/images/TVKIconServerHelper.h"
#include "discovery/images/TVKImageWithData.h"
#include "discovery/images/TVKModelNameMapParser.h"

#include <QBuffer>
#include <gtest/gtest.h>

using namespace pravon;

namespace {

// Hands small in-memory inputs to the map parser, the URL helper and the image decoder and
// compares what comes back, with no server involved. The tests share no state: each builds its own
// parser, helper or pictures. The picture test makes its input by writing an image into a byte
// array in a chosen format, so one picture can be offered both in an accepted and in a refused
// encoding.
QByteArray encoded(const QImage &image, const char *format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

TEST(ModelNameMap, FamiliesAndModelsAreReadAsTheDocumentGivesThem) {
    struct Row {
        const char *name;
        QByteArray xml;
        QMap<QString, QString> expected;
    };
    // Keys come out trimmed: " QZ Model X100\n" is stored as "QZ Model X100". "Lonely" has no
    // ProductClass and so gets no entry, and "AfterFamilyEnded" shows that a family stops applying
    // at its closing Models tag. In the broken document "One" was complete before the bad tag and
    // stays, while "Two" was never closed properly and is dropped.
    const Row rows[] = {
        {"families",
         "<Root><Models ProductClass=\"Model X100 series\"><ModelName> QZ Model X100\n</ModelName>"
         "<ModelName>QZ Model X110</ModelName></Models>"
         "<Models ProductClass=\"Model 400\"><ModelName>QZ Model 400</ModelName></Models></Root>",
         {{"QZ Model X100", "Model X100 series"}, {"QZ Model X110", "Model X100 series"}, {"QZ Model 400", "Model 400"}}},
        {"later entry wins",
         "<R><Models ProductClass=\"A\"><ModelName>M</ModelName></Models>"
         "<Models ProductClass=\"B\"><ModelName>M</ModelName></Models></R>",
         {{"M", "B"}}},
        {"no family, empty name, text outside names",
         "<R><Models><ModelName>Lonely</ModelName></Models>"
         "<Models ProductClass=\"F\">stray<ModelName>  </ModelName><ModelName>N</ModelName></Models>"
         "<ModelName>AfterFamilyEnded</ModelName></R>",
         {{"N", "F"}}},
        {"entries before a parse error stay",
         "<R><Models ProductClass=\"F\"><ModelName>One</ModelName><ModelName>Two</Model</Models></R>",
         {{"One", "F"}}},
        {"not XML", "this is not a map", {}},
    };
    for (const Row &row : rows) {
        TVKModelNameMapParser parser(row.xml);
        EXPECT_EQ(parser.convertXMLDocumentToDictionary(), row.expected) << row.name;
    }
    // An absent document gives no map at all, unlike the "not XML" row, where bytes were present
    // and the result is an empty map.
    TVKModelNameMapParser absent(std::nullopt);
    EXPECT_EQ(absent.convertXMLDocumentToDictionary(), std::nullopt);
}

TEST(ModelNameMap, ImageURLsComeFromTheFamilyOrTheModelItself) {
    TVKIconServerHelper helper(QUrl("https://devicedata.test"));
    // The second family name is untidy on purpose: the outer blanks and tabs go, each of the two
    // inner spaces becomes an underscore and the percent sign is escaped, giving
    // Odd__name%25_500.png.
    helper.setModelNameMapDictionary({{"QZ Model X100", "Model X100 series"}, {"QZ Odd", " \tOdd  name%\t"}});
    struct Row {
        QString model;
        std::optional<QString> url;
    };
    const Row rows[] = {
        {"QZ Model X100", "https://devicedata.test/dca/device_data/QZBaseCommunication/Images/Model_X100_series_500.png"},
        {"QZ Unlisted 9", "https://devicedata.test/dca/device_data/QZBaseCommunication/Images/QZ_Unlisted_9_500.png"},
        {"QZ Odd", "https://devicedata.test/dca/device_data/QZBaseCommunication/Images/Odd__name%25_500.png"},
        {"", std::nullopt},
    };
    for (const Row &row : rows) {
        const auto url = helper.makeIconURLForDeviceModelName(row.model);
        // The explicit optional gives both arms of the conditional one type, so a missing URL
        // compares equal to a row's nullopt.
        EXPECT_EQ(url ? std::optional<QString>(url->toString(QUrl::FullyEncoded)) : std::nullopt, row.url)
            << row.model.toStdString();
    }
    EXPECT_EQ(helper.makeURLForIconServerForFamilyName(std::nullopt), std::nullopt);
    EXPECT_EQ(helper.makeModelNameMapperURL(),
              QUrl("https://devicedata.test/dca/device_data/QZBaseCommunication/ModelNameMapper.xml"));
}

TEST(ImageWithData, OnlyWholePNGImagesOfSaneSizeAreAccepted) {
    QImage small(8, 6, QImage::Format_RGB32);
    small.fill(Qt::red);
    const QByteArray png = encoded(small, "PNG");
    // Empty bytes are refused too, so without this check a failed PNG write would let the
    // cut-in-half case below pass for the wrong reason.
    ASSERT_FALSE(png.isEmpty());
    EXPECT_EQ(TVKImageWithData(png).size(), QSize(8, 6));

    // One pixel wider than the limit. One row at one bit per pixel keeps the picture tiny in
    // memory, so its dimension is what is tested, not its byte count.
    QImage huge(TVKImageLimits::MaxImageDimension + 1, 1, QImage::Format_Mono);
    huge.fill(0);
    EXPECT_TRUE(TVKImageWithData(encoded(huge, "PNG")).isNull());
    // The same picture was accepted as PNG above, so only its format can be the reason for the
    // refusal.
    EXPECT_TRUE(TVKImageWithData(encoded(small, "BMP")).isNull());
    EXPECT_TRUE(TVKImageWithData(png.left(png.size() / 2)).isNull());
    EXPECT_TRUE(TVKImageWithData(QByteArray("<html>Not found</html>")).isNull());
    EXPECT_TRUE(TVKImageWithData(QByteArray()).isNull());
    EXPECT_TRUE(TVKImageWithData(std::nullopt).isNull());
}

} // namespace
