/*
 * Checks that a full argument list is parsed into its fields and that a short list or an unusable
 * process id gives an error.
 */
#include "installer-tool/PakrunArguments.h"

#include <gtest/gtest.h>

using pravon::PakrunArguments;

TEST(PakrunArguments, AcceptsPathPidServiceAndOrigin) {
    const auto a = PakrunArguments::parse({"pakrun", "4242", "com.qz.pravon-1234", "Signer"});
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(a.value().parentProcessId, 4242);
    EXPECT_EQ(a.value().serviceName, "com.qz.pravon-1234");
    EXPECT_EQ(a.value().signingOrigin, "Signer");
}

TEST(PakrunArguments, RefusesIncorrectParameters) {
    // The first two rows lack elements; the others have all four, so only the process id can be
    // refused.
    const QList<QStringList> cases = {
        {"pakrun"},
        {"pakrun", "12", "service"},
        {"pakrun", "0", "service", "origin"},
        {"pakrun", "abc", "service", "origin"},
        {"pakrun", "-5", "service", "origin"},
    };
    for (const auto &c : cases) {
        const auto a = PakrunArguments::parse(c);
        // Stops at the first list accepted, because error() is read next.
        ASSERT_FALSE(a.ok()) << c.join(' ').toStdString();
        EXPECT_EQ(a.error().localizedDescription(), "Incorrect parameters");
    }
}
