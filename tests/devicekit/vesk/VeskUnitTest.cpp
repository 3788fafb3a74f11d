// The Vesk layer without a device: resolving context, URL building, descriptors and factory.
#include "devicekit/vesk/VKVeskDependentOperationDescriptor.h"
#include "devicekit/vesk/VKVeskError.h"
#include "devicekit/vesk/VKVeskOperationFactory.h"
#include "devicekit/vesk/VKVeskPutDataOperationDescriptor.h"
#include "devicekit/vesk/VKVeskResolvingContext.h"
#include "devicekit/vesk/VKVeskSingleOperationDescriptor.h"
#include "devicekit/xml/VKXMLDocument.h"

#include <gtest/gtest.h>

using namespace pravon;

// Checks the rules the Vesk layer keeps before any request is sent, by calling its classes
// directly with no session or run loop. A resolving context keeps its first outcome, a base URL
// and a path combine into a request URL, descriptors derive names and default classes, and the
// factory turns registered names into operations. Sessions build on these rules, so a failure here
// can also explain failures in the session tests.
TEST(VKVeskResolvingContext, FirstFinishWins) {
    VKVeskResolvingContext failedFirst;
    failedFirst.finishWithError(VKVeskError::make(7));
    // Comes too late: the context has already finished with an error, so the URL is dropped and
    // baseVeskURL stays empty.
    failedFirst.finishWithBaseVeskURL(QUrl(QStringLiteral("http://127.0.0.1/")), nullptr);
    EXPECT_TRUE(failedFirst.isFinished());
    EXPECT_EQ(failedFirst.error()->code, 7);
    EXPECT_TRUE(failedFirst.baseVeskURL().isEmpty());

    VKVeskResolvingContext resolvedFirst;
    resolvedFirst.finishWithBaseVeskURL(QUrl(QStringLiteral("http://127.0.0.1/")), nullptr);
    // The reverse order: a late error must not spoil a device that has been resolved.
    resolvedFirst.finishWithError(VKVeskError::make(9));
    EXPECT_FALSE(resolvedFirst.error());
    EXPECT_EQ(resolvedFirst.baseVeskURL(), QUrl(QStringLiteral("http://127.0.0.1/")));
}

