// Agreement with libcups both ways: the responses captured from the print server and the IPP
// Everywhere simulator decode to the same attributes and values with both libraries and are
// written back byte for byte; messages that libcups writes decode with ours, and messages that
// ours writes decode with libcups, to the same attributes and values; malformed forms that
// libcups refuses are refused by ours too.
#include "ipp/IPPMessage.h"
#include "tests/ipp/IPPTestSupport.h"

#include <QStringList>
#include <algorithm>
#include <map>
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

// Every delimiter tag that opens a group (the system group and the tags reserved for groups
// yet to be registered included) opens one with both libraries, and ours writes it back under
// its own tag.
TEST(IPPCupsDifferential, DelimiterGroupsDecodeAlikeAndRoundTripByteExactly) {
    QByteArray bytes = unhex("0101 0000 0000002a"
                             " 01 47 0012 617474726962757465732d63686172736574 0005 7574662d38"
                             " 48 001b 617474726962757465732d6e61747572616c2d6c616e6775616765 0002 656e");
    for (int tag = 0x02; tag <= 0x0f; ++tag) {
        if (tag == IPPTag::EndOfAttributes)
            continue;
        // One integer named after its group ("g02", ...), the second with two values.
        bytes += char(tag);
        bytes += unhex("21 0003 67") + QByteArray::number(tag, 16).rightJustified(2, '0') + unhex("0004 00000001");
        bytes += unhex("21 0000 0004") + QByteArray(3, '\0') + char(tag);
    }
    bytes += unhex("03");
    auto ours = IPPMessage::fromData(bytes);
    ASSERT_TRUE(ours.ok()) << ours.error().toString().toStdString();
    ipp_t *theirs = cupsRead(bytes);
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(dump(*ours.value()), dump(theirs));
    EXPECT_EQ(ours.value()->groups().size(), 14u);
    EXPECT_EQ(hex(ours.value()->dataRepresentation()), hex(bytes));
    ippDelete(theirs);

    // A system group written by libcups, and one written by ours.
    ipp_t *ipp = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(ipp, IPP_TAG_SYSTEM, IPP_TAG_NAME, "system-name", nullptr, "Office");
    const QByteArray written = cupsWrite(ipp);
    auto read = IPPMessage::fromData(written);
    ASSERT_TRUE(read.ok()) << read.error().toString().toStdString();
    EXPECT_EQ(dump(*read.value()), dump(ipp));
    ippDelete(ipp);
    auto system = IPPAttributeGroup::groupForTag(IPPTag::SystemGroup);
    system->addAttribute(IPPAttribute(IPPValue::nameWithoutLanguage(QStringLiteral("Office")), QStringLiteral("system-name")));
    const IPPMessage m(0x0000, 3, {system});
    ipp_t *back = cupsRead(m.dataRepresentation());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(dump(m), dump(back));
    ippDelete(back);
}

