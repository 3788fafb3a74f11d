// Encoded values and messages, both ways: every value tag, out-of-band values, additional values,
// collections, text with a language, charset switching and the ranking of operation attributes.
#include "ipp/IPPArchiver.h"
#include "ipp/IPPMessage.h"
#include "tests/ipp/IPPTestSupport.h"

#include <gtest/gtest.h>
#include <map>

using namespace pravon;
using pravon::test::hex;
using pravon::test::unhex;

namespace {

constexpr const char *kHeader = "0101 0000 00000001 04";

QByteArray framed(const char *attributeHex) {
    return unhex(kHeader) + unhex(attributeHex) + unhex("03");
}

IPPMessage messageWith(IPPValuePtr value) {
    auto group = IPPAttributeGroup::printerGroup();
    group->addAttribute(IPPAttribute(std::move(value), QStringLiteral("a")));
    return IPPMessage(0, 1, {group});
}

QDateTime utc(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

struct ValueCase {
    const char *name;
    std::function<IPPValuePtr()> make;
    const char *attributeHex; // tag, name "a", value field (and additional values)
};

const std::vector<ValueCase> &valueCases() {
    static const std::vector<ValueCase> cases = {
        {"integer -1", [] { return IPPValue::integer(-1); }, "21 0001 61 0004 ffffffff"},
        {"integer 7", [] { return IPPValue::integer(7); }, "21 0001 61 0004 00000007"},
        {"boolean true", [] { return IPPValue::boolean(true); }, "22 0001 61 0001 01"},
        {"boolean false", [] { return IPPValue::boolean(false); }, "22 0001 61 0001 00"},
        {"enum 3", [] { return IPPValue::enumeration(3); }, "23 0001 61 0004 00000003"},
        {"octetString", [] { return IPPValue::octetString(QStringLiteral("ab")); }, "30 0001 61 0002 6162"},
        {"dateTime 2009", [] { return IPPValue::dateTime(utc(2009, 10, 6, 12, 0, 0)); },
         "31 0001 61 000b 07d9 0a 06 0c 00 00 00 2b 00 00"},
        {"dateTime after 2038", [] { return IPPValue::dateTime(utc(2040, 1, 1, 0, 0, 1)); },
         "31 0001 61 000b 07f8 01 01 00 00 01 00 2b 00 00"},
        {"dateTime 2106", [] { return IPPValue::dateTime(utc(2106, 2, 7, 6, 28, 16)); },
         "31 0001 61 000b 083a 02 07 06 1c 10 00 2b 00 00"},
        {"resolution dpi", [] { return IPPValue::resolution(QSize(600, 300), true); },
         "32 0001 61 0009 00000258 0000012c 03"},
        {"resolution dpc", [] { return IPPValue::resolution(QSize(118, 118), false); },
         "32 0001 61 0009 00000076 00000076 04"},
        {"range 1-99", [] { return IPPValue::rangeOfInteger(1, 99); }, "33 0001 61 0008 00000001 00000063"},
        {"textWithLanguage", [] { return IPPValue::text(QStringLiteral("Hi"), QStringLiteral("en")); },
         "35 0001 61 0008 0002 656e 0002 4869"},
        {"nameWithLanguage", [] { return IPPValue::name(QStringLiteral("Hé"), QStringLiteral("fr")); },
         "36 0001 61 0009 0002 6672 0003 48c3a9"},
        {"textWithoutLanguage", [] { return IPPValue::textWithoutLanguage(QStringLiteral("Hé")); },
         "41 0001 61 0003 48c3a9"},
        {"nameWithoutLanguage", [] { return IPPValue::nameWithoutLanguage(QStringLiteral("N")); }, "42 0001 61 0001 4e"},
        {"keyword", [] { return IPPValue::keyword(QStringLiteral("one-sided")); },
         "44 0001 61 0009 6f6e652d7369646564"},
        {"uri", [] { return IPPValue::URI(QUrl(QStringLiteral("ipp://h/"))); }, "45 0001 61 0008 6970703a2f2f682f"},
        {"uriScheme", [] { return IPPValue::URIScheme(QStringLiteral("ipp")); }, "46 0001 61 0003 697070"},
        {"charset", [] { return IPPValue::charset(QStringLiteral("utf-8")); }, "47 0001 61 0005 7574662d38"},
        {"naturalLanguage", [] { return IPPValue::naturalLanguage(QStringLiteral("en")); }, "48 0001 61 0002 656e"},
        {"mimeMediaType", [] { return IPPValue::MIMEMediaType(QStringLiteral("application/pdf")); },
         "49 0001 61 000f 6170706c69636174696f6e2f706466"},
        {"unsupported", [] { return IPPValue::unsupportedValue(); }, "10 0001 61 0000"},
        {"unknown", [] { return IPPValue::unknownValue(); }, "12 0001 61 0000"},
        {"no-value", [] { return IPPValue::noValue(); }, "13 0001 61 0000"},
        {"not-settable", [] { return IPPValue::notSettableValue(); }, "15 0001 61 0000"},
        {"delete-attribute", [] { return IPPValue::deleteAttributeValue(); }, "16 0001 61 0000"},
        {"admin-define", [] { return IPPValue::adminDefineValue(); }, "17 0001 61 0000"},
        {"additional values", [] { return IPPValue::arrayOfKeywords({QStringLiteral("a"), QStringLiteral("b")}); },
         "44 0001 61 0001 61 44 0000 0001 62"},
        {"additional values of mixed syntax",
         [] { return IPPValue::array({IPPValue::integer(1), IPPValue::rangeOfInteger(2, 2)}); },
         "21 0001 61 0004 00000001 33 0000 0008 00000002 00000003"},
        {"nested collection",
         [] {
             return IPPValue::dictionary({{"x", IPPValue::integer(1)},
                                          {"y", IPPValue::dictionary({{"z", IPPValue::keyword(QStringLiteral("k"))}})}});
         },
         "34 0001 61 0000"
         " 4a 0000 0001 78 21 0000 0004 00000001"
         " 4a 0000 0001 79 34 0000 0000 4a 0000 0001 7a 44 0000 0001 6b 37 0000 0000"
         " 37 0000 0000"},
        {"collection member with three values",
         [] {
             return IPPValue::dictionary(
                 {{"m", IPPValue::array({IPPValue::integer(1), IPPValue::integer(2), IPPValue::integer(3)})}});
         },
         "34 0001 61 0000 4a 0000 0001 6d 21 0000 0004 00000001 21 0000 0004 00000002 21 0000 0004 00000003"
         " 37 0000 0000"},
        {"two collections",
         [] {
             return IPPValue::array({IPPValue::dictionary({{"x", IPPValue::integer(1)}}),
                                     IPPValue::dictionary({{"x", IPPValue::integer(2)}})});
         },
         "34 0001 61 0000 4a 0000 0001 78 21 0000 0004 00000001 37 0000 0000"
         " 34 0000 0000 4a 0000 0001 78 21 0000 0004 00000002 37 0000 0000"},
    };
    return cases;
}

TEST(IPPCodecTable, EveryValueEncodesDecodesAndRoundTripsByteExactly) {
    for (const ValueCase &c : valueCases()) {
        SCOPED_TRACE(c.name);
        const IPPMessage built = messageWith(c.make());
        const QByteArray expected = framed(c.attributeHex);
        EXPECT_EQ(hex(built.dataRepresentation()), hex(expected));

        auto decoded = IPPMessage::fromData(expected);
        ASSERT_TRUE(decoded.ok()) << decoded.error().toString().toStdString();
        EXPECT_TRUE(*decoded.value() == built) << decoded.value()->description().toStdString();
        EXPECT_EQ(hex(decoded.value()->dataRepresentation()), hex(expected));
    }
}

// The writer sizes its output from the previous message of the thread: messages much larger
// and much smaller than the one before, and one appended after other bytes, come out whole.
TEST(IPPCodecTable, MessagesOfChangingSizesAreWrittenWhole) {
    const auto messageOf = [](int count) {
        auto group = IPPAttributeGroup::printerGroup();
        for (int i = 0; i < count; ++i)
            group->addAttribute(IPPAttribute(IPPValue::integer(i), "n" + std::to_string(i)));
        return IPPMessage(0, 1, {group});
    };
    // Header and group tag, then per attribute: tag, counted name, counted 4-byte value; the end tag.
    const auto sizeOf = [](int count) {
        qsizetype size = 8 + 1 + 1;
        for (int i = 0; i < count; ++i)
            size += 1 + 2 + 1 + qsizetype(std::to_string(i).size()) + 2 + 4;
        return size;
    };
    std::map<int, QByteArray> written;
    for (const int count : {10, 50000, 3, 50000, 10, 0}) {
        SCOPED_TRACE(count);
        const IPPMessage m = messageOf(count);
        const QByteArray bytes = m.dataRepresentation();
        ASSERT_EQ(bytes.size(), sizeOf(count));
        EXPECT_TRUE(bytes.startsWith(unhex(kHeader)));
        // The last value (count - 1) and the end tag; an empty group is its tag alone.
        const QByteArray last = count ? QByteArray::fromHex(QByteArray::number(count - 1, 16).rightJustified(8, '0')) : "";
        EXPECT_TRUE(bytes.endsWith(count ? unhex("0004") + last + unhex("03") : unhex("04 03")));
        // The same message gives the same bytes whatever was written before it.
        const auto [earlier, isFirst] = written.try_emplace(count, bytes);
        if (!isFirst) {
            EXPECT_EQ(hex(bytes), hex(earlier->second));
        }
        auto back = IPPMessage::fromData(bytes);
        ASSERT_TRUE(back.ok()) << back.error().toString().toStdString();
        EXPECT_TRUE(*back.value() == m);

        QByteArray appended("prefix");
        m.appendDataRepresentation(appended);
        EXPECT_EQ(appended, QByteArray("prefix") + bytes);
    }
}

// Names and strings of every length up to well past the writer's short-copy sizes, built and
// decoded (a decoded string keeps no spare capacity), as attribute names, values, further
// values with an empty name and collection member names, against the layout built by hand.
TEST(IPPCodecTable, NamesAndStringsOfEveryLengthAreWrittenWhole) {
    const auto counted = [](const std::string &s) {
        return QByteArray(1, char(s.size() >> 8)) + QByteArray(1, char(s.size() & 0xff)) + QByteArray::fromStdString(s);
    };
    for (std::size_t n = 0; n <= 70; ++n) {
        SCOPED_TRACE(n);
        const std::string name = std::string(n, 'n') + "x"; // a name is never empty
        const std::string word(n, 'k');
        auto group = IPPAttributeGroup::printerGroup();
        group->addAttribute(IPPAttribute(IPPValue::keyword(QString::fromStdString(word)), name));
        group->addAttribute(IPPAttribute(
            IPPValue::array({IPPValue::keyword(QStringLiteral("x")), IPPValue::nameWithoutLanguage(QString::fromStdString(word))}),
            name));
        group->addAttribute(
            IPPAttribute(IPPValue::dictionary({{name, IPPValue::keyword(QString::fromStdString(word))}}), name));
        const IPPMessage built(0, 1, {group});

        QByteArray expected = unhex(kHeader);
        expected += '\x44' + counted(name) + counted(word);
        expected += '\x44' + counted(name) + counted("x") + '\x42' + counted("") + counted(word);
        expected += '\x34' + counted(name) + counted("") + '\x4a' + counted("") + counted(name) + '\x44' + counted("")
                    + counted(word) + unhex("37 0000 0000");
        expected += '\x03';
        EXPECT_EQ(hex(built.dataRepresentation()), hex(expected));
        auto decoded = IPPMessage::fromData(expected);
        ASSERT_TRUE(decoded.ok()) << decoded.error().toString().toStdString();
        EXPECT_EQ(hex(decoded.value()->dataRepresentation()), hex(expected));
    }
}

// A group or an attribute written on its own appends its entries to what the array holds.
TEST(IPPCodecTable, GroupsAndAttributesAppendToAnArray) {
    auto group = IPPAttributeGroup::jobGroup();
    group->addAttribute(IPPAttribute(IPPValue::arrayOfKeywords({QStringLiteral("a"), QStringLiteral("b")}), std::string("k")));
    group->addAttribute(IPPAttribute(IPPValue::integer(7), std::string("i")));
    group->addAttribute(IPPAttribute(nullptr, std::string("none")));
    QByteArray out("prefix");
    IPPArchiver archiver(out);
    group->encode(archiver);
    group->attributes()[1].encode(archiver);
    const QByteArray entries = unhex("44 0001 6b 0001 61 44 0000 0001 62 21 0001 69 0004 00000007"
                                     " 11 0004 6e6f6e65 0000");
    EXPECT_EQ(hex(out), hex(QByteArray("prefix") + unhex("02") + entries + unhex("21 0001 69 0004 00000007")));
}

TEST(IPPCodecTable, TypedAccessorsOfDecodedValues) {
    const auto value = [](const char *attributeHex) {
        auto m = IPPMessage::fromData(framed(attributeHex));
        EXPECT_TRUE(m.ok());
        return m.ok() ? m.value()->attributeForKey(u"a")->value() : IPPValuePtr();
    };
    EXPECT_TRUE(value("22 0001 61 0001 02")->boolValue());
    EXPECT_EQ(value("23 0001 61 0004 ffffffff")->intValue(), 0xFFFFFFFFLL); // enum: unsigned
    const IPPValuePtr dpc = value("32 0001 61 0009 00000076 00000076 04");
    EXPECT_EQ(dpc->stringValue(), QStringLiteral("118x118dpc"));
    EXPECT_NEAR(dpc->objectValue().toSizeF().width(), 299.72, 1e-9);
    EXPECT_EQ(value("33 0001 61 0008 00000001 00000063")->rangeValue(), (IPPRange{1, 99}));
    // 12:00 local time two hours behind UTC is 14:00 UTC.
    EXPECT_EQ(*value("31 0001 61 000b 07d9 0a 06 0c 00 00 00 2d 02 00")->dateTimeValue(), utc(2009, 10, 6, 14, 0, 0));
    EXPECT_EQ(*value("31 0001 61 000b 07d9 0a 06 0c 00 00 00 2b 02 00")->dateTimeValue(), utc(2009, 10, 6, 10, 0, 0));
    // Seconds past 2038 keep their 64-bit value.
    EXPECT_EQ(value("31 0001 61 000b 07f8 01 01 00 00 01 00 2b 00 00")->intValue(), 2208988801LL);
    EXPECT_EQ(value("41 0001 61 0000")->stringValue(), QString(""));
    EXPECT_FALSE(value("41 0001 61 0000")->stringValue().isNull());
    EXPECT_TRUE(value("44 0001 61 0000")->stringValue().isNull());
    EXPECT_EQ(value("41 0001 61 0002 ff fe")->stringValue(), QString("")); // not UTF-8
    EXPECT_EQ(value("44 0001 61 0003 313233")->intValue(), 123);
    // A value of a tag without a type keeps its bytes and answers no typed accessor.
    const IPPValuePtr opaque = value("14 0001 61 0003 010203");
    EXPECT_EQ(opaque->tag(), 0x14);
    EXPECT_FALSE(opaque->objectValue().isValid());
    EXPECT_TRUE(opaque->stringValue().isNull());
    EXPECT_EQ(opaque->intValue(), -1);
    EXPECT_EQ(opaque->description(), QStringLiteral("'<3 bytes>' of tag-0x14"));
    // Out-of-band values are the null object.
    EXPECT_EQ(value("13 0001 61 0000")->objectValue().typeId(), QMetaType::Nullptr);
    const QVariantMap map = value("34 0001 61 0000 4a 0000 0001 78 21 0000 0004 00000001 37 0000 0000")
                                ->objectValue()
                                .toMap();
    EXPECT_EQ(map.value(QStringLiteral("x")).toInt(), 1);
}

TEST(IPPCodecTable, FactoriesCheckTheirValues) {
    EXPECT_THROW(IPPValue::URI(QUrl(QStringLiteral("ipp://h/") + QString(1016, QLatin1Char('a')))),
                 std::invalid_argument);
    EXPECT_NO_THROW(IPPValue::URI(QUrl(QStringLiteral("ipp://h/") + QString(1015, QLatin1Char('a')))));
    EXPECT_THROW(IPPValue::keyword(QString(256, QLatin1Char('k'))), std::invalid_argument);
    EXPECT_THROW(IPPValue::array(std::vector<IPPValuePtr>{}), std::invalid_argument);
    EXPECT_EQ(IPPValue::array(QVariantList{1}, QStringLiteral("no-such-syntax")), nullptr);
    EXPECT_EQ(IPPValue::catalogSyntaxNames().size(), 25);
    // Outside ASCII an ASCII value is written as an empty field; a zero character ends a string.
    EXPECT_EQ(hex(messageWith(IPPValue::keyword(QStringLiteral("caf\u00e9"))).dataRepresentation()),
              hex(framed("44 0001 61 0000")));
    EXPECT_EQ(hex(messageWith(IPPValue::textWithoutLanguage(QStringLiteral("ab") + QChar(0) + QStringLiteral("c")))
                      .dataRepresentation()),
              hex(framed("41 0001 61 0002 6162")));
}

struct MessageCase {
    const char *name;
    const char *hex;
    std::function<void(const IPPMessage &)> check;
};

TEST(IPPCodecTable, MessagesDecode) {
    const std::vector<MessageCase> cases = {
        {"only the end tag", "0101 0000 00000007 03", [](const IPPMessage &m) {
             EXPECT_TRUE(m.groups().empty());
             EXPECT_EQ(m.requestId(), 7);
         }},
        {"IPP/2.0", "0200 0000 00000001 03", [](const IPPMessage &) {}},
        {"status code sign-extended", "0101 fffe 00000001 03", [](const IPPMessage &m) { EXPECT_EQ(m.tag(), -2); }},
        {"named attribute and two additional values",
         "0101 0000 00000001 04 21 0001 61 0004 00000001 21 0000 0004 00000002 21 0000 0004 00000003 03",
         [](const IPPMessage &m) {
             const auto *arr = m.attributeForKey(u"a")->value()->arrayValue();
             ASSERT_NE(arr, nullptr);
             ASSERT_EQ(arr->size(), 3u);
             EXPECT_EQ((*arr)[2]->intValue(), 3);
         }},
        {"additional values of the same tag family join", "0101 0000 00000001 04 44 0001 61 0001 78 42 0000 0001 79"
         " 21 0001 62 0004 00000001 33 0000 0008 00000002 00000003 03",
         [](const IPPMessage &m) {
             EXPECT_EQ(m.attributeValueForKey(u"a").toList().size(), 2);
             EXPECT_EQ(m.attributeValueForKey(u"b").toList().size(), 2);
         }},
        {"attribute before the first group is dropped", "0101 0000 00000001 21 0001 61 0004 00000001 04 03",
         [](const IPPMessage &m) {
             ASSERT_EQ(m.groups().size(), 1u);
             EXPECT_TRUE(m.groups()[0]->attributes().empty());
         }},
        {"document and resource groups", "0101 0000 00000001 09 08 03", [](const IPPMessage &m) {
             EXPECT_EQ(m.documentGroups().size(), 1u);
             EXPECT_EQ(m.resourceGroups().size(), 1u);
             EXPECT_EQ(m.groups()[0]->name(), QStringLiteral("document-attributes-tag"));
         }},
        {"system group and a group tag yet to be registered", "0101 0000 00000001 0a 21 0001 61 0004 00000001 0e 03",
         [](const IPPMessage &m) {
             ASSERT_EQ(m.groups().size(), 2u);
             EXPECT_EQ(m.groups()[0]->tag(), IPPTag::SystemGroup);
             EXPECT_EQ(m.groups()[0]->name(), QStringLiteral("system-attributes-tag"));
             EXPECT_EQ(m.attributeValueForKey(u"a").toInt(), 1);
             EXPECT_EQ(m.groups()[1]->tag(), 0x0e);
             EXPECT_EQ(m.groups()[1]->name(), QStringLiteral("unsupported-attributes-tag"));
         }},
        {"charset of the operation group decodes the later text",
         "0101 0000 00000001 01 47 0012 617474726962757465732d63686172736574 000a 69736f2d383835392d31"
         " 04 41 0001 61 0001 e9 03",
         [](const IPPMessage &m) { EXPECT_EQ(m.attributeValueForKey(u"a").toString(), QStringLiteral("\u00e9")); }},
        {"an unknown charset keeps UTF-8",
         "0101 0000 00000001 01 47 0012 617474726962757465732d63686172736574 0005 782d787878"
         " 04 41 0001 61 0002 c3a9 03",
         [](const IPPMessage &m) { EXPECT_EQ(m.attributeValueForKey(u"a").toString(), QStringLiteral("\u00e9")); }},
        {"text with a language decoded in the language's charset",
         "0101 0000 00000001 04 35 0001 61 0011 000d 656e2e69736f2d383835392d31 0000 03",
         [](const IPPMessage &m) {
             const auto *v = dynamic_cast<const IPPTextWithLanguage *>(m.attributeForKey(u"a")->value().get());
             ASSERT_NE(v, nullptr);
             EXPECT_EQ(v->language(), QStringLiteral("en.iso-8859-1"));
         }},
    };
    for (const MessageCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto m = IPPMessage::fromData(unhex(c.hex));
        ASSERT_TRUE(m.ok()) << m.error().toString().toStdString();
        c.check(*m.value());
    }
}

TEST(IPPCodecTable, CharsetOfTheOperationGroupIsUsedWhenWriting) {
    auto op = IPPAttributeGroup::operationGroup();
    op->addAttribute(IPPAttribute(IPPValue::charset(QStringLiteral("iso-8859-1")), QStringLiteral("attributes-charset")));
    auto printer = IPPAttributeGroup::printerGroup();
    printer->addAttribute(IPPAttribute(IPPValue::textWithoutLanguage(QStringLiteral("\u00e9")), QStringLiteral("a")));
    const IPPMessage m(0, 1, {op, printer});
    const QByteArray bytes = m.dataRepresentation();
    EXPECT_TRUE(bytes.endsWith(unhex("04 41 0001 61 0001 e9 03")));
    auto back = IPPMessage::fromData(bytes);
    ASSERT_TRUE(back.ok());
    EXPECT_TRUE(*back.value() == m);

    // An additional value that joins "attributes-charset": the reader switches charsets on its
    // first value when the next group begins, and so must the writer.
    const QByteArray joined = unhex("0101 0000 00000001 01 47 0012 617474726962757465732d63686172736574 000a"
                                    " 69736f2d383835392d31 36 0000 0009 0002 6672 0003 48c3a9 04 41 0001 62 0001 e9 03");
    auto decoded = IPPMessage::fromData(joined);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.value()->attributeValueForKey(u"b").toString(), QStringLiteral("\u00e9"));
    const QByteArray written = decoded.value()->dataRepresentation();
    auto again = IPPMessage::fromData(written);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value()->attributeValueForKey(u"b").toString(), QStringLiteral("\u00e9"));
    EXPECT_EQ(hex(again.value()->dataRepresentation()), hex(written));
}

