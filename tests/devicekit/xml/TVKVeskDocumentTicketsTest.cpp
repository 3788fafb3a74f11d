// Tickets: pruned copies that carry one setting back to the device.
#include "devicekit/xml/TVKVeskDocumentTickets.h"
#include "tests/devicekit/xml/XMLTestSupport.h"

using namespace pravon;
using pravon::test::parsedFixture;

TEST(TVKVeskDocumentTickets, KeepsTheNodeItsSubtreeAndItsAncestorsOnly) {
    auto document = parsedFixture("wireless-profile.xml");
    ASSERT_TRUE(document);
    const QString original = document->XMLString();
    VKXMLNodePtr kept;
    auto ticket = TVKVeskDocumentTickets::ticketForNodeWithPath(
        *document, QStringLiteral("io:AdapterProfile/io:WifiProfile"), &kept);
    ASSERT_TRUE(ticket);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->rootDocument().get(), ticket.get());
    EXPECT_EQ(kept->name(), QStringLiteral("io:WifiProfile"));
    // Whole subtree of the kept node, nothing beside it (comment and trailing text included).
    auto root = ticket->rootElement();
    ASSERT_EQ(root->childCount(), 1);
    auto adapter = root->elementForLocalName(QStringLiteral("AdapterProfile"));
    ASSERT_EQ(adapter->childCount(), 1);
    EXPECT_EQ(std::dynamic_pointer_cast<VKXMLElement>(kept)->elements().size(), 6);
    // The receiver is unchanged.
    EXPECT_EQ(document->XMLString(), original);
}

TEST(TVKVeskDocumentTickets, SiblingsWhosePathIsATextualPrefixAreRemoved) {
    struct Case {
        const char *path;
        const char *keptName;
        QStringList survivors; // every element name left in the ticket, document order
    };
    const Case cases[] = {
        {"io:AdapterProfile/io:WifiProfile/wifi:ProfileName", "wifi:ProfileName",
         {"io:Profile", "io:AdapterProfile", "io:WifiProfile", "wifi:ProfileName"}},
        {"io:AdapterProfile/io:Item[10]", "io:Item",
         {"io:Profile", "io:AdapterProfile", "io:Item", "io:Detail"}},
        {"io:AdapterProfile/io:Item[1]", "io:Item", {"io:Profile", "io:AdapterProfile", "io:Item"}},
        // Below a later one of several same-named siblings: the earlier siblings go, the way stays.
        {"io:AdapterProfile/io:Item[10]/io:Detail", "io:Detail",
         {"io:Profile", "io:AdapterProfile", "io:Item", "io:Detail"}},
        {"io:AdapterProfile/io:Item[10]/io:Detail/text()", "text",
         {"io:Profile", "io:AdapterProfile", "io:Item", "io:Detail"}},
        {"io:AdapterProfile/io:WifiProfile/wifi:SSID/text()", "text",
         {"io:Profile", "io:AdapterProfile", "io:WifiProfile", "wifi:SSID"}},
    };
    auto document = parsedFixture("wireless-profile.xml");
    ASSERT_TRUE(document);
    for (const Case &c : cases) {
        VKXMLNodePtr kept;
        auto ticket = TVKVeskDocumentTickets::ticketForNodeWithPath(*document, QString::fromLatin1(c.path), &kept);
        ASSERT_TRUE(ticket) << c.path;
        EXPECT_EQ(kept->name(), QString::fromLatin1(c.keptName)) << c.path;
        auto all = ticket->nodesForXPath(QStringLiteral("//*"));
        ASSERT_TRUE(all.ok());
        QStringList names;
        for (const auto &node : all.value())
            names << node->name();
        EXPECT_EQ(names.join(QLatin1Char(',')).toStdString(), c.survivors.join(QLatin1Char(',')).toStdString()) << c.path;
    }
}

TEST(TVKVeskDocumentTickets, EmptyOrUnmatchedPathGivesNothing) {
    auto document = parsedFixture("wireless-profile.xml");
    ASSERT_TRUE(document);
    VKXMLNodePtr kept = VKXMLElement::elementWithName(QStringLiteral("stale"));
    EXPECT_FALSE(TVKVeskDocumentTickets::ticketForNodeWithPath(*document, QString(), &kept));
    EXPECT_FALSE(kept);
    EXPECT_FALSE(TVKVeskDocumentTickets::ticketForNodeWithPath(*document, QStringLiteral("io:Missing"), &kept));
    EXPECT_FALSE(TVKVeskDocumentTickets::ticketForNodeWithPath(*document, QStringLiteral("io:Bad["), &kept));
}

TEST(TVKVeskDocumentTickets, AbsolutePathFromTheDocumentNodeAndValueChange) {
    auto document = parsedFixture("wireless-profile.xml");
    ASSERT_TRUE(document);
    VKXMLNodePtr kept;
    auto ticket = TVKVeskDocumentTickets::ticketForNodeWithPath(*document, QStringLiteral("/io:Profile/io:AdapterProfile/io:Power"), &kept);
    ASSERT_TRUE(ticket);
    kept->setStringValue(QStringLiteral("off"));
    const QString xml = QString::fromUtf8(ticket->XMLData());
    EXPECT_EQ(xml, QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<io:Profile xmlns:io=\"http://schemas.qz.example/io/2009/04/08\" xmlns:wifi=\"http://schemas.qz.example/wifi/2009/06/26\" xmlns:dd=\"http://schemas.qz.example/dd/2007/09/21\">\n"
        "  <io:AdapterProfile>\n"
        "    <io:Power>off</io:Power>\n"
        "  </io:AdapterProfile>\n"
        "</io:Profile>\n"));
}

TEST(TVKVeskDocumentTickets, PathStepComparison) {
    const std::tuple<const char *, const char *, bool> cases[] = {
        {"/a/Profile", "/a/ProfileName", false},
        {"/a/item[1]", "/a/item[10]", false},
        {"/a/item[1]", "/a/item[1]/b", true},
        {"/a/item[1]", "/a/item[1]", true},
        {"/a", "/a/b/@c", true},
        {"/a/b", "/a/b/@c", true},
        {"/", "/a", true},
        {"", "/a", false},
        {"/a/b", "/a", false},
    };
    for (const auto &[child, kept, expected] : cases)
        EXPECT_EQ(TVKVeskDocumentTickets::isPathOnTheWay(QString::fromLatin1(child), QString::fromLatin1(kept)),
                  expected)
            << child << " / " << kept;
}
