// Values repeated within one decoded message are shared (one object for every attribute that
// holds the same value); sharing must change nothing a reader sees: equality, object values,
// the bytes written back, values of the same bytes under other tags, a replaced value, and
// text read before and after the message names its charset.
#include "ipp/IPPMessage.h"
#include "tests/ipp/IPPTestSupport.h"

#include <QBuffer>
#include <functional>
#include <gtest/gtest.h>
#include <typeinfo>

using namespace pravon;
using pravon::test::hex;
using pravon::test::unhex;

namespace {

QDateTime sharingTestDate() {
    return QDateTime(QDate(2026, 12, 14), QTime(17, 12, 51), Qt::UTC);
}

IPPValuePtr mediaSize(int x, int y) {
    return IPPValue::dictionary({{"x-dimension", IPPValue::integer(x)}, {"y-dimension", IPPValue::integer(y)}});
}

// Attributes that every queue of the test message holds alike, each made afresh per queue, and
// values whose field bytes are alike under other tags or other members.
const std::vector<std::pair<std::string, std::function<IPPValuePtr()>>> &sharedAttributes() {
    static const std::vector<std::pair<std::string, std::function<IPPValuePtr()>>> attributes = {
        {"keyword", [] { return IPPValue::keyword(QStringLiteral("abc")); }},
        {"name", [] { return IPPValue::nameWithoutLanguage(QStringLiteral("abc")); }},
        {"text", [] { return IPPValue::textWithoutLanguage(QStringLiteral("abc")); }},
        {"empty-text", [] { return IPPValue::textWithoutLanguage(QString()); }},
        {"mime", [] { return IPPValue::MIMEMediaType(QStringLiteral("image/urf")); }},
        {"octets", [] { return IPPValue::octetStringBytes(std::string("a\0b", 3)); }},
        {"uri", [] { return IPPValue::URI(QUrl(QStringLiteral("ipp://127.0.0.1:8631/printers/a-rather-long-name"))); }},
        {"integer", [] { return IPPValue::integer(3); }},
        {"enum", [] { return IPPValue::enumeration(3); }},
        {"boolean", [] { return IPPValue::boolean(true); }},
        {"date", [] { return IPPValue::dateTime(sharingTestDate()); }},
        {"resolution", [] { return IPPValue::resolution(QSize(600, 600), true); }},
        {"range", [] { return IPPValue::rangeOfInteger(1, 9999); }},
        {"text-en", [] { return IPPValue::text(QStringLiteral("abc"), QStringLiteral("en")); }},
        {"name-en", [] { return IPPValue::name(QStringLiteral("abc"), QStringLiteral("en")); }},
        {"no-value", [] { return IPPValue::noValue(); }},
        {"list-ab", [] { return IPPValue::arrayOfKeywords({QStringLiteral("a"), QStringLiteral("b")}); }},
        {"list-ba", [] { return IPPValue::arrayOfKeywords({QStringLiteral("b"), QStringLiteral("a")}); }},
        {"list-abc", [] { return IPPValue::arrayOfKeywords({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}); }},
        {"list-a-name-b", [] {
             return IPPValue::array({IPPValue::keyword(QStringLiteral("a")), IPPValue::nameWithoutLanguage(QStringLiteral("b"))});
         }},
        {"list-int-range", [] { return IPPValue::array({IPPValue::integer(1), IPPValue::rangeOfInteger(1, 9999)}); }},
        {"size", [] { return mediaSize(21000, 29700); }},
        {"size-swapped", [] {
             return IPPValue::dictionary({{"y-dimension", IPPValue::integer(21000)}, {"x-dimension", IPPValue::integer(29700)}});
         }},
        {"size-other-names", [] {
             return IPPValue::dictionary({{"x", IPPValue::integer(21000)}, {"y", IPPValue::integer(29700)}});
         }},
        {"media-col", [] {
             return IPPValue::dictionary({{"media-size", mediaSize(21000, 29700)},
                                          {"media-source", IPPValue::keyword(QStringLiteral("main"))},
                                          {"media-type", IPPValue::arrayOfKeywords({QStringLiteral("a"), QStringLiteral("b")})}});
         }},
        {"sizes", [] { return IPPValue::array({mediaSize(21000, 29700), mediaSize(21590, 27940), mediaSize(21000, 29700)}); }},
    };
    return attributes;
}

// An answer listing `queues` queues: each holds the shared attributes, then a name of its own.
IPPMessage sharingTestMessage(int queues) {
    auto operation = IPPAttributeGroup::operationGroup();
    operation->addAttribute(IPPAttribute(IPPValue::charset(QStringLiteral("utf-8")), std::string("attributes-charset")));
    operation->addAttribute(IPPAttribute(IPPValue::naturalLanguage(QStringLiteral("en")), std::string("attributes-natural-language")));
    IPPMessage m(0, 7, {operation});
    for (int i = 0; i < queues; ++i) {
        auto g = IPPAttributeGroup::printerGroup();
        for (const auto &[name, make] : sharedAttributes())
            g->addAttribute(IPPAttribute(make(), name));
        g->addAttribute(IPPAttribute(IPPValue::nameWithoutLanguage(QStringLiteral("Queue_%1").arg(i)), std::string("printer-name")));
        m.addGroup(g);
    }
    return m;
}

IPPMessagePtr decodedOrFail(const QByteArray &bytes) {
    auto m = IPPMessage::fromData(bytes);
    EXPECT_TRUE(m.ok()) << m.error().toString().toStdString();
    return m.ok() ? m.value() : nullptr;
}

} // namespace