TEST(IPPCodecTable, OperationAttributesAreRanked) {
    auto op = IPPAttributeGroup::operationGroup();
    op->addAttribute(IPPAttribute(IPPValue::URI(QUrl(QStringLiteral("ipp://h/"))), QStringLiteral("printer-uri")));
    op->addAttribute(IPPAttribute(IPPValue::keyword(QStringLiteral("all")), QStringLiteral("requested-attributes")));
    op->addAttribute(IPPAttribute(IPPValue::naturalLanguage(QStringLiteral("en")), QStringLiteral("attributes-natural-language")));
    op->addAttribute(IPPAttribute(IPPValue::charset(QStringLiteral("utf-8")), QStringLiteral("attributes-charset")));
    auto job = IPPAttributeGroup::jobGroup();
    const IPPMessage m(0x000B, 1, {op, job});
    QStringList names;
    for (const IPPAttribute &a : m.operationAttributes())
        names << a.name();
    EXPECT_EQ(names, (QStringList{"attributes-charset", "attributes-natural-language", "printer-uri", "requested-attributes"}));
    EXPECT_EQ(hex(m.dataRepresentation()),
              hex(unhex("0101 000b 00000001 01"
                        " 47 0012 617474726962757465732d63686172736574 0005 7574662d38"
                        " 48 001b 617474726962757465732d6e61747572616c2d6c616e6775616765 0002 656e"
                        " 45 000b 7072696e7465722d757269 0008 6970703a2f2f682f"
                        " 44 0014 7265717565737465642d61747472696275746573 0003 616c6c"
                        " 02 03")));
}

