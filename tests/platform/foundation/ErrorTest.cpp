// Errors as the logs show them: the domain, the code's number and, where the domain's names are
// known, its name; the underlying error in brackets.
#include "platform/foundation/ErrorCodeNames.h"
#include "platform/net/URLError.h"

#include <gtest/gtest.h>

namespace pravon {
namespace {

// A code without a known name is shown as the bare number, even in a domain that has names: 3
// gives "3 (Third)" and 5 gives "5".
TEST(ErrorText, CodesAreNamedWhereTheirDomainIsKnownAndKeepTheirNumber) {
    // The names are registered through static calls and are not taken back here, so they belong to
    // a domain used for testing only.
    ErrorCodeNames::add(QStringLiteral("test.errors"), {{3, "Third"}});
    ErrorCodeNames::add(QStringLiteral("test.errors"), {{-4, "Fourth"}}); // a second list adds to the first
    // The errno numbers are those of Linux, where 111 is ECONNREFUSED; other systems number it
    // differently.
    const struct {
        const char *name;
        Error error;
        const char *codeText;
    } cases[] = {
        {"POSIX, by the C library", POSIXError::make(111), "111 (ECONNREFUSED)"},
        {"POSIX, another", POSIXError::make(28), "28 (ENOSPC)"},
        {"POSIX, no such errno", POSIXError::make(99999), "99999"},
        {"POSIX, zero", POSIXError::make(0), "0"},
        {"URL loading", URLError::make(URLError::SecureConnectionFailed), "-1200 (SecureConnectionFailed)"},
        {"URL loading, an HTTP status", URLError::make(404), "404"},
        {"registered", Error(QStringLiteral("test.errors"), 3), "3 (Third)"},
        {"registered later", Error(QStringLiteral("test.errors"), -4), "-4 (Fourth)"},
        {"registered domain, other code", Error(QStringLiteral("test.errors"), 5), "5"},
        {"unknown domain", Error(QStringLiteral("test.unknown"), 3), "3"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorCodeText(c.error), QString::fromLatin1(c.codeText));
        // The full text must start with the domain, a space, the code text and a colon, as in
        // "test.errors 3 (Third): ".
        EXPECT_TRUE(
            c.error.toString().startsWith(c.error.domain + QLatin1Char(' ') + errorCodeText(c.error) + ": "))
            << c.error.toString().toStdString();
    }
}

TEST(ErrorText, TheUnderlyingErrorFollowsAndTextsAreTakenAsTheyAre) {
    const Error inner = POSIXError::make(111, QStringLiteral("Connection refused"));
    // The message contains %1 and %2 itself. Filling a pattern by repeated `arg` calls would
    // replace them with later arguments, so they must come out untouched.
    const Error outer =
        Error::make(URLError::domain(), URLError::CannotConnectToHost, QStringLiteral("at %1 of %2"), inner);
    // The inner error is written by the same rules as the outer one, with its own domain, number,
    // name and text.
    EXPECT_EQ(outer.toString(),
              QStringLiteral("NSURLErrorDomain -1004 (CannotConnectToHost): at %1 of %2 (underlying: "
                             "NSPOSIXErrorDomain 111 (ECONNREFUSED): Connection refused)"));
    // An error made without a text gets a general sentence that repeats its domain and code.
    EXPECT_EQ(Error(QStringLiteral("test.unknown"), 7).toString(),
              QStringLiteral("test.unknown 7: The operation couldn't be completed. (test.unknown error 7.)"));
}

} // namespace
} // namespace pravon
