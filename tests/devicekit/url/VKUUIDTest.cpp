/*
 * Checks that a VKUUID made from 16 bytes keeps them, prints them as upper-case hex in 8-4-4-4-12
 * groups and compares by value, and that generated ones differ.
 */
#include "devicekit/url/VKUUID.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace pravon;

TEST(VKUUIDTest, FormsAndEquality) {
    const QByteArray bytes = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    const auto a = VKUUID::UUIDWithData(bytes);
    const auto b = VKUUID::UUIDWithBytes(reinterpret_cast<const unsigned char *>(bytes.constData()));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->stringRepresentation(), "00112233-4455-6677-8899-AABBCCDDEEFF");
    EXPECT_EQ(a->description(), a->stringRepresentation());
    EXPECT_EQ(*a, *b);
    // Equal values must hash alike, or hashed containers would miss them.
    EXPECT_EQ(qHash(*a), qHash(*b));
    EXPECT_EQ(a->data(), bytes);
    // One byte too few and one too many: only exactly 16 are accepted.
    EXPECT_FALSE(VKUUID::UUIDWithData(bytes.left(15)));
    EXPECT_FALSE(VKUUID::UUIDWithData(bytes + "x"));
    EXPECT_FALSE(VKUUID::UUIDWithBytes(nullptr));

    const auto u1 = VKUUID::uniqueUUID(), u2 = VKUUID::uniqueUUID();
    ASSERT_TRUE(u1 && u2);
    EXPECT_FALSE(*u1 == *u2);
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                    .match(u1->stringRepresentation())
                    .hasMatch());
}