TEST(IPPCodecTable, LookupsMatchWithoutCaseAndWithWildcards) {
    auto printer = IPPAttributeGroup::printerGroup();
    for (int i = 0; i < 40; ++i) // enough for the indexed path
        printer->addAttribute(IPPAttribute(IPPValue::integer(i), QStringLiteral("x-%1").arg(i)));
    printer->addAttribute(IPPAttribute(IPPValue::nameWithoutLanguage(QStringLiteral("Office")), QStringLiteral("printer-name")));
    printer->addAttribute(IPPAttribute(IPPValue::textWithoutLanguage(QStringLiteral("Desk")), QStringLiteral("printer-info")));
    auto job = IPPAttributeGroup::jobGroup();
    job->addAttribute(IPPAttribute(IPPValue::integer(5), QStringLiteral("printer-name")));
    const IPPMessage m(0, 1, {printer, job});

    EXPECT_EQ(m.attributeValueForKey(u"PRINTER-NAME").toString(), QStringLiteral("Office"));
    EXPECT_EQ(m.attributesForKey(u"printer-name").size(), 2u);
    EXPECT_EQ(m.attributesForKey(u"printer-*").size(), 3u);
    EXPECT_EQ(m.attributesForKey(u"x-?").size(), 10u);
    EXPECT_EQ(m.attributesForKey(u"*").size(), 43u);
    EXPECT_EQ(m.attributesForKey(u"pr\u00efnter-name").size(), 2u); // diacritics ignored
    EXPECT_EQ(m.attributeForKey(u"missing"), nullptr);
    EXPECT_EQ(m.attributeValuesArrayForKey(u"printer-info"), QVariantList{QStringLiteral("Desk")});
    EXPECT_FALSE(m.attributeValuesArrayForKey(u"missing").has_value());
    EXPECT_EQ(m.printerGroups().front()->attributeValueForKey(u"x-39").toInt(), 39);
    // Changing the group drops its index.
    printer->insertAttribute(IPPAttribute(IPPValue::integer(-1), QStringLiteral("x-39")), 0);
    EXPECT_EQ(m.attributeValueForKey(u"x-39").toInt(), -1);
    EXPECT_EQ(m.groupsWithName(u"job-*").size(), 1u);
}

} // namespace
