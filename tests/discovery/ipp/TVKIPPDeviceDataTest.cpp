// The device data read from a Get-Printer-Attributes response (each attribute's rules as a table
// of responses), its archive form, and the model-name normaliser as a table.
#include "discovery/ipp/TVKIPPDeviceData.h"
#include "discovery/ipp/TVKModelNameNormalizer.h"
#include "ipp/transport/IPPResponse.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <gtest/gtest.h>

using namespace pravon;

namespace {

// Builds IPP responses in memory, turns them into device data and checks each field, then sends
// one such object through the archiver and back. The response helper fills a single printer group
// from name and value pairs, and the tests read the result through getters that return optionals,
// so an absent attribute shows as nullopt. The model-name normaliser is tested apart from this, as
// a plain table of input and output strings.
IPPValuePtr url(const char *text) {
    return IPPValue::URI(QUrl(QString::fromLatin1(text)));
}

// Passing false for withGroup leaves the printer group out altogether, which is a different input
// from a group that is present but has no attributes.
std::shared_ptr<IPPResponse> response(int status, std::vector<std::pair<const char *, IPPValuePtr>> printer,
                                      bool withGroup = true) {
    auto r = std::make_shared<IPPResponse>(status);
    if (withGroup) {
        IPPAttributeGroupPtr g = IPPAttributeGroup::printerGroup();
        for (const auto &[name, value] : printer)
            g->addAttribute(IPPAttribute(value, std::string(name)));
        r->addGroup(g);
    }
    return r;
}

// Returns an optional so that the expected value has the same type as the URL getters and can be
// compared with them directly.
std::optional<QUrl> u(const char *text) {
    return QUrl(QString::fromLatin1(text));
}

} // namespace

TEST(TVKIPPDeviceDataTest, OnlyASuccessfulResponseGivesData) {
    EXPECT_EQ(TVKIPPDeviceData::dataWithIPPResponse(nullptr), nullptr);
    EXPECT_EQ(TVKIPPDeviceData::dataWithIPPResponse(response(0x0406, {})), nullptr);
    // A non-zero status can still count as success: 0x0001 yields an object even without a printer
    // group, with each field absent, whereas 0x0406 yields a null pointer.
    auto empty = TVKIPPDeviceData::dataWithIPPResponse(response(0x0001, {}, false));
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->modelName() || empty->deviceDescription() || empty->imageURL() ||
                 empty->moreInfoURL() || empty->IPPURL());
}

TEST(TVKIPPDeviceDataTest, AttributesAsTheDeviceGivesThem) {
    struct Case {
        const char *name;
        std::vector<std::pair<const char *, IPPValuePtr>> printer;
        std::function<void(const TVKIPPDeviceData &)> check;
    };
    const Case cases[] = {
        {"the last icon, an http URL on port 443, loses its port",
         {{"printer-icons",
           IPPValue::array({url("https://p/s.png"), url("https://p/m.png"), url("http://p:443/l.png")})}},
         [](const TVKIPPDeviceData &d) { EXPECT_EQ(d.imageURL(), u("http://p/l.png")); }},
        {"an icon list without a URL gives none",
         {{"printer-icons", IPPValue::array({IPPValue::keyword(QStringLiteral("x"))})}},
         [](const TVKIPPDeviceData &d) { EXPECT_EQ(d.imageURL(), std::nullopt); }},
        {"a single http icon on port 443 keeps its port",
         {{"printer-icons", url("http://p:443/i.png")}},
         [](const TVKIPPDeviceData &d) { EXPECT_EQ(d.imageURL(), u("http://p:443/i.png")); }},
        {"more-info over ipp becomes http",
         {{"printer-more-info", url("ipp://host:631/info")}},
         [](const TVKIPPDeviceData &d) { EXPECT_EQ(d.moreInfoURL(), u("http://host:631/info")); }},
        {"more-info over ipps without port becomes https on 631",
         {{"printer-more-info", url("ipps://host/info")}},
         [](const TVKIPPDeviceData &d) { EXPECT_EQ(d.moreInfoURL(), u("https://host:631/info")); }},
        {"more-info over http stays",
         {{"printer-more-info", url("http://host/info")}},
         [](const TVKIPPDeviceData &d) { EXPECT_EQ(d.moreInfoURL(), u("http://host/info")); }},
        {"the first supported URI is the IPP URL",
         {{"printer-uri-supported", IPPValue::array({url("ipps://h/ipp/print"), url("ipp://h/ipp/print")})}},
         [](const TVKIPPDeviceData &d) { EXPECT_EQ(d.IPPURL(), u("ipps://h/ipp/print")); }},
        {"the description is the device ID's DES field",
         {{"printer-device-id",
           IPPValue::textWithoutLanguage(QStringLiteral("MFG:QZ;MDL:Model 400;DES:QZ Model 400 Office;"))},
          {"printer-make-and-model", IPPValue::textWithoutLanguage(QStringLiteral("QZ Model 400"))}},
         [](const TVKIPPDeviceData &d) {
             // The field's value ends at its semicolon, so neither the separator nor the MFG and
             // MDL fields before it get into the description.
             EXPECT_EQ(d.deviceDescription(), "QZ Model 400 Office");
             EXPECT_EQ(d.modelName(), "QZ Model 400");
         }},
        {"a device ID without DES gives no description",
         {{"printer-device-id", IPPValue::textWithoutLanguage(QStringLiteral("MFG:QZ;MDL:Model 400;"))}},
         [](const TVKIPPDeviceData &d) { EXPECT_EQ(d.deviceDescription(), std::nullopt); }},
    };
    for (const Case &c : cases) {
        // The checks run inside lambdas that don't know their row, so the trace is what puts the
        // case name into a failure message.
        SCOPED_TRACE(c.name);
        auto data = TVKIPPDeviceData::dataWithIPPResponse(response(0, c.printer));
        // Must come before the check, which dereferences the pointer. A failure here leaves the
        // whole test, so the rows after it don't run.
        ASSERT_TRUE(data);
        c.check(*data);
    }
}

