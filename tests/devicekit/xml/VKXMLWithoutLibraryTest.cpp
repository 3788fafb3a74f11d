// The XML object model where libxml2 cannot be loaded: CTest runs this program with a library
// search path whose "libxml2.so.2" is no library. Every way of making a tree answers a clear
// failure (the XML error with the loader's error beneath it, or no element), and nothing crashes.
#include "devicekit/xml/VKXMLDocument.h"
#include "platform/foundation/SharedLibrary.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>

using namespace pravon;

namespace {

template <class T> std::optional<Error> failureOf(const Result<T> &result) {
    return result ? std::nullopt : std::optional<Error>(result.error());
}

} // namespace

TEST(VKXMLWithoutLibrary, ParsingGivesTheXMLErrorOverTheLoadersError) {
    struct Case {
        const char *name;
        std::function<std::optional<Error>()> parse;
    };
    const QByteArray data = "<?xml version=\"1.0\"?><r xmlns=\"urn:test\"><b>text</b></r>";
    const Case cases[] = {
        {"document constructor", [&] { return failureOf(VKXMLDocument::documentWithData(data)); }},
        {"result constructor of the class",
         [&] { return failureOf(VKXMLDocument::staticClass().documentWithData(data)); }},
        // The load's answer is kept: a second parse fails alike.
        {"second parse", [&] { return failureOf(VKXMLDocument::documentWithData(data)); }},
    };
    for (const Case &c : cases) {
        const std::optional<Error> failure = c.parse();
        ASSERT_TRUE(failure) << c.name << ": libxml2 was loaded; the test's search path must hide it";
        EXPECT_EQ(failure->domain, VKXMLDocument::XMLErrorDomain()) << c.name;
        EXPECT_EQ(failure->code, VKXMLDocument::kLibraryUnavailableCode) << c.name;
        EXPECT_TRUE(failure->localizedDescription().contains(QLatin1String("libxml2.so.2")))
            << c.name << ": " << failure->toString().toStdString();
        const std::optional<Error> underlying = failure->underlyingError();
        ASSERT_TRUE(underlying) << c.name;
        EXPECT_EQ(underlying->domain, SharedLibrary::errorDomain()) << c.name;
        EXPECT_EQ(underlying->code, SharedLibrary::LibraryNotLoaded) << c.name;
    }
}

TEST(VKXMLWithoutLibrary, MakingAnElementGivesNone) {
    EXPECT_EQ(VKXMLElement::elementWithName(QStringLiteral("a")), nullptr);
    EXPECT_EQ(VKXMLElement::elementWithName(QStringLiteral("io:b"), QStringLiteral("text")), nullptr);
}
