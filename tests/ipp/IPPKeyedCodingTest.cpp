// The keyed-archive form of IPP messages and values: every value class read back equal and
// written in the binary form byte for byte as before, the class names and coding keys of the
// archive, and hostile archives refused.
#include "ipp/IPPKeyedCoding.h"
#include "ipp/IPPMap.h"
#include "platform/foundation/KeyedArchiver.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QStringList>
#include <gtest/gtest.h>

using namespace pravon;

namespace {

struct NamedValue {
    const char *label;
    IPPValuePtr value;
};

std::vector<NamedValue> everyKindOfValue() {
    const IPPValuePtr inner =
        IPPValue::dictionary({{"x", IPPValue::integer(1)}, {"y", IPPValue::integer(2)}});
    return {
        {"integer", IPPValue::integer(-1)},
        {"enum", IPPValue::enumeration(0x7FFFFFFF)},
        {"boolean", IPPValue::boolean(true)},
        {"octetString with bytes that are not UTF-8",
         IPPValue::octetStringBytes(std::string("\xFF\x00\x01", 3))},
        {"dateTime", IPPValue::dateTime(QDateTime(QDate(2009, 10, 6), QTime(12, 0), Qt::UTC))},
        {"resolution per centimetre", IPPValue::resolution(QSize(118, 118), false)},
        {"resolution per inch", IPPValue::resolution(QSize(600, 300), true)},
        {"range", IPPValue::rangeOfInteger(1, 99)},
        // Its length (2^32) does not fit 32 bits.
        {"range over every 32-bit integer", IPPValue::rangeOfInteger(-2147483648LL, 4294967296LL)},
        {"collection",
         IPPValue::dictionary({{"media-size", inner},
                               {"media-type", IPPValue::keyword(QStringLiteral("stationery"))},
                               {"sides", IPPValue::arrayOfKeywords(
                                             {QStringLiteral("one-sided"), QStringLiteral("two-sided")})}})},
        {"textWithLanguage", IPPValue::text(QStringLiteral("Büro"), QStringLiteral("de"))},
        {"nameWithLanguage", IPPValue::name(QStringLiteral("Office"), QStringLiteral("en.iso-8859-1"))},
        {"text", IPPValue::textWithoutLanguage(QStringLiteral("Ready to print ✓"))},
        {"empty name", IPPValue::nameWithoutLanguage(QString())},
        {"keyword", IPPValue::keyword(QStringLiteral("iso_a4_210x297mm"))},
        {"keyword outside ASCII (written empty)", IPPValue::keyword(QStringLiteral("naïve"))},
        {"uri", IPPValue::URI(QUrl(QStringLiteral("ipp://printer.local:631/ipp/print?x=%20")))},
        {"uriScheme", IPPValue::URIScheme(QStringLiteral("ipps"))},
        {"charset", IPPValue::charset(QStringLiteral("utf-8"))},
        {"naturalLanguage", IPPValue::naturalLanguage(QStringLiteral("en-us"))},
        {"mimeMediaType", IPPValue::MIMEMediaType(QStringLiteral("application/pdf"))},
        {"unsupported", IPPValue::unsupportedValue()},
        {"unknown", IPPValue::unknownValue()},
        {"no-value", IPPValue::noValue()},
        {"not-settable", IPPValue::notSettableValue()},
        {"delete-attribute", IPPValue::deleteAttributeValue()},
        {"admin-define", IPPValue::adminDefineValue()},
        {"value made without a tag", IPPValue::defaultValue()},
        {"value of an unassigned tag",
         std::make_shared<const IPPOpaqueValue>(0x61, std::string("\x00\xFFx", 3))},
        {"extension value",
         std::make_shared<const IPPOpaqueValue>(IPPTag::Extension, std::string("\x40\0\0\x01z", 5))},
        {"array of mixed syntaxes", IPPValue::array({IPPValue::integer(5), IPPValue::rangeOfInteger(10, 5)})},
        // Members out of name order, two of them named by bytes that are not UTF-8.
        {"collection out of name order",
         IPPValue::dictionary({{"zeta", IPPValue::integer(1)},
                               {"alpha", IPPValue::keyword(QStringLiteral("a"))},
                               {"\xFF", IPPValue::integer(2)},
                               {"\xFE", IPPValue::integer(3)}})},
    };
}

// A value as the binary form writes it inside an attribute.
QByteArray binaryOf(const IPPValuePtr &value) {
    IPPMessage m(0x000B, 1);
    IPPAttributeGroupPtr g = IPPAttributeGroup::printerGroup();
    g->addAttribute(IPPAttribute(value, QStringLiteral("a")));
    m.addGroup(g);
    return m.dataRepresentation();
}

// The archive's root object: [class name, fields].
QCborArray rootObject(const QByteArray &archive) {
    const QCborValue root = QCborValue::fromCbor(archive).toMap().value(QStringLiteral("root"));
    EXPECT_TRUE(root.isTag());
    return root.taggedValue().toArray();
}

QStringList fieldKeys(const QCborArray &object) {
    QStringList keys;
    for (const QCborValue &k : object.at(1).toMap().keys())
        keys << k.toString();
    keys.sort();
    return keys;
}

QCborValue object(const char *className, const QCborMap &fields) {
    return QCborValue(QCborTag(KeyedArchiver::ObjectTag), QCborArray{QString::fromLatin1(className), fields});
}

QByteArray archiveOf(const QCborValue &root) {
    return QCborMap{{QStringLiteral("archiver"), KeyedArchiver::ArchiverName},
                    {QStringLiteral("version"), KeyedArchiver::FormatVersion},
                    {QStringLiteral("root"), root}}
        .toCborValue()
        .toCbor();
}

QCborValue archivedMessageWith(const QCborValue &value, const char *name = "a") {
    const QCborValue attribute = object("IPPAttribute", {{QStringLiteral("name"), QString::fromLatin1(name)},
                                                         {QStringLiteral("value"), value}});
    const QCborValue group =
        object("IPPPrinterGroup", {{QStringLiteral("attributes"), QCborArray{attribute}}});
    return object("IPPMessage", {{QStringLiteral("tag"), 0},
                                 {QStringLiteral("request-id"), 1},
                                 {QStringLiteral("groups"), QCborArray{group}}});
}

class IPPKeyedCodingTest : public ::testing::Test {
protected:
    void SetUp() override { IPPKeyedCoding::registerClasses(); }
};

} // namespace

