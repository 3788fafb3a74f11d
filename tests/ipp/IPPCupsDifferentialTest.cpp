// Agreement with libcups both ways: the responses captured from the print server and the IPP
// Everywhere simulator decode to the same attributes and values with both libraries and are
// written back byte for byte; messages that libcups writes decode with ours, and messages that
// ours writes decode with libcups, to the same attributes and values.
#include "ipp/IPPMessage.h"
#include "tests/ipp/IPPTestSupport.h"

#include <gtest/gtest.h>

using namespace pravon;
using namespace pravon::test;

namespace {

const char *const kFixtures[] = {
    "ippeve-get-printer-attributes.bin", "cupsd-get-printers.bin", "cupsd-get-printer-attributes.bin",
    "cupsd-get-default.bin", "cupsd-not-found.bin",
};

// Our writer always says IPP/1.1; the rest must be the same bytes.
QByteArray withoutVersion(const QByteArray &bytes) {
    return bytes.mid(2);
}

TEST(IPPCupsDifferential, FixturesDecodeAlikeAndRoundTripByteExactly) {
    for (const char *name : kFixtures) {
        SCOPED_TRACE(name);
        const QByteArray bytes = readFixture(QString::fromLatin1(name));
        ASSERT_FALSE(bytes.isEmpty());
        auto ours = IPPMessage::fromData(bytes);
        ASSERT_TRUE(ours.ok()) << ours.error().toString().toStdString();
        ipp_t *theirs = cupsRead(bytes);
        ASSERT_NE(theirs, nullptr);
        EXPECT_EQ(dump(*ours.value()), dump(theirs));
        EXPECT_EQ(hex(withoutVersion(ours.value()->dataRepresentation())), hex(withoutVersion(bytes)));
        ippDelete(theirs);
    }
}

TEST(IPPCupsDifferential, TheFixturesCoverTheValueKindsTheyShould) {
    auto m = IPPMessage::fromData(readFixture(QStringLiteral("ippeve-get-printer-attributes.bin")));
    ASSERT_TRUE(m.ok());
    const IPPAttribute *col = m.value()->attributeForKey(u"media-col-ready");
    ASSERT_NE(col, nullptr);
    ASSERT_NE(col->value()->arrayValue(), nullptr);
    EXPECT_NE(dynamic_cast<const IPPMap *>(col->value()->arrayValue()->front().get()), nullptr);
    EXPECT_NE(m.value()->attributeForKey(u"printer-current-time"), nullptr);
    EXPECT_NE(m.value()->attributeForKey(u"printer-resolution-default"), nullptr);
}

ipp_t *everyValueWithCups() {
    ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ipp_t *ipp = ippNewResponse(request);
    ippDelete(request);
    ippSetRequestId(ipp, 42);
    ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_TEXT, "status-message", nullptr, "successful-ok");
    ippAddSeparator(ipp);
    ippAddInteger(ipp, IPP_TAG_PRINTER, IPP_TAG_INTEGER, "int", -5);
    const int ints[] = {1, 2, 3};
    ippAddIntegers(ipp, IPP_TAG_PRINTER, IPP_TAG_ENUM, "enums", 3, ints);
    ippAddBoolean(ipp, IPP_TAG_PRINTER, "bool", 1);
    ippAddOctetString(ipp, IPP_TAG_PRINTER, "octets", "\x00\x01\xff", 3);
    ippAddDate(ipp, IPP_TAG_PRINTER, "date", ippTimeToDate(1254830400));
    ippAddResolution(ipp, IPP_TAG_PRINTER, "res", IPP_RES_PER_INCH, 600, 300);
    ippAddResolution(ipp, IPP_TAG_PRINTER, "resc", IPP_RES_PER_CM, 118, 118);
    ippAddRange(ipp, IPP_TAG_PRINTER, "range", 1, 99);
    ippAddString(ipp, IPP_TAG_PRINTER, IPP_TAG_TEXTLANG, "textlang", "en", "Hello");
    ippAddString(ipp, IPP_TAG_PRINTER, IPP_TAG_NAMELANG, "namelang", "fr", "Bonjour \xc3\xa9");
    ippAddString(ipp, IPP_TAG_PRINTER, IPP_TAG_TEXT, "text", nullptr, "Some text \xc3\xa9");
    ippAddString(ipp, IPP_TAG_PRINTER, IPP_TAG_NAME, "name", nullptr, "A name");
    const char *keywords[] = {"one", "two"};
    ippAddStrings(ipp, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "keywords", 2, nullptr, keywords);
    ippAddString(ipp, IPP_TAG_PRINTER, IPP_TAG_URI, "uri", nullptr, "ipp://localhost:631/printers/Office");
    ippAddString(ipp, IPP_TAG_PRINTER, IPP_TAG_URISCHEME, "scheme", nullptr, "ipps");
    ippAddString(ipp, IPP_TAG_PRINTER, IPP_TAG_CHARSET, "charset", nullptr, "utf-8");
    ippAddString(ipp, IPP_TAG_PRINTER, IPP_TAG_LANGUAGE, "lang", nullptr, "en-us");
    ippAddString(ipp, IPP_TAG_PRINTER, IPP_TAG_MIMETYPE, "mime", nullptr, "application/pdf");
    for (ipp_tag_t oob : {IPP_TAG_UNSUPPORTED_VALUE, IPP_TAG_UNKNOWN, IPP_TAG_NOVALUE, IPP_TAG_NOTSETTABLE,
                          IPP_TAG_DELETEATTR, IPP_TAG_ADMINDEFINE})
        ippAddOutOfBand(ipp, IPP_TAG_PRINTER, oob, ("oob-" + std::to_string(oob)).c_str());
    ipp_t *size = ippNew();
    ippAddInteger(size, IPP_TAG_ZERO, IPP_TAG_INTEGER, "x-dimension", 21000);
    ippAddInteger(size, IPP_TAG_ZERO, IPP_TAG_INTEGER, "y-dimension", 29700);
    ipp_t *col = ippNew();
    ippAddCollection(col, IPP_TAG_ZERO, "media-size", size);
    ippAddString(col, IPP_TAG_ZERO, IPP_TAG_KEYWORD, "media-type", nullptr, "stationery");
    ippAddIntegers(col, IPP_TAG_ZERO, IPP_TAG_INTEGER, "margins", 3, ints);
    ipp_attribute_t *cols = ippAddCollection(ipp, IPP_TAG_PRINTER, "media-col", col);
    ippSetCollection(ipp, &cols, 1, size);
    ippDelete(col);
    ippDelete(size);
    ippAddSeparator(ipp);
    ippAddString(ipp, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, "Second");
    return ipp;
}

