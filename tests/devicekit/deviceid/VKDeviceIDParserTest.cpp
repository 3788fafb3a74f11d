/*
 * Pins down how a device ID string is split into fields, mostly with tables of one input and its
 * expected answers. Each parser comes from a factory that may return nothing, so the tests assert
 * it before asking for fields. Two distinctions run through the cases: a key that is absent
 * against one with an empty value, and a malformed list entry that is skipped against input that
 * is refused as a whole. The last tests cover the interface list, its upper bound and the text
 * form of a locator.
 */
#include "devicekit/deviceid/VKDeviceIDParser.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace pravon;

namespace {

// nullopt is written as this marker in the table.
const char *const Missing = "<missing>";

// Folds "no value" into ordinary text, so that one string comparison covers both cases: nullopt
// becomes the marker, while an empty value stays "".
QString show(const std::optional<QString> &value) {
    return value ? *value : QString::fromLatin1(Missing);
}

// One row: the input and the five expected answers. The order model, description, manufacturer,
// serial, identifier matters, as the rows are filled by position.
struct FieldCase {
    const char *name;
    QString deviceID;
    const char *model, *description, *manufacturer, *serial, *identifier;
};

} // namespace

// A value runs up to the next semicolon or the end of the string. In "MFG:QZ MDL:Model 400;" the
// manufacturer therefore becomes "QZ MDL:Model 400" and no model is found.
TEST(VKDeviceIDParserTest, FieldTable) {
    const FieldCase cases[] = {
        {"typical", "MFG:QZ;MDL:Model 400;CMD:PCL,PDF;CLS:PRINTER;DES:QZ Model 400 Series;SN:X123;CID:QZ_01;",
         "Model 400", "QZ Model 400 Series", "QZ", "X123", "QZ_01"},
        {"last pair without closing semicolon", "MFG:QZ;MDL:Model 400", "Model 400", Missing, "QZ", Missing, Missing},
        {"keys in lower case", "mfg:QZ;mdl:Model 7;des:desc;sn:s;cid:c;", "Model 7", "desc", "QZ", "s", "c"},
        {"MDL wins over MODEL", "MODEL:Long;MDL:Short;", "Short", Missing, Missing, Missing, Missing},
        {"MODEL when MDL is missing", "MFG:QZ;MODEL:Long Name;", "Long Name", Missing, "QZ", Missing, Missing},
        {"present but empty MDL answers empty", "MDL:;MODEL:Long;", "", Missing, Missing, Missing, Missing},
        {"empty serial is empty, not missing", "SN:;MDL:M;", "M", Missing, Missing, "", Missing},
        {"value is not trimmed", "MDL:  spaced  ;", "  spaced  ", Missing, Missing, Missing, Missing},
        // Keys begin a field: not inside a longer key name ("USN:" holds "SN:") nor inside a value.
        {"key inside a longer key", "USN:inner;SN:outer;", Missing, Missing, Missing, "outer", Missing},
        {"key inside a value", "DES:Office MDL:Fake;MDL:Real;", "Real", "Office MDL:Fake", Missing, Missing, Missing},
        {"missing separator", "MFG:QZ MDL:Model 400;", Missing, Missing, "QZ MDL:Model 400", Missing, Missing},
        {"blanks after a separator", "MFG:QZ; MDL:M;\tSN:s;", "M", Missing, "QZ", "s", Missing},
        {"first field of a key counts", "MDL:A;MDL:B;", "A", Missing, Missing, Missing, Missing},
    };
    for (const FieldCase &c : cases) {
        // Adds the row's name to a failure message, as all rows share the same checks.
        SCOPED_TRACE(c.name);
        const auto parser = VKDeviceIDParser::parserWithDeviceIDString(c.deviceID);
        ASSERT_TRUE(parser);
        EXPECT_EQ(parser->deviceID(), c.deviceID);
        EXPECT_EQ(show(parser->modelName()), QString::fromUtf8(c.model));
        EXPECT_EQ(show(parser->deviceDescription()), QString::fromUtf8(c.description));
        EXPECT_EQ(show(parser->manufacturer()), QString::fromUtf8(c.manufacturer));
        EXPECT_EQ(show(parser->serialNumber()), QString::fromUtf8(c.serial));
        EXPECT_EQ(show(parser->identifier()), QString::fromUtf8(c.identifier));
    }
}

TEST(VKDeviceIDParserTest, EmptyValueIsEmptyStringNotNull) {
    const auto parser = VKDeviceIDParser::parserWithDeviceIDString("SN:;");
    ASSERT_TRUE(parser);
    const auto serial = parser->serialNumber();
    ASSERT_TRUE(serial);
    EXPECT_TRUE(serial->isEmpty());
    // The field table cannot show this difference, because QString compares a null string and an
    // empty one as equal.
    EXPECT_FALSE(serial->isNull());
    // The key at the very end of the string, with nothing after it.
    const auto atEnd = VKDeviceIDParser::parserWithDeviceIDString("MFG:QZ;SN:")->serialNumber();
    ASSERT_TRUE(atEnd);
    EXPECT_TRUE(atEnd->isEmpty());
}