TEST_F(IPPKeyedCodingTest, EveryValueReadsBackEqualAndWritesTheSameBinaryForm) {
    for (const NamedValue &c : everyKindOfValue()) {
        SCOPED_TRACE(c.label);
        Result<QByteArray> archive = KeyedArchiver::archivedData(IPPKeyedCoding::codingObject(c.value));
        ASSERT_TRUE(archive) << archive.error().toString().toStdString();
        Result<QVariant> decoded =
            KeyedUnarchiver::unarchivedObject(archive.value(), IPPKeyedCoding::valueClasses());
        ASSERT_TRUE(decoded) << decoded.error().toString().toStdString();
        const IPPValuePtr back = IPPKeyedCoding::value(decoded.value());
        ASSERT_TRUE(back);
        EXPECT_EQ(IPPKeyedCoding::classNameForValue(*back), IPPKeyedCoding::classNameForValue(*c.value));
        EXPECT_TRUE(back->isEqual(*c.value)) << back->description().toStdString();
        EXPECT_EQ(binaryOf(back).toHex(), binaryOf(c.value).toHex());
    }
}

TEST_F(IPPKeyedCodingTest, ValuesUseTheirClassNamesAndCodingKeys) {
    struct Case {
        IPPValuePtr value;
        const char *className;
        QStringList keys;
    };
    const Case cases[] = {
        {IPPValue::integer(3), "IPPInteger", {"value"}},
        {IPPValue::boolean(false), "IPPBoolean", {"value"}},
        {IPPValue::keyword(QStringLiteral("k")), "IPPKeyword", {"value"}},
        {IPPValue::text(QStringLiteral("t"), QStringLiteral("en")),
         "IPPTextWithLanguage",
         {"language", "value"}},
        {IPPValue::rangeOfInteger(1, 99), "IPPRangeOfInteger", {"range-length", "range-location"}},
        {IPPValue::resolution(QSize(300, 300), true),
         "IPPResolutionValue",
         {"res-horizontal", "res-vertical", "unitsAreInches"}},
        {IPPValue::arrayOfKeywords({QStringLiteral("a")}), "IPPArray", {"value"}},
        {IPPValue::dictionary({{"m", IPPValue::noValue()}}), "IPPMap", {"value"}},
        {IPPValue::noValue(), "IPPNoValue", {}},
        {IPPValue::deleteAttributeValue(), "IPPOutOfBoundsDeleteAttribute", {}},
        {IPPValue::defaultValue(), "IPPValue", {}},
        {std::make_shared<const IPPOpaqueValue>(0x14, std::string("ab")), "IPPOpaqueValue", {"tag", "value"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.className);
        Result<QByteArray> archive = KeyedArchiver::archivedData(IPPKeyedCoding::codingObject(c.value));
        ASSERT_TRUE(archive);
        const QCborArray root = rootObject(archive.value());
        EXPECT_EQ(root.at(0).toString(), QString::fromLatin1(c.className));
        EXPECT_EQ(fieldKeys(root), c.keys);
    }
    // The range's fields: location and length, not the bounds.
    const QCborMap range =
        rootObject(KeyedArchiver::archivedData(IPPKeyedCoding::codingObject(IPPValue::rangeOfInteger(1, 99)))
                       .value())
            .at(1)
            .toMap();
    EXPECT_EQ(range.value(QStringLiteral("range-location")).toInteger(), 1);
    EXPECT_EQ(range.value(QStringLiteral("range-length")).toInteger(), 99);
}

TEST_F(IPPKeyedCodingTest, MessageReadsBackWithItsGroupKindsAndOrder) {
    auto message = std::make_shared<IPPMessage>(0x0001, 0x12345678);
    // Filled out of rank order: the operation group still reads back ranked.
    IPPAttributeGroupPtr operation = IPPAttributeGroup::operationGroup();
    operation->addAttribute(IPPAttribute(IPPValue::URI(QUrl(QStringLiteral("ipp://localhost:631/"))),
                                         QStringLiteral("printer-uri")));
    operation->addAttribute(IPPAttribute(IPPValue::naturalLanguage(QStringLiteral("en")),
                                         QStringLiteral("attributes-natural-language")));
    operation->addAttribute(
        IPPAttribute(IPPValue::charset(QStringLiteral("utf-8")), QStringLiteral("attributes-charset")));
    // The operation group first, as the binary form requires; the others out of their usual order.
    message->addGroup(operation);
    message->addGroup(IPPAttributeGroup::jobGroup());
    IPPAttributeGroupPtr printer = IPPAttributeGroup::printerGroup();
    // Every kind, values of tags without a type included.
    for (const NamedValue &c : everyKindOfValue())
        printer->addAttribute(IPPAttribute(c.value, QString::fromLatin1(c.label)));
    message->addGroup(printer);
    message->addGroup(IPPAttributeGroup::groupForTag(IPPTag::UnsupportedGroup));
    message->addGroup(IPPAttributeGroup::documentGroup());

    Result<QByteArray> archive = IPPKeyedCoding::archivedData(message);
    ASSERT_TRUE(archive) << archive.error().toString().toStdString();
    const QCborArray root = rootObject(archive.value());
    EXPECT_EQ(root.at(0).toString(), QStringLiteral("IPPMessage"));
    EXPECT_EQ(fieldKeys(root), (QStringList{"groups", "request-id", "tag"}));
    QStringList groupClasses;
    for (const QCborValue &g : root.at(1).toMap().value(QStringLiteral("groups")).toArray())
        groupClasses << g.taggedValue().toArray().at(0).toString();
    EXPECT_EQ(groupClasses, (QStringList{"IPPOperationGroup", "IPPJobGroup", "IPPPrinterGroup",
                                         "IPPAttributeGroup", "IPPDocumentGroup"}));

    Result<IPPMessagePtr> back = IPPKeyedCoding::unarchivedMessage(archive.value());
    ASSERT_TRUE(back) << back.error().toString().toStdString();
    EXPECT_TRUE(*back.value() == *message);
    EXPECT_EQ(back.value()->dataRepresentation().toHex(), message->dataRepresentation().toHex());
    EXPECT_EQ(back.value()->groups()[0]->attributes()[0].name(), QStringLiteral("attributes-charset"));
    EXPECT_TRUE(back.value()->operationGroup());
}

TEST_F(IPPKeyedCodingTest, AMessageTheBinaryFormRefusesIsRefusedToo) {
    // An operation group after another group: the binary decoder refuses it, so the archive does.
    const QCborValue root = object(
        "IPPMessage", {{QStringLiteral("tag"), 0x0400},
                       {QStringLiteral("request-id"), 7},
                       {QStringLiteral("groups"), QCborArray{object("IPPJobGroup", QCborMap()),
                                                             object("IPPOperationGroup", QCborMap())}}});
    EXPECT_FALSE(IPPKeyedCoding::unarchivedMessage(archiveOf(root)));

    // An opaque value the binary form could not carry: a typed tag, or an extension value
    // without its extended tag.
    const QCborValue typed = object(
        "IPPOpaqueValue", {{QStringLiteral("tag"), 0x21}, {QStringLiteral("value"), QByteArray("abcd")}});
    const QCborValue shortExtension = object(
        "IPPOpaqueValue", {{QStringLiteral("tag"), 0x7f}, {QStringLiteral("value"), QByteArray("abc")}});
    const QCborValue delimiter =
        object("IPPOpaqueValue", {{QStringLiteral("tag"), 0x4a}, {QStringLiteral("value"), QByteArray("m")}});
    for (const QCborValue &v : {typed, shortExtension, delimiter})
        EXPECT_FALSE(IPPKeyedCoding::unarchivedMessage(archiveOf(archivedMessageWith(v))));
}

TEST_F(IPPKeyedCodingTest, MissingListsReadAsEmpty) {
    const QCborValue root = object(
        "IPPMessage", {{QStringLiteral("tag"), 0x0400},
                       {QStringLiteral("request-id"), 7},
                       {QStringLiteral("groups"), QCborArray{object("IPPOperationGroup", QCborMap())}}});
    Result<IPPMessagePtr> back = IPPKeyedCoding::unarchivedMessage(archiveOf(root));
    ASSERT_TRUE(back) << back.error().toString().toStdString();
    EXPECT_EQ(back.value()->tag(), 0x0400);
    EXPECT_EQ(back.value()->requestId(), 7);
    ASSERT_EQ(back.value()->groups().size(), 1u);
    EXPECT_TRUE(back.value()->groups()[0]->attributes().empty());

    back = IPPKeyedCoding::unarchivedMessage(archiveOf(object("IPPMessage", QCborMap())));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back.value()->groups().empty());
}