TEST(TVKIPPDeviceDataTest, ArchiveKeepsModelImageAndMoreInfoOnly) {
    TVKIPPDeviceData::registerForCoding();
    // Supplies a source attribute for each of the five fields, including the two that the archive
    // is expected to leave out.
    auto data = TVKIPPDeviceData::dataWithIPPResponse(response(
        0, {{"printer-make-and-model", IPPValue::textWithoutLanguage(QStringLiteral("QZ Model 400"))},
            {"printer-icons", url("https://p/i.png")},
            {"printer-more-info", url("https://p/")},
            {"printer-uri-supported", url("ipp://p/ipp/print")},
            {"printer-device-id", IPPValue::textWithoutLanguage(QStringLiteral("DES:d;"))}}));
    // The IPP URL and the description must be present before archiving. Otherwise their absence
    // after decoding would prove nothing about what the archive keeps.
    ASSERT_TRUE(data && data->IPPURL() && data->deviceDescription());
    const Result<QByteArray> archive = KeyedArchiver::archivedData(data);
    ASSERT_TRUE(archive.ok());
    auto decoded = KeyedUnarchiver::unarchivedObjectOfClass<TVKIPPDeviceData>(archive.value(),
                                                                              {TVKIPPDeviceData::ClassName});
    ASSERT_TRUE(decoded.ok()) << decoded.error().toString().toStdString();
    EXPECT_EQ(decoded.value()->modelName(), "QZ Model 400");
    EXPECT_EQ(decoded.value()->imageURL(), u("https://p/i.png"));
    EXPECT_EQ(decoded.value()->moreInfoURL(), u("https://p/"));
    // Code that restores an object from an archive can't count on these two fields; they are there
    // only in data read from a response.
    EXPECT_EQ(decoded.value()->IPPURL(), std::nullopt);
    EXPECT_EQ(decoded.value()->deviceDescription(), std::nullopt);
}

TEST(TVKModelNameNormalizerTest, Table) {
    // Only the maker's part is rewritten, and the rest keeps its case: "qz model 400" becomes "QZ
    // model 400". The long name is recognised with a hyphen, with a space or run together, and is
    // replaced by the short one. A short name that is doubled or follows a long one appears once
    // in the result, and "QZModel 7" gains the missing space. A name that is just "QZ" stays so,
    // with no trailing space.
    const std::pair<const char *, const char *> cases[] = {
        {"Model 400", "QZ Model 400"},
        {"qz model 400", "QZ model 400"},
        {"QZ Model 400", "QZ Model 400"},
        {"Quazel-Zedmont QZ Model 400", "QZ Model 400"},
        {"QuazelZedmont Model 400", "QZ Model 400"},
        {"quazel zedmont model 400", "QZ model 400"},
        {"QZModel 7", "QZ Model 7"},
        {"  Model 7  ", "QZ Model 7"},
        {"- QZ Model 7", "QZ Model 7"},
        {"- QZ - Model 7", "QZ - Model 7"}, // a hyphen after the short name is part of the rest
        {"QZ", "QZ"},
        {"QZQZ Model", "QZ Model"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(TVKModelNameNormalizer::normalizedModelNameForName(QString::fromLatin1(in)),
                  QString::fromLatin1(out))
            << in;
    // A null and an empty string both give no name, rather than a bare "QZ" prefix with nothing
    // behind it.
    EXPECT_EQ(TVKModelNameNormalizer::normalizedModelNameForName(QString()), std::nullopt);
    EXPECT_EQ(TVKModelNameNormalizer::normalizedModelNameForName(QStringLiteral("")), std::nullopt);
}
