// Bad input ends decoding with an error value, never a crash or a read past the input: versions,
// truncation, counts that run past the data or past their value, nesting depth, tags where they
// cannot stand.
#include "ipp/IPPLimits.h"
#include "ipp/IPPMessage.h"
#include "tests/ipp/IPPTestSupport.h"

#include <QBuffer>
#include <gtest/gtest.h>

using namespace pravon;
using pravon::test::unhex;

namespace {

QByteArray nested(int depth) {
    // "a" holds a collection whose member "c" holds a collection ... `depth` levels deep.
    QByteArray open, close;
    open += unhex("34 0001 61 0000");
    for (int i = 1; i < depth; ++i)
        open += unhex("4a 0000 0001 63 34 0000 0000");
    for (int i = 0; i < depth; ++i)
        close += unhex("37 0000 0000");
    return unhex("0101 0000 00000001 04") + open + close + unhex("03");
}

struct BadCase {
    const char *name;
    QByteArray bytes;
    const char *reason; // a part of the error's description
};

TEST(IPPDecodeError, BadInputGivesAnErrorValue) {
    const std::vector<BadCase> cases = {
        {"empty input", QByteArray(), "empty"},
        {"IPP/1.0", unhex("0100 0000 00000001 03"), "version"},
        {"major byte 0x80", unhex("8001 0000 00000001 03"), "version"},
        {"minor byte 0x80", unhex("0180 0000 00000001 03"), "version"},
        {"truncated header", unhex("0101 00"), "Unexpected bytes read"},
        {"no end tag", unhex("0101 0000 00000001 04"), "Unexpected bytes read"},
        {"name count past the data", unhex("0101 0000 00000001 04 21 0010 61"), "Unexpected bytes read"},
        {"value count past the data", unhex("0101 0000 00000001 04 44 0001 61 0005 6162 03"),
         "Unexpected bytes read"},
        {"negative count", unhex("0101 0000 00000001 04 44 0001 61 8000"), "Unexpected length decoded"},
        {"number of two bytes", unhex("0101 0000 00000001 04 21 0001 61 0002 0001 03"), "number"},
        {"boolean of two bytes", unhex("0101 0000 00000001 04 22 0001 61 0002 0001 03"), "bool"},
        {"range of seven bytes", unhex("0101 0000 00000001 04 33 0001 61 0007 00000001 000000 03"), "range"},
        {"resolution of eight bytes", unhex("0101 0000 00000001 04 32 0001 61 0008 00000001 00000001 03"),
         "resolution"},
        {"dateTime with a direction that is neither + nor -",
         unhex("0101 0000 00000001 04 31 0001 61 000b 07d9 0a 06 0c 00 00 00 58 02 00 03"), "direction"},
        {"dateTime with a NUL direction",
         unhex("0101 0000 00000001 04 31 0001 61 000b 07d9 0a 06 0c 00 00 00 00 00 00 03"), "direction"},
        {"dateTime of ten bytes",
         unhex("0101 0000 00000001 04 31 0001 61 000a 07d9 0a 06 0c 00 00 00 2b 00 03"), "dateTime"},
        {"language longer than its value",
         unhex("0101 0000 00000001 04 35 0001 61 0008 0009 656e 0002 4869 03"), "textWithLanguage"},
        {"text longer than its value", unhex("0101 0000 00000001 04 36 0001 61 0008 0002 656e 0007 4869 03"),
         "nameWithLanguage"},
        {"parts shorter than their value",
         unhex("0101 0000 00000001 04 35 0001 61 000a 0002 656e 0002 4869 0000 03"), "textWithLanguage"},
        {"member name count not zero", unhex("0101 0000 00000001 04 34 0001 61 0000 4a 0001 78 0001 78 03"),
         "Invalid parameter"},
        {"collection without its end", unhex("0101 0000 00000001 04 34 0001 61 0000 4a 0000 0001 78"),
         "Unexpected bytes read"},
        {"collections nested too deep", nested(IPPLimits::kMaxCollectionDepth + 1), "nested deeper"},
        {"additional values before a named attribute",
         unhex("0101 0000 00000001 04 21 0000 0004 00000001 21 0001 61 0004 00000002 03"),
         "without an attribute"},
        // The extension tag's value begins with a 32-bit extended tag, which is not negative.
        {"extension value shorter than its extended tag",
         unhex("0101 0000 00000001 04 7f 0001 61 0003 000061 03"), "shorter than its extended tag"},
        {"extension value of an empty field", unhex("0101 0000 00000001 04 7f 0001 61 0000 03"),
         "shorter than its extended tag"},
        {"extended tag beyond 0x7FFFFFFF", unhex("0101 0000 00000001 04 7f 0001 61 0005 80000001 78 03"),
         "beyond 0x7FFFFFFF"},
        {"extension value short inside a collection",
         unhex("0101 0000 00000001 04 34 0001 61 0000 4a 0000 0001 78 7f 0000 0002 0001 37 0000 0000 03"),
         "shorter than its extended tag"},
        {"member name outside a collection", unhex("0101 0000 00000001 04 4a 0001 61 0001 78 03"),
         "where a value belongs"},
        {"delimiter tag inside a collection",
         unhex("0101 0000 00000001 04 34 0001 61 0000 4a 0000 0001 78 0f 0000 0001 79 37 0000 0000 03"),
         "where a value belongs"},
        {"value of an unassigned tag running past the data",
         unhex("0101 0000 00000001 04 64 0001 61 0009 0102 03"), "Unexpected bytes read"},
        {"tag 0x00", unhex("0101 0000 00000001 04 00 21 0001 61 0004 00000001 03"), "Invalid group tag"},
        {"additional value right after a group tag",
         unhex("0101 0000 00000001 04 21 0001 61 0004 00000001 02 21 0000 0004 00000002 03"),
         "without an attribute"},
        {"additional value right after the first group tag",
         unhex("0101 0000 00000001 04 21 0000 0004 00000001 03"), "without an attribute"},
        {"integer and boolean in one set",
         unhex("0101 0000 00000001 04 21 0001 61 0004 00000001 22 0000 0001 01 03"),
         "Additional value of tag 0x22 in a set of tag 0x21"},
        {"keyword and integer in one set",
         unhex("0101 0000 00000001 04 44 0001 61 0001 78 21 0000 0004 00000001 03"), "Additional value"},
        {"integer and the reserved string tag 0x43 in one set",
         unhex("0101 0000 00000001 04 21 0001 61 0004 00000001 43 0000 0001 79 03"), "tag 0x43"},
        {"reserved string tag 0x43 and integer in one set",
         unhex("0101 0000 00000001 04 43 0001 61 0001 78 21 0000 0004 00000001 03"), "tag 0x43"},
        {"keyword and the reserved tag 0x40 in one set",
         unhex("0101 0000 00000001 04 44 0001 61 0001 78 40 0000 0001 79 03"), "tag 0x40"},
        {"empty textWithLanguage", unhex("0101 0000 00000001 04 35 0001 61 0000 03"), "textWithLanguage"},
        {"empty nameWithLanguage", unhex("0101 0000 00000001 04 36 0001 61 0000 03"), "nameWithLanguage"},
        {"end of collection with a name",
         unhex("0101 0000 00000001 04 34 0001 61 0000 4a 0000 0001 78 21 0000 0004 00000001 37 0001 78 0000 "
               "03"),
         "endCollection"},
        {"end of collection with a value",
         unhex("0101 0000 00000001 04 34 0001 61 0000 4a 0000 0001 78 21 0000 0004 00000001 37 0000 0001 78 "
               "03"),
         "endCollection"},
        {"begin of collection with a value",
         unhex("0101 0000 00000001 04 34 0001 61 0001 78 37 0000 0000 03"), "begCollection"},
        {"collection value before any member name",
         unhex("0101 0000 00000001 04 34 0001 61 0000 21 0000 0004 00000001 37 0000 0000 03"),
         "without a member"},
        {"member values of integer and boolean",
         unhex("0101 0000 00000001 04 34 0001 61 0000 4a 0000 0001 78 21 0000 0004 00000001 22 0000 0001 01 "
               "37 0000 0000 03"),
         "Additional value"},
    };
    for (const BadCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto m = IPPMessage::fromData(c.bytes);
        ASSERT_FALSE(m.ok());
        EXPECT_EQ(m.error().domain, QStringLiteral("IPPErrorDomain"));
        EXPECT_EQ(m.error().code, 0x0500);
        EXPECT_TRUE(m.error().localizedDescription().contains(QLatin1String(c.reason), Qt::CaseInsensitive))
            << m.error().localizedDescription().toStdString();
    }
}

TEST(IPPDecodeError, NestingUpToTheLimitIsRead) {
    auto m = IPPMessage::fromData(nested(IPPLimits::kMaxCollectionDepth));
    ASSERT_TRUE(m.ok()) << m.error().toString().toStdString();
    IPPValuePtr v = m.value()->attributeForKey(u"a")->value();
    int depth = 1;
    while (const auto *map = dynamic_cast<const IPPMap *>(v.get()))
        if (IPPValuePtr next = map->member("c")) {
            v = next;
            ++depth;
        } else {
            break;
        }
    EXPECT_EQ(depth, IPPLimits::kMaxCollectionDepth);
}

TEST(IPPDecodeError, EveryTruncationOfAFixtureFailsCleanly) {
    const QByteArray full = test::readFixture(QStringLiteral("ippeve-get-printer-attributes.bin"));
    ASSERT_FALSE(full.isEmpty());
    for (qsizetype n = 0; n < full.size(); n += (n < 64 ? 1 : 37)) {
        // A heap copy of exactly n bytes, so that a read past it would be caught by the sanitizer.
        std::unique_ptr<char[]> exact(new char[static_cast<size_t>(std::max<qsizetype>(n, 1))]);
        memcpy(exact.get(), full.constData(), static_cast<size_t>(n));
        EXPECT_FALSE(IPPMessage::fromData(QByteArrayView(exact.get(), n)).ok()) << n;
    }
}

TEST(IPPDecodeError, AStreamDecodesUpToTheEndTagAndLeavesTheRest) {
    QByteArray bytes = test::readFixture(QStringLiteral("cupsd-get-default.bin"));
    const QByteArray message = bytes;
    bytes += "*PPD-Adobe: \"4.3\"\n";
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    auto m = IPPMessage::fromStream(&buffer);
    ASSERT_TRUE(m.ok()) << m.error().toString().toStdString();
    EXPECT_EQ(buffer.pos(), message.size());
    EXPECT_EQ(buffer.readAll(), QByteArray("*PPD-Adobe: \"4.3\"\n"));

    QBuffer shortStream;
    shortStream.setData(message.left(message.size() - 1));
    shortStream.open(QIODevice::ReadOnly);
    EXPECT_FALSE(IPPMessage::fromStream(&shortStream).ok());
}

} // namespace