// Values of tags no type is assigned to (reserved and unassigned tags of every range, an
// out-of-band tag yet to be registered, the extension tag, tags from 0x80), alone, in a set, as
// a collection member: both libraries keep them as their tag and bytes. What libcups writes ours
// reads, uses the other attributes of, and writes back byte for byte; what ours writes libcups
// reads alike and writes back byte for byte.
TEST(IPPCupsDifferential, ValuesOfTagsWithoutATypeAreKeptAndWrittenBackByteForByteBothWays) {
    const QByteArray input =
        unhex("0101 0000 0000002a"
              " 01 47 0012 617474726962757465732d63686172736574 0005 7574662d38"
              " 04 14 0006 6f6f622d3134 0003 010203 14 0000 0001 09" // oob-14, two values
              " 1f 0006 6f6f622d3166 0000"                           // oob-1f
              " 11 0007 64656661756c74 0000"                         // default
              " 2f 0006 696e742d3266 0004 00000001"                  // int-2f
              " 3b 0006 6f63742d3362 0002 0102"                      // oct-3b
              " 7f 0006 6578742d3766 0006 40000001 abcd"             // ext-7f
              " 80 0006 7461672d3830 0001 78"                        // tag-80
              " ff 0006 7461672d6666 0000"                           // tag-ff
              " 34 0003 636f6c 0000 4a 0000 0001 6d 64 0000 0002 0707"
              "   4a 0000 0001 6e 21 0000 0004 00000005 37 0000 0000" // col {m, n}
              " 42 000c 7072696e7465722d6e616d65 0006 4f6666696365"   // printer-name
              " 02 21 0006 6a6f622d6964 0004 00000007 60 0001 78 0000 03");
    // libcups reads and writes them.
    ipp_t *theirs = cupsRead(input);
    ASSERT_NE(theirs, nullptr);
    const QByteArray written = cupsWrite(theirs);
    EXPECT_EQ(hex(withoutVersion(written)), hex(withoutVersion(input)));

    // Ours reads what libcups wrote, alike, and writes it back byte for byte.
    auto ours = IPPMessage::fromData(written);
    ASSERT_TRUE(ours.ok()) << ours.error().toString().toStdString();
    EXPECT_EQ(dump(*ours.value()), dump(theirs));
    EXPECT_EQ(hex(withoutVersion(ours.value()->dataRepresentation())), hex(withoutVersion(written)));
    ippDelete(theirs);

    // The other attributes are used as ever; the opaque values are there for whoever looks, and
    // callers that read object values pass over them.
    const IPPMessage &m = *ours.value();
    EXPECT_EQ(m.attributeValueForKey(u"printer-name"), QVariant(QStringLiteral("Office")));
    EXPECT_EQ(m.attributeValueForKey(u"job-id"), QVariant(7));
    const QVariantMap printer = *m.printerGroups().front()->namedValues();
    EXPECT_EQ(printer.value(QStringLiteral("col")).toMap(), (QVariantMap{{QStringLiteral("n"), 5}}));
    EXPECT_FALSE(printer.contains(QStringLiteral("ext-7f")));
    EXPECT_FALSE(printer.contains(QStringLiteral("default")));
    const auto *extension = dynamic_cast<const IPPOpaqueValue *>(m.attributeForKey(u"ext-7f")->value().get());
    ASSERT_NE(extension, nullptr);
    EXPECT_EQ(extension->tag(), IPPTag::Extension);
    EXPECT_EQ(extension->extendedTag(), 0x40000001u);
    EXPECT_EQ(extension->bytes(), std::string("\x40\x00\x00\x01\xab\xcd", 6));
    const IPPValue *pair = m.attributeForKey(u"oob-14")->value().get();
    ASSERT_NE(pair->arrayValue(), nullptr);
    EXPECT_EQ(pair->arrayValue()->size(), 2u);

    // Ours writes such values; libcups reads them alike and writes them back byte for byte.
    auto op = IPPAttributeGroup::operationGroup();
    op->addAttribute(
        IPPAttribute(IPPValue::charset(QStringLiteral("utf-8")), QStringLiteral("attributes-charset")));
    auto group = IPPAttributeGroup::printerGroup();
    group->addNamedValues({
        {QStringLiteral("oob-18"), std::make_shared<const IPPOpaqueValue>(0x18, std::string())},
        {QStringLiteral("int-24"),
         std::make_shared<const IPPOpaqueValue>(0x24, std::string("\0\0\0\x02", 4))},
        {QStringLiteral("set-5f"),
         IPPValue::array({std::make_shared<const IPPOpaqueValue>(0x5f, std::string("a")),
                          std::make_shared<const IPPOpaqueValue>(0x5f, std::string("bc"))})},
        {QStringLiteral("ext-7f"),
         std::make_shared<const IPPOpaqueValue>(0x7f, std::string("\x7f\xff\xff\xff", 4))},
        {QStringLiteral("tag-c4"), std::make_shared<const IPPOpaqueValue>(0xc4, std::string(300, 'z'))},
        {QStringLiteral("col"),
         IPPValue::dictionary({{"m", std::make_shared<const IPPOpaqueValue>(0x3f, std::string("q"))},
                               {"k", IPPValue::keyword(QStringLiteral("plain"))}})},
        {QStringLiteral("printer-name"), IPPValue::nameWithoutLanguage(QStringLiteral("Office"))},
    });
    const IPPMessage made(0x0000, 5, {op, group});
    const QByteArray bytes = made.dataRepresentation();
    ipp_t *back = cupsRead(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(dump(made), dump(back));
    EXPECT_EQ(hex(withoutVersion(cupsWrite(back))), hex(withoutVersion(bytes)));
    ippDelete(back);
}

// Out-of-band values: the registered ones read as their types, whatever their field held (a
// client ignores it, RFC 8010, 3.8), and are written with an empty field; an out-of-band tag not
// registered yet keeps its field like any tag without a type, and so do the tags whose field
// libcups does not keep.
TEST(IPPCupsDifferential, OutOfBandValuesHaveTheirMeaningsAndUnregisteredOnesStayOpaque) {
    const struct {
        int tag;
        const char *syntax;
    } registered[] = {{0x10, "unsupported"},  {0x12, "unknown"},          {0x13, "no-value"},
                      {0x15, "not-settable"}, {0x16, "delete-attribute"}, {0x17, "admin-define"}};
    for (const auto &r : registered) {
        SCOPED_TRACE(r.syntax);
        for (const char *field : {"0000", "0002 0102"}) {
            const QByteArray bytes =
                unhex("0101 0000 00000001 04") + char(r.tag) + unhex("0001 61") + unhex(field) + unhex("03");
            auto m = IPPMessage::fromData(bytes);
            ASSERT_TRUE(m.ok()) << m.error().toString().toStdString();
            const IPPValue &v = *m.value()->attributeForKey(u"a")->value();
            EXPECT_EQ(v.tag(), r.tag);
            EXPECT_EQ(v.syntaxName(), QString::fromLatin1(r.syntax));
            EXPECT_EQ(v.objectValue(), QVariant::fromValue(nullptr));
            EXPECT_EQ(hex(m.value()->dataRepresentation()),
                      hex(unhex("0101 0000 00000001 04") + char(r.tag) + unhex("0001 61 0000 03")));
        }
    }
    // Also where libcups keeps no bytes: 'default' with a field (which libcups reads as text) and
    // the reserved string tag 0x43 (whose field libcups drops).
    for (int tag : {0x14, 0x18, 0x1f, 0x11, 0x43}) {
        SCOPED_TRACE(tag);
        const QByteArray bytes = unhex("0101 0000 00000001 04") + char(tag) + unhex("0001 61 0002 0102 03");
        auto m = IPPMessage::fromData(bytes);
        ASSERT_TRUE(m.ok()) << m.error().toString().toStdString();
        const IPPValue &v = *m.value()->attributeForKey(u"a")->value();
        EXPECT_NE(dynamic_cast<const IPPOpaqueValue *>(&v), nullptr);
        EXPECT_FALSE(v.objectValue().isValid());
        EXPECT_EQ(hex(m.value()->dataRepresentation()), hex(bytes));
    }
}

// A set that mixes text with a tag without a type among the string tags (the reserved 0x43), in
// either order, in an attribute and in a collection member: libcups reads it; ours reads it with
// the text as text and the other member opaque, uses the attributes around it, and writes it back
// byte for byte. What ours writes of such a set libcups reads as well.
TEST(IPPCupsDifferential, MixedSetsWithATagWithoutATypeAreReadAndWrittenBackByteForByte) {
    const struct {
        const char *name;
        const char *hex;
        std::size_t textIndex;
    } cases[] = {
        {"text, then 0x43", "41 0001 61 0005 68656c6c6f 43 0000 0003 010203", 0},
        {"0x43, then text", "43 0001 61 0003 010203 41 0000 0005 68656c6c6f", 1},
        {"name, 0x43, keyword", "42 0001 61 0005 68656c6c6f 43 0000 0000 44 0000 0001 6b", 0},
        {"in a collection member",
         "34 0001 61 0000 4a 0000 0001 6d 41 0000 0005 68656c6c6f 43 0000 0001 7a 37 0000 0000", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = unhex("0101 0000 00000001 04") + unhex(c.hex) +
                                 unhex("21 0006 6a6f622d6964 0004 00000007 03");
        ipp_t *theirs = cupsRead(bytes);
        EXPECT_NE(theirs, nullptr) << "libcups reads it";
        if (theirs)
            ippDelete(theirs);
        auto ours = IPPMessage::fromData(bytes);
        ASSERT_TRUE(ours.ok()) << ours.error().toString().toStdString();
        const IPPMessage &m = *ours.value();
        EXPECT_EQ(m.attributeValueForKey(u"job-id"), QVariant(7));
        EXPECT_EQ(hex(m.dataRepresentation()), hex(bytes));
        const IPPValue *set = m.attributeForKey(u"a")->value().get();
        if (set->dictionaryRepresentationValue())
            continue; // the collection: read and written back whole is what counts
        ASSERT_NE(set->arrayValue(), nullptr);
        std::size_t opaque = 0;
        for (std::size_t i = 0; i < set->arrayValue()->size(); ++i) {
            const IPPValue &v = *set->arrayValue()->at(i);
            if (v.tag() == 0x43) {
                ++opaque;
                EXPECT_NE(dynamic_cast<const IPPOpaqueValue *>(&v), nullptr);
            }
        }
        EXPECT_EQ(opaque, 1u);
        EXPECT_EQ(set->arrayValue()->at(c.textIndex)->objectValue(), QVariant(QStringLiteral("hello")));
    }

    // Ours writes such a set; libcups reads it with both values.
    auto op = IPPAttributeGroup::operationGroup();
    op->addAttribute(
        IPPAttribute(IPPValue::charset(QStringLiteral("utf-8")), QStringLiteral("attributes-charset")));
    auto group = IPPAttributeGroup::printerGroup();
    group->addNamedValues({{QStringLiteral("a"),
                            IPPValue::array({IPPValue::textWithoutLanguage(QStringLiteral("hello")),
                                             std::make_shared<const IPPOpaqueValue>(0x43, std::string("\x01\x02"))})}});
    const IPPMessage made(0x0000, 5, {op, group});
    ipp_t *back = cupsRead(made.dataRepresentation());
    ASSERT_NE(back, nullptr);
    ipp_attribute_t *a = ippFindAttribute(back, "a", IPP_TAG_ZERO);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(ippGetCount(a), 2);
    ippDelete(back);
}

// Forms that libcups refuses; ours must refuse each as well. And mixed sets that both accept.
TEST(IPPCupsDifferential, MalformedFormsAreRefusedByBoth) {
    const struct {
        const char *name;
        const char *hex;
        bool valid;
    } cases[] = {
        {"tag 0x00", "04 00 21 0001 61 0004 00000001", false},
        {"additional value right after a group tag", "04 21 0001 61 0004 00000001 02 21 0000 0004 00000002", false},
        {"additional value right after the first group tag", "04 21 0000 0004 00000001", false},
        {"additional value right after the system group tag", "04 21 0001 61 0004 00000001 0a 21 0000 0004 00000002",
         false},
        {"end of collection with a name", "04 34 0001 61 0000 4a 0000 0001 78 21 0000 0004 00000001 37 0001 78 0000",
         false},
        {"end of collection with a value", "04 34 0001 61 0000 4a 0000 0001 78 21 0000 0004 00000001 37 0000 0001 78",
         false},
        {"begin of collection with a value", "04 34 0001 61 0001 78 4a 0000 0001 78 21 0000 0004 00000001 37 0000 0000",
         false},
        {"empty textWithLanguage", "04 35 0001 61 0000", false},
        {"empty nameWithLanguage", "04 36 0001 61 0000", false},
        {"integer and boolean in one set", "04 21 0001 61 0004 00000001 22 0000 0001 01", false},
        {"boolean and integer in one set", "04 22 0001 61 0001 01 21 0000 0004 00000001", false},
        {"keyword and integer in one set", "04 44 0001 61 0001 78 21 0000 0004 00000001", false},
        {"integer and enum in one set", "04 21 0001 61 0004 00000001 23 0000 0004 00000003", false},
        {"collection value before any member name", "04 34 0001 61 0000 21 0000 0004 00000001 37 0000 0000", false},
        {"member values of integer and boolean",
         "04 34 0001 61 0000 4a 0000 0001 78 21 0000 0004 00000001 22 0000 0001 01 37 0000 0000", false},
        {"end of collection outside a collection", "04 37 0001 61 0001 78", false},
        {"empty end of collection outside a collection", "04 37 0001 61 0000", false},
        {"member name outside a collection", "04 4a 0001 61 0001 78", false},
        {"operation group after another group", "04 21 0001 61 0004 00000001 01 21 0001 62 0004 00000001", false},
        {"second operation group", "01 21 0001 61 0004 00000001 01 21 0001 62 0004 00000001", false},
        {"group tag in place of a member's value", "04 34 0001 61 0000 4a 0000 0001 78 01 0000 0004 00000001 37 0000 0000",
         false},
        {"group tag as a further member value",
         "04 34 0001 61 0000 4a 0000 0001 78 21 0000 0004 00000001 04 0000 0004 00000002 37 0000 0000", false},
        {"member value with a name", "04 34 0001 61 0000 4a 0000 0001 78 21 0001 79 0004 00000001 37 0000 0000", false},
        {"keyword and name in one set", "04 44 0001 61 0001 78 42 0000 0001 79", true},
        {"integer and range in one set", "04 21 0001 61 0004 00000001 33 0000 0008 00000002 00000003", true},
        {"text and the reserved string tag 0x43 in one set", "04 41 0001 61 0001 78 43 0000 0002 0102", true},
        {"the reserved string tag 0x43 and text in one set", "04 43 0001 61 0002 0102 41 0000 0001 78", true},
        {"keyword and the reserved tag 0x40 in one set", "04 44 0001 61 0001 78 40 0000 0000", false},
        {"integer and the reserved string tag 0x43 in one set", "04 21 0001 61 0004 00000001 43 0000 0001 78",
         false},
        {"the reserved string tag 0x43 and integer in one set", "04 43 0001 61 0001 78 21 0000 0004 00000001",
         false},
        {"text and a tag beyond the string tags (0x4b) in one set", "04 41 0001 61 0001 78 4b 0000 0001 79", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = unhex("0101 0000 00000001") + unhex(c.hex) + unhex("03");
        ipp_t *theirs = cupsRead(bytes);
        EXPECT_EQ(theirs != nullptr, c.valid);
        if (theirs)
            ippDelete(theirs);
        auto ours = IPPMessage::fromData(bytes);
        EXPECT_EQ(ours.ok(), c.valid) << (ours.ok() ? std::string() : ours.error().toString().toStdString());
    }
}

} // namespace

namespace {

// The mutations of one captured answer: cut after every length up to 128 bytes and after every
// 29th beyond, and one bit flipped in every third byte (a different bit from byte to byte).
std::vector<std::pair<std::string, QByteArray>> mutationsOf(const QByteArray &bytes) {
    std::vector<std::pair<std::string, QByteArray>> out;
    for (qsizetype n = 0; n < bytes.size(); n += n < 128 ? 1 : 29)
        out.emplace_back("cut at " + std::to_string(n), bytes.left(n));
    for (qsizetype i = 0; i < bytes.size(); i += 3) {
        QByteArray flipped = bytes;
        const int bit = int((i * 5) % 8);
        flipped[i] = char(flipped[i] ^ (1 << bit));
        out.emplace_back("bit " + std::to_string(bit) + " of byte " + std::to_string(i), flipped);
    }
    return out;
}

} // namespace

// Truncated and bit-flipped captured answers: what libcups refuses ours refuses, where ours
// alone refuses, it is for one of the reasons it is stricter on purpose (see IPPUnarchiver and
// the value decoders), and what both read, both read to the same attributes and values.
TEST(IPPCupsDifferential, MutatedCapturedAnswersAreReadAlikeOrRefusedOnPurpose) {
    // Ours is stricter on purpose (each reason is given where the decoder refuses): an extension
    // value without its 4-byte extended tag, or with a negative one; a collection delimiter in
    // place of a member's value; a dateTime
    // whose direction from UTC is neither '+' nor '-'; a collection member named twice;
    // resolution units other than per inch and per centimetre.
    const QStringList deliberate = {
        QStringLiteral("extended tag"),         QStringLiteral("where a value belongs"),
        QStringLiteral("direction from UTC"),   QStringLiteral("given twice"),
        QStringLiteral("Invalid units")};
    int compared = 0;
    int readByBoth = 0;
    std::map<std::string, int> oursOnlyRefused;
    std::vector<std::string> faults;
    for (const char *name : kFixtures) {
        const QByteArray captured = readFixture(QString::fromLatin1(name));
        ASSERT_FALSE(captured.isEmpty()) << name;
        for (const auto &[what, bytes] : mutationsOf(captured)) {
            ++compared;
            ipp_t *theirs = cupsRead(bytes);
            auto ours = IPPMessage::fromData(bytes);
            const std::string where = std::string(name) + ", " + what;
            if (!theirs && ours.ok()) {
                faults.push_back(where + ": libcups refuses, ours reads it");
            } else if (theirs && !ours.ok()) {
                const QString reason = ours.error().toString();
                if (!std::any_of(deliberate.cbegin(), deliberate.cend(),
                                 [&](const QString &d) { return reason.contains(d); }))
                    faults.push_back(where + ": ours refuses (" + reason.toStdString() + "), libcups reads it");
                else
                    ++oursOnlyRefused[reason.toStdString()];
            } else if (theirs && ours.ok()) {
                ++readByBoth;
                // Read alike: the same attributes and values, but for the representation each
                // library has of them (see dump).
                const std::vector<std::string> oursDump = dump(*ours.value(), true);
                const std::vector<std::string> theirsDump = dump(theirs, true);
                if (oursDump != theirsDump) {
                    std::string first;
                    for (std::size_t i = 0; i < std::max(oursDump.size(), theirsDump.size()) && first.empty(); ++i) {
                        const std::string a = i < oursDump.size() ? oursDump[i] : "(none)";
                        const std::string b = i < theirsDump.size() ? theirsDump[i] : "(none)";
                        if (a != b)
                            first = "ours " + a.substr(0, 200) + " | libcups " + b.substr(0, 200);
                    }
                    faults.push_back(where + ": read differently: " + first);
                }
            }
            if (theirs)
                ippDelete(theirs);
        }
    }
    EXPECT_GT(compared, 8000);
    // Most mutations are read by both, and each of them is compared.
    EXPECT_GT(readByBoth, 3000);
    for (std::size_t i = 0; i < faults.size() && i < 60; ++i)
        ADD_FAILURE() << faults[i];
    EXPECT_TRUE(faults.empty()) << faults.size() << " differences";
}

// Forms libcups reads and ours refuses on purpose, each for the reason the decoder gives.
TEST(IPPCupsDifferential, OursRefusesOnPurposeWhatLibcupsTolerates) {
    const struct {
        const char *name;
        const char *hex;
        const char *reason;
    } cases[] = {
        // An extension value begins with its 4-byte extended tag, which is not negative (RFC
        // 8010, 3.5.2); libcups keeps any bytes under the tag.
        {"extension value of three bytes", "04 7f 0001 61 0003 000001", "shorter than its extended tag"},
        {"extension value of no bytes", "04 7f 0001 61 0000", "shorter than its extended tag"},
        {"extended tag beyond 0x7FFFFFFF", "04 7f 0001 61 0004 ffffffff", "beyond 0x7FFFFFFF"},
        // A member name stands once in a collection; libcups keeps both values.
        {"member named twice",
         "04 34 0001 61 0000 4a 0000 0001 78 21 0000 0004 00000001 4a 0000 0001 78 21 0000 0004 00000002 37 "
         "0000 0000",
         "given twice"},
        // Resolution units are 3 (per inch) and 4 (per centimetre); libcups keeps any byte.
        {"resolution units 11", "04 32 0001 61 0009 0000012c 0000012c 0b", "Invalid units"},
        // A dateTime's direction from UTC is '+' or '-'; libcups takes any byte.
        {"dateTime direction 'X'", "04 31 0001 61 000b 07d9 0a 06 0c 00 00 00 58 02 00", "direction"},
        // The parts of a value with a language fill its count exactly; libcups passes over bytes
        // left after them and reads a string shorter than its room.
        {"byte after the parts of a text with language", "04 35 0001 61 0009 0002 656e 0002 7879 00",
         "Invalid length read"},
        {"text with language shorter than its room", "04 35 0001 61 0008 0002 656e 0001 7879",
         "Invalid length read"},
        // An out-of-band value stands alone; libcups keeps one of the two values.
        {"out-of-band value after a text", "04 41 0001 61 0001 78 13 0000 0000", "Additional value"},
        // A member has at least one value; libcups takes a member name in place of a value as a
        // member without values.
        {"member name in place of a member's value",
         "04 34 0001 61 0000 4a 0000 0001 78 4a 0000 0001 79 21 0000 0004 00000001 37 0000 0000",
         "where a value belongs"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = unhex("0101 0000 00000001") + unhex(c.hex) + unhex("03");
        ipp_t *theirs = cupsRead(bytes);
        EXPECT_NE(theirs, nullptr);
        if (theirs)
            ippDelete(theirs);
        auto ours = IPPMessage::fromData(bytes);
        ASSERT_FALSE(ours.ok());
        EXPECT_TRUE(ours.error().toString().contains(QLatin1String(c.reason))) << ours.error().toString().toStdString();
    }
}