// Paths are trimmed and lose their leading slashes, then are resolved against the base. So
// "//x.xml" becomes x.xml under /vesk/ and is not read as a host name. A base without a trailing
// slash loses its last segment, an absolute URL replaces the base, and an empty path gives the
// base itself.
TEST(VKVeskAccessOperation, CombineURLTable) {
    const struct {
        const char *base;
        const char *path;
        const char *expected;
    } cases[] = {
        {"http://127.0.0.1:8601/", "/DevMgmt/DiscoveryTree.xml", "http://127.0.0.1:8601/DevMgmt/DiscoveryTree.xml"},
        {"http://127.0.0.1:8601/", "  /DevMgmt/DiscoveryTree.xml\n", "http://127.0.0.1:8601/DevMgmt/DiscoveryTree.xml"},
        {"http://127.0.0.1/vesk/", "IoMgmt/IoMgmt.xml", "http://127.0.0.1/vesk/IoMgmt/IoMgmt.xml"},
        {"http://127.0.0.1/vesk", "IoMgmt/IoMgmt.xml", "http://127.0.0.1/IoMgmt/IoMgmt.xml"},
        {"http://127.0.0.1/vesk/", "//x.xml", "http://127.0.0.1/x.xml"},
        {"http://127.0.0.1/vesk/", "http://[::1]:80/a", "http://[::1]:80/a"},
        {"http://127.0.0.1/vesk/", "", "http://127.0.0.1/vesk/"},
        {"file:///tmp/device/", "/DevMgmt/ProductConfigDyn.xml", "file:///tmp/device/DevMgmt/ProductConfigDyn.xml"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(VKVeskAccessOperation::combineURL(QUrl(QString::fromLatin1(c.base)), QString::fromLatin1(c.path)),
                  QUrl(QString::fromLatin1(c.expected)))
            << c.base << " + " << c.path;
    }
}

// An empty name is replaced by one built from the path and the result class, so equal requests get
// equal names. Names for writes differ on purpose, because two writes to one path are separate
// requests.
TEST(VKVeskDescriptors, NamesAndDefaults) {
    VKVeskSingleOperationDescriptor single(QString(), QStringLiteral("/a.xml"), &VKXMLDocument::staticClass(), true, 20s,
                                           3, 2s);
    EXPECT_EQ(single.operationName(), QStringLiteral("VKVeskSingleOperation:/a.xml-VKXMLDocument"));
    // Without a result class the word Default takes the place of the class name.
    EXPECT_EQ(VKVeskSingleOperationDescriptor::defaultNameForPath(QStringLiteral("/a"), nullptr),
              QStringLiteral("VKVeskSingleOperation:/a-Default"));

    const QString first = VKVeskPutDataOperationDescriptor::generateNameForPath(QStringLiteral("/p"));
    const QString second = VKVeskPutDataOperationDescriptor::generateNameForPath(QStringLiteral("/p"));
    EXPECT_TRUE(first.startsWith(QStringLiteral("VKVeskPutDataOperation:/p-")));
    EXPECT_NE(first, second);
    // Takes the text after the last dash, so dashes inside a path do no harm. The number goes up
    // by one with each generated name.
    EXPECT_EQ(second.section(QLatin1Char('-'), -1).toInt(), first.section(QLatin1Char('-'), -1).toInt() + 1);

    VKVeskDependentOperationDescriptor dependent(QStringLiteral("d"), {QStringLiteral("DiscoveryTree")},
                                                 QStringLiteral("x"), nullptr, false, 20s, 3, 2s);
    // A null result class falls back to the plain XML document.
    EXPECT_EQ(dependent.resultClass(), &VKXMLDocument::staticClass());
    EXPECT_TRUE(VKVeskDependentOperationDescriptor::regularExpressionToEvaluatePath()
                    .match(QStringLiteral("DiscoveryTree{'treePathForResourceType:', 'vesk:qzVeskIoConfigDyn'}"))
                    .hasMatch());
}

TEST(VKVeskOperationFactory, FirstRegistrationWins) {
    VKVeskOperationFactory factory;
    EXPECT_EQ(factory.registerSingleDataAccessOperation(QStringLiteral("A"), QStringLiteral("/a"), nullptr, false),
              QStringLiteral("A"));
    // The second registration of a name is refused with a null string, not an overwrite; an empty
    // name is refused the same way.
    EXPECT_TRUE(factory.registerSingleDataAccessOperation(QStringLiteral("A"), QStringLiteral("/b"), nullptr, false).isNull());
    EXPECT_TRUE(factory.registerSingleDataAccessOperation(QString(), QStringLiteral("/b"), nullptr, false).isNull());
    EXPECT_TRUE(factory.isOperationRegisteredForName(QStringLiteral("A")));
    auto put = std::make_shared<VKVeskPutDataOperationDescriptor>(QStringLiteral("P"), QStringLiteral("/p"), "x", 20s, 3, 2s);
    EXPECT_EQ(factory.registerPutDataOperation(put), QStringLiteral("P"));
    // A registered write is not reported by this query, yet it can be instantiated by its name
    // below.
    EXPECT_FALSE(factory.isOperationRegisteredForName(QStringLiteral("P")));
    auto context = std::make_shared<VKVeskResolvingContext>();
    EXPECT_TRUE(factory.instantiateOperationRegisteredWithName(QStringLiteral("P"), nullptr, context));
    // A name that was never registered gives no operation.
    EXPECT_FALSE(factory.instantiateOperationRegisteredWithName(QStringLiteral("Q"), nullptr, context));
    factory.unregisterAllRequests();
    EXPECT_FALSE(factory.isOperationRegisteredForName(QStringLiteral("A")));
}