TEST_F(IPPKeyedCodingTest, HostileArchivesAreRefused) {
    const QCborValue keyword = object("IPPKeyword", {{QStringLiteral("value"), QStringLiteral("k")}});
    struct Case {
        const char *label;
        QCborValue root;
        int code;
    };
    const Case cases[] = {
        {"a value at the root", keyword, KeyedArchiveError::ClassNotAllowed},
        {"an empty array", archivedMessageWith(object("IPPArray", {{QStringLiteral("value"), QCborArray()}})),
         KeyedArchiveError::InvalidValue},
        {"an array inside an array",
         archivedMessageWith(
             object("IPPArray",
                    {{QStringLiteral("value"),
                      QCborArray{object("IPPArray", {{QStringLiteral("value"), QCborArray{keyword}}})}}})),
         KeyedArchiveError::ClassNotAllowed},
        {"an array holding a plain number",
         archivedMessageWith(object("IPPArray", {{QStringLiteral("value"), QCborArray{1}}})),
         KeyedArchiveError::InvalidValue},
        {"a keyword holding a number", archivedMessageWith(object("IPPKeyword", {{QStringLiteral("value"), 5}})),
         KeyedArchiveError::InvalidValue},
        {"a keyword holding an object",
         archivedMessageWith(object("IPPKeyword", {{QStringLiteral("value"), keyword}})),
         KeyedArchiveError::ClassNotAllowed},
        {"an integer without its value", archivedMessageWith(object("IPPInteger", QCborMap())),
         KeyedArchiveError::InvalidValue},
        {"an integer beyond 32 bits",
         archivedMessageWith(object("IPPInteger", {{QStringLiteral("value"), 1LL << 40}})),
         KeyedArchiveError::InvalidValue},
        {"a range past the 32-bit upper bound",
         archivedMessageWith(object("IPPRangeOfInteger", {{QStringLiteral("range-location"), 2147483647},
                                                  {QStringLiteral("range-length"), 2}})),
         KeyedArchiveError::InvalidValue},
        {"a range of the largest length",
         archivedMessageWith(object("IPPRangeOfInteger",
                            {{QStringLiteral("range-location"), 0},
                             {QStringLiteral("range-length"), std::numeric_limits<qint64>::max()}})),
         KeyedArchiveError::InvalidValue},
        {"a string longer than a field",
         archivedMessageWith(object("IPPText", {{QStringLiteral("value"), QString(0x8000, QLatin1Char('x'))}})),
         KeyedArchiveError::InvalidValue},
        {"a name longer than a field", archivedMessageWith(keyword, QByteArray(0x8000, 'n').constData()),
         KeyedArchiveError::InvalidValue},
        {"an empty name", archivedMessageWith(keyword, ""), KeyedArchiveError::InvalidValue},
        {"text and language longer than one field",
         archivedMessageWith(object("IPPTextWithLanguage",
                            {{QStringLiteral("value"), QString(0x4000, QLatin1Char('x'))},
                             {QStringLiteral("language"), QString(0x4000, QLatin1Char('l'))}})),
         KeyedArchiveError::InvalidValue},
        {"a collection that is a list of values",
         archivedMessageWith(object("IPPMap", {{QStringLiteral("value"), QCborArray{keyword}}})),
         KeyedArchiveError::InvalidValue},
        {"a collection member without a value",
         archivedMessageWith(object("IPPMap", {{QStringLiteral("value"), QCborArray{QCborArray{QByteArray("m")}}}})),
         KeyedArchiveError::InvalidValue},
        {"a collection member named by text",
         archivedMessageWith(object("IPPMap", {{QStringLiteral("value"), QCborArray{QCborArray{"m", keyword}}}})),
         KeyedArchiveError::InvalidValue},
        {"a collection member named twice",
         archivedMessageWith(object("IPPMap", {{QStringLiteral("value"),
                                                QCborArray{QCborArray{QByteArray("m"), keyword},
                                                           QCborArray{QByteArray("m"), keyword}}}})),
         KeyedArchiveError::InvalidValue},
        {"an attribute without a value",
         object(
             "IPPMessage",
             {{QStringLiteral("groups"),
               QCborArray{object("IPPPrinterGroup",
                                 {{QStringLiteral("attributes"),
                                   QCborArray{object("IPPAttribute", {{QStringLiteral("name"), "a"}})}}})}}}),
         KeyedArchiveError::InvalidValue},
        {"a value where an attribute belongs",
         object("IPPMessage", {{QStringLiteral("groups"),
                                QCborArray{object("IPPPrinterGroup",
                                                  {{QStringLiteral("attributes"), QCborArray{keyword}}})}}}),
         KeyedArchiveError::ClassNotAllowed},
        {"groups that are not a list",
         object("IPPMessage", {{QStringLiteral("groups"), QStringLiteral("g")}}),
         KeyedArchiveError::InvalidValue},
        {"a request id as text", object("IPPMessage", {{QStringLiteral("request-id"), QStringLiteral("1")}}),
         KeyedArchiveError::InvalidValue},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Result<IPPMessagePtr> back = IPPKeyedCoding::unarchivedMessage(archiveOf(c.root));
        ASSERT_FALSE(back);
        EXPECT_EQ(back.error().domain, KeyedArchiveError::Domain);
        EXPECT_EQ(back.error().code, c.code) << back.error().toString().toStdString();
    }
}