TEST(VKDeviceIDParserTest, NulPaddingStaysInTheLastOpenField) {
    // The NULs are appended as QChar, since a C string literal would be read only up to the first
    // one.
    const QString id = QString("MFG:QZ;MDL:Model 400") + QChar(0) + QChar(0);
    const auto parser = VKDeviceIDParser::parserWithDeviceIDString(id);
    ASSERT_TRUE(parser);
    // The last field has no semicolon, so the padding belongs to its value; the manufacturer was
    // closed earlier and stays "QZ".
    EXPECT_EQ(parser->modelName(), QString("Model 400") + QChar(0) + QChar(0));
    EXPECT_EQ(parser->manufacturer(), QString("QZ"));
}

TEST(VKDeviceIDParserTest, NoParserForNullEmptyOrOversizedStrings) {
    EXPECT_FALSE(VKDeviceIDParser::parserWithDeviceIDString(QString()));
    EXPECT_FALSE(VKDeviceIDParser::parserWithDeviceIDString(QStringLiteral("")));
    EXPECT_FALSE(VKDeviceIDParser::parserWithDeviceIDString(
        QString(VKDeviceIDParser::MaxDeviceIDLength + 1, QLatin1Char('x'))));
    // The limit itself is still accepted, one character more is not. The text holds no field at
    // all, so the factory does not ask for a known key.
    EXPECT_TRUE(VKDeviceIDParser::parserWithDeviceIDString(
        QString(VKDeviceIDParser::MaxDeviceIDLength, QLatin1Char('x'))));
}

// Each entry is three pairs of hexadecimal digits: "Bc" gives 11 * 16 + 12 = 188 and "50" gives
// 80. A value without entries yields a list of size 0, but an empty value or a missing key yields
// no list. In the malformed row single digits, a missing third part and the non-hexadecimal "0g"
// are passed over, which leaves {7, 1, 2}.
TEST(VKDeviceIDParserTest, VeskInterfaceListTable) {
    struct Case {
        const char *name;
        QString deviceID;
        bool present;
        std::vector<std::array<int, 3>> locators;
    };
    const Case cases[] = {
        {"two entries separated by a comma", "MDL:M;VeskDIS:USB#07#01#04,USB#ff#ff#ff;", true, {{7, 1, 4}, {255, 255, 255}}},
        {"upper and lower case alike", "VESKDIS:usb#FF#0a#Bc;", true, {{255, 10, 188}}},
        {"any separator", "VeskDIS:xxUSB#07#01#02--USB#08#06#50;", true, {{7, 1, 2}, {8, 6, 80}}},
        {"value without entries", "VeskDIS:none;", true, {}},
        {"malformed entries are skipped", "VeskDIS:USB#7#1#4,USB#07#01,USB#0g#01#02,USB#07#01#02;", true, {{7, 1, 2}}},
        {"empty value", "VeskDIS:;MDL:M;", false, {}},
        {"missing key", "MFG:QZ;MDL:M;", false, {}},
        {"last field without semicolon", "MDL:M;VeskDIS:USB#07#01#04", true, {{7, 1, 4}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto parser = VKDeviceIDParser::parserWithDeviceIDString(c.deviceID);
        ASSERT_TRUE(parser);
        const auto list = parser->VeskIS();
        ASSERT_EQ(bool(list), c.present);
        if (!list)
            continue;
        // Stops the test on a wrong size, since the loop below indexes the list by the expected
        // count.
        ASSERT_EQ(list->size(), qsizetype(c.locators.size()));
        for (size_t i = 0; i < c.locators.size(); ++i) {
            EXPECT_EQ(list->at(i)->interfaceClass(), c.locators[i][0]);
            EXPECT_EQ(list->at(i)->interfaceSubclass(), c.locators[i][1]);
            EXPECT_EQ(list->at(i)->interfaceProtocol(), c.locators[i][2]);
        }
    }
}

// Ten valid entries too many are cut off at the maximum; the list is not refused as a whole.
TEST(VKDeviceIDParserTest, VeskInterfaceListIsBounded) {
    QString value;
    for (int i = 0; i < VKDeviceIDParser::MaxVeskInterfaces + 10; ++i)
        value += QStringLiteral("USB#07#01#04,");
    // Uses the constructor directly, so the factory's refusal of long strings plays no part here.
    const auto list = VKDeviceIDParser("VeskDIS:" + value).VeskIS();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), VKDeviceIDParser::MaxVeskInterfaces);
}

TEST(VKDeviceIDParserTest, LocatorDescription) {
    const VKUSBIterfaceLocator locator(7, 1, 4);
    // Only the ending is fixed: class, subclass and protocol in that order. The text before it may
    // change freely.
    EXPECT_TRUE(locator.description().endsWith(" [7-1-4]")) << locator.description().toStdString();
}