TEST(IPPValueSharing, RepeatedValuesAreSharedAndReadAsTheyWereWritten) {
    const IPPMessage built = sharingTestMessage(3);
    const QByteArray bytes = built.dataRepresentation();
    QBuffer stream;
    stream.setData(bytes);
    ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
    auto streamed = IPPMessage::fromStream(&stream);
    ASSERT_TRUE(streamed.ok()) << streamed.error().toString().toStdString();
    // In memory and from a stream (read piece by piece).
    for (const IPPMessagePtr &m : {decodedOrFail(bytes), streamed.value()}) {
        ASSERT_TRUE(m);
        EXPECT_EQ(hex(m->dataRepresentation()), hex(bytes));
        EXPECT_TRUE(*m == built);
        const auto queues = m->printerGroups();
        const auto builtQueues = built.printerGroups();
        ASSERT_EQ(queues.size(), 3u);
        const std::size_t shared = sharedAttributes().size();
        for (std::size_t k = 0; k < shared; ++k) {
            const IPPAttribute &first = queues[0]->attributes()[k];
            SCOPED_TRACE(first.nameBytes());
            const IPPAttribute &expected = builtQueues[0]->attributes()[k];
            // Each reads as built: its class, tag, object value and description.
            EXPECT_EQ(typeid(*first.value()), typeid(*expected.value()));
            EXPECT_EQ(first.value()->tag(), expected.value()->tag());
            EXPECT_EQ(first.objectValue(), expected.objectValue());
            EXPECT_EQ(first.value()->description(), expected.value()->description());
            // The other queues hold the same object.
            for (std::size_t q = 1; q < queues.size(); ++q)
                EXPECT_EQ(queues[q]->attributes()[k].value().get(), first.value().get());
            // Values alike only in their bytes or members stay apart.
            for (std::size_t other = 0; other < shared; ++other) {
                const IPPValuePtr &v = queues[0]->attributes()[other].value();
                if (other != k && !(*v == *first.value())) {
                    EXPECT_NE(v.get(), first.value().get()) << queues[0]->attributes()[other].nameBytes();
                }
            }
        }
        // Each queue's own value is its own.
        for (std::size_t q = 0; q < queues.size(); ++q)
            EXPECT_EQ(queues[q]->attributes()[shared].value()->stringValue(), QStringLiteral("Queue_%1").arg(q));
    }
}

TEST(IPPValueSharing, AValueReplacedInOneQueueLeavesTheOthersAlone) {
    const QByteArray bytes = sharingTestMessage(2).dataRepresentation();
    const IPPMessagePtr m = decodedOrFail(bytes);
    ASSERT_TRUE(m);
    const IPPAttributeGroupPtr changed = m->printerGroups()[0];
    const IPPAttributeGroupPtr other = m->printerGroups()[1];
    const IPPAttributeGroupPtr before = other->copy();
    for (std::size_t k = 0; k < sharedAttributes().size(); ++k)
        changed->setAttributeValue(k, IPPValue::keyword(QStringLiteral("replaced")));
    EXPECT_TRUE(*other == *before);
    // Written again, the second queue's bytes are as they were read.
    const IPPMessagePtr again = decodedOrFail(m->dataRepresentation());
    ASSERT_TRUE(again);
    EXPECT_TRUE(*again->printerGroups()[1] == *before);
    EXPECT_EQ(again->printerGroups()[0]->attributeForName(u"size")->objectValue(), QVariant(QStringLiteral("replaced")));
    EXPECT_EQ(again->printerGroups()[1]->attributeForName(u"size")->value()->description(),
              before->attributeForName(u"size")->value()->description());
}

// The operation group is read before its charset applies (as UTF-8, where the byte E9 alone is
// invalid and reads as empty text); the same bytes in the next group read as ISO Latin-1.
TEST(IPPValueSharing, TheSameTextBytesReadInEachCharsetInForce) {
    const QByteArray bytes = unhex("0200 0000 00000001 01"
                                   "47 0012 617474726962757465732d63686172736574 000a 69736f2d383835392d31"
                                   "41 0001 74 0001 e9"
                                   "44 0001 6b 0001 e9"
                                   "04"
                                   "41 0001 74 0001 e9"
                                   "42 0001 6e 0001 e9"
                                   "44 0001 6b 0001 e9"
                                   "03");
    const IPPMessagePtr m = decodedOrFail(bytes);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->operationGroup()->attributeForName(u"t")->value()->stringValue(), QString());
    const IPPAttributeGroupPtr printer = m->printerGroups().front();
    EXPECT_EQ(printer->attributeForName(u"t")->value()->stringValue(), QStringLiteral("\u00e9"));
    EXPECT_EQ(printer->attributeForName(u"n")->value()->stringValue(), QStringLiteral("\u00e9"));
    // A keyword is kept as read, whatever the charset.
    EXPECT_EQ(static_cast<const IPPStringValue &>(*printer->attributeForName(u"k")->value()).bytes(), "\xe9");
    EXPECT_EQ(static_cast<const IPPStringValue &>(*m->operationGroup()->attributeForName(u"k")->value()).bytes(), "\xe9");
}