TEST_F(IPPKeyedCodingTest, ACollectionKeepsItsMemberOrderAndReadsTheEarlierMapForm) {
    const IPPValuePtr collection = IPPValue::dictionary(
        {{"zeta", IPPValue::integer(1)}, {"alpha", IPPValue::integer(2)}, {"mid", IPPValue::integer(3)}});
    Result<QByteArray> archive = KeyedArchiver::archivedData(IPPKeyedCoding::codingObject(collection));
    ASSERT_TRUE(archive);
    Result<QVariant> decoded = KeyedUnarchiver::unarchivedObject(archive.value(), IPPKeyedCoding::valueClasses());
    ASSERT_TRUE(decoded);
    const auto *back = dynamic_cast<const IPPMap *>(IPPKeyedCoding::value(decoded.value()).get());
    ASSERT_TRUE(back);
    std::vector<std::string> names;
    for (const auto &m : back->members())
        names.push_back(m.first);
    EXPECT_EQ(names, (std::vector<std::string>{"zeta", "alpha", "mid"}));

    // An archive of an earlier build: the members as a map from name to value.
    const QCborValue earlier =
        object("IPPMap", {{QStringLiteral("value"),
                           QCborMap{{QStringLiteral("b"), object("IPPInteger", {{QStringLiteral("value"), 2}})},
                                    {QStringLiteral("a"), object("IPPInteger", {{QStringLiteral("value"), 1}})}}}});
    Result<IPPMessagePtr> message = IPPKeyedCoding::unarchivedMessage(archiveOf(archivedMessageWith(earlier)));
    ASSERT_TRUE(message) << message.error().toString().toStdString();
    const IPPValuePtr value = message.value()->groups().at(0)->attributes().at(0).value();
    const auto *map = dynamic_cast<const IPPMap *>(value.get());
    ASSERT_TRUE(map);
    ASSERT_EQ(map->members().size(), 2u);
    EXPECT_EQ(map->member("a")->intValue(), 1);
    EXPECT_EQ(map->member("b")->intValue(), 2);
}