TEST(IPPCupsDifferential, WhatLibcupsWritesDecodesWithOursAndBackByteExactly) {
    ipp_t *ipp = everyValueWithCups();
    const QByteArray bytes = cupsWrite(ipp);
    auto ours = IPPMessage::fromData(bytes);
    ASSERT_TRUE(ours.ok()) << ours.error().toString().toStdString();
    EXPECT_EQ(dump(*ours.value()), dump(ipp));
    EXPECT_EQ(ours.value()->printerGroups().size(), 2u);
    EXPECT_EQ(hex(withoutVersion(ours.value()->dataRepresentation())), hex(withoutVersion(bytes)));
    ippDelete(ipp);
}

TEST(IPPCupsDifferential, WhatOursWritesDecodesWithLibcups) {
    auto op = IPPAttributeGroup::operationGroup();
    op->addAttribute(IPPAttribute(IPPValue::charset(QStringLiteral("utf-8")), QStringLiteral("attributes-charset")));
    op->addAttribute(IPPAttribute(IPPValue::naturalLanguage(QStringLiteral("en")), QStringLiteral("attributes-natural-language")));
    auto printer = IPPAttributeGroup::printerGroup();
    printer->addNamedValues({
        {QStringLiteral("int"), IPPValue::integer(-5)},
        {QStringLiteral("enums"), IPPValue::array({IPPValue::enumeration(3), IPPValue::enumeration(4)})},
        {QStringLiteral("bool"), IPPValue::boolean(true)},
        {QStringLiteral("octets"), IPPValue::octetString(QStringLiteral("xyz"))},
        {QStringLiteral("date"), IPPValue::dateTime(QDateTime(QDate(2040, 5, 1), QTime(8, 30, 0), Qt::UTC))},
        {QStringLiteral("res"), IPPValue::resolution(QSize(600, 600), true)},
        {QStringLiteral("range"), IPPValue::rangeOfInteger(1, 99)},
        {QStringLiteral("textlang"), IPPValue::text(QStringLiteral("Hello"), QStringLiteral("en"))},
        {QStringLiteral("namelang"), IPPValue::name(QStringLiteral("Nom \u00e9"), QStringLiteral("fr"))},
        {QStringLiteral("text"), IPPValue::textWithoutLanguage(QStringLiteral("T\u00e9xt"))},
        {QStringLiteral("name"), IPPValue::nameWithoutLanguage(QStringLiteral("Name"))},
        {QStringLiteral("keywords"), IPPValue::arrayOfKeywords({QStringLiteral("a"), QStringLiteral("b")})},
        {QStringLiteral("uri"), IPPValue::URI(QUrl(QStringLiteral("ipp://localhost/printers/x")))},
        {QStringLiteral("scheme"), IPPValue::URIScheme(QStringLiteral("ipp"))},
        {QStringLiteral("mime"), IPPValue::MIMEMediaType(QStringLiteral("text/plain"))},
        {QStringLiteral("none"), IPPValue::noValue()},
        {QStringLiteral("unknown"), IPPValue::unknownValue()},
        {QStringLiteral("media-col"),
         IPPValue::array({IPPValue::dictionary({{"media-size", IPPValue::dictionary({{"x-dimension", IPPValue::integer(1)},
                                                                                    {"y-dimension", IPPValue::integer(2)}})},
                                                {"media-type", IPPValue::keyword(QStringLiteral("plain"))}}),
                          IPPValue::dictionary({{"margins", IPPValue::array({IPPValue::integer(1), IPPValue::integer(2)})}})})},
    });
    auto second = IPPAttributeGroup::printerGroup();
    second->addAttribute(IPPAttribute(IPPValue::nameWithoutLanguage(QStringLiteral("Second")), QStringLiteral("printer-name")));
    const IPPMessage m(0x0000, 9, {op, printer, second});
    const QByteArray bytes = m.dataRepresentation();

    ipp_t *theirs = cupsRead(bytes);
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(dump(m), dump(theirs));
    // And libcups writes it back the same, apart from the version it chooses.
    EXPECT_EQ(hex(withoutVersion(cupsWrite(theirs))), hex(withoutVersion(bytes)));
    ippDelete(theirs);
}

} // namespace
