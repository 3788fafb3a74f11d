// Tickets: pruned copies that carry one setting back to the device.
#include "devicekit/xml/TVKVeskDocumentTickets.h"
#include "tests/devicekit/xml/XMLTestSupport.h"

using namespace pravon;
using pravon::test::parsedFixture;

TEST(TVKVeskDocumentTickets, KeepsTheNodeItsSubtreeAndItsAncestorsOnly) {
    auto document = parsedFixture("wireless-profile.xml");
    ASSERT_TRUE(document);
    // Serialised before the call, so the last expectation notices a pruning that worked on the
    // source tree instead of on a copy.
    const QString original = document->XMLString();
    VKXMLNodePtr kept;
    auto ticket = TVKVeskDocumentTickets::ticketForNodeWithPath(
        *document, QStringLiteral("io:AdapterProfile/io:WifiProfile"), &kept);
    ASSERT_TRUE(ticket);
    ASSERT_TRUE(kept);
    // The out parameter must point into the ticket. A node of the source document would take the
    // caller's later edits, and the ticket would go out without them.
    EXPECT_EQ(kept->rootDocument().get(), ticket.get());
    EXPECT_EQ(kept->name(), QStringLiteral("io:WifiProfile"));
    // Whole subtree of the kept node, nothing beside it (comment and trailing text included).
    auto root = ticket->rootElement();
    // childCount() counts nodes of every kind, so 1 proves that the comment and the text beside
    // the adapter went too, not just other elements.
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
    // One document serves all the cases. That works because a ticket leaves its source unchanged;
    // otherwise the second case would search an already pruned tree.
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
    // Starts as a real node, so the null check after the first call shows that a failed look-up
    // clears the out parameter instead of leaving the old value in it.
    VKXMLNodePtr kept = VKXMLElement::elementWithName(QStringLiteral("stale"));
    EXPECT_FALSE(TVKVeskDocumentTickets::ticketForNodeWithPath(*document, QString(), &kept));
    EXPECT_FALSE(kept);
    EXPECT_FALSE(TVKVeskDocumentTickets::ticketForNodeWithPath(*document, QStringLiteral("io:Missing"), &kept));
    // The unclosed bracket is a syntax error in XPath. The caller gets the same null ticket as for
    // a path that matches nothing.
    EXPECT_FALSE(TVKVeskDocumentTickets::ticketForNodeWithPath(*document, QStringLiteral("io:Bad["), &kept));
}

TEST(TVKVeskDocumentTickets, AbsolutePathFromTheDocumentNodeAndValueChange) {
    auto document = parsedFixture("wireless-profile.xml");
    ASSERT_TRUE(document);
    VKXMLNodePtr kept;
    auto ticket = TVKVeskDocumentTickets::ticketForNodeWithPath(*document, QStringLiteral("/io:Profile/io:AdapterProfile/io:Power"), &kept);
    ASSERT_TRUE(ticket);
    // The edit goes through the kept node and must appear in the ticket's own serialisation below.
    // This is how a changed setting travels back.
    kept->setStringValue(QStringLiteral("off"));
    const QString xml = QString::fromUtf8(ticket->XMLData());
    // The whole text is compared. The root keeps its wifi and dd declarations although nothing
    // left in the ticket uses them, and the output is indented again after the pruning.
    EXPECT_EQ(xml, QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<io:Profile xmlns:io=\"http://schemas.qz.example/io/2009/04/08\" xmlns:wifi=\"http://schemas.qz.example/wifi/2009/06/26\" xmlns:dd=\"http://schemas.qz.example/dd/2007/09/21\">\n"
        "  <io:AdapterProfile>\n"
        "    <io:Power>off</io:Power>\n"
        "  </io:AdapterProfile>\n"
        "</io:Profile>\n"));
}

TEST(TVKVeskDocumentTickets, PathStepComparison) {
    // The first path is on the way when it equals the second or ends at a step boundary of it.
    // "/a/Profile" begins "/a/ProfileName" as text, but the next character is "N" and not "/", so
    // the answer is false. "/" already ends in the separator and needs its own treatment, and the
    // empty path is refused although it begins every string. A path below the kept one is not on
    // the way either.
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

namespace {

// A node as a line of the comparison: its name, and its text when it has no children.
QString describedNode(const VKXMLNodePtr &node) {
    // An ancestor is described without text. Its string value would gather the text of all its
    // descendants, so it would differ between the original and the ticket as soon as a sibling was
    // pruned.
    return node->name() + QLatin1Char('=') + (node->childCount() == 0 ? node->stringValue() : QString());
}

// Parent first, then the children in order, so the joined lines also reveal a changed order of
// nodes.
void collectAll(const VKXMLNodePtr &node, QStringList &lines) {
    lines << describedNode(node);
    for (const auto &child : node->children())
        collectAll(child, lines);
}

// The pruning by its definition: the kept node stays whole; another child of a node on the way
// stays when its path begins the kept node's path; what stays, in document order.
void collectSurvivors(const VKXMLNodePtr &node, const VKXMLNodePtr &kept, const QString &keptPath,
                      QStringList &lines) {
    // The caller has already decided that this node stays; the function judges its children.
    lines << describedNode(node);
    for (const auto &child : node->children()) {
        // Comparing addresses works because a document gives the same wrapper for the same node.
        // This test must come before the path test: the kept node's path equals keptPath, so it
        // would count as on the way and lose its children, whose paths are longer.
        if (child.get() == kept.get())
            collectAll(child, lines);
        else if (TVKVeskDocumentTickets::isPathOnTheWay(child->XPath(), keptPath))
            collectSurvivors(child, kept, keptPath, lines);
    }
}

} // namespace

// Mixed kinds of sibling (same-named and single elements, prefixed and default-namespace ones,
// text, CDATA, comments, processing instructions): the ticket keeps exactly what the paths say.
TEST(TVKVeskDocumentTickets, TicketKeepsWhatThePathsSay) {
    // For "a:x[3]/k[2]" the expected lines are "r=", "a:x=", "k=" and "text=5": the first k and
    // the two earlier a:x elements go. The CDATA section counts as text in XPath, so "text()[2]"
    // selects "cd", between "lead" and "tail".
    const QByteArray xml =
        "<?xml version=\"1.0\"?>\n"
        "<r xmlns:a=\"urn:a\" xmlns:b=\"urn:b\">"
        "lead<!--c1--><?pi one?><a:x>1</a:x><b:x>2</b:x><a:x>3<k/></a:x><![CDATA[cd]]>"
        "<d xmlns=\"urn:d\"><e/><e><k/></e><f/></d><y/><?pi two?><!--c2-->tail"
        "<a:x><k>4</k><k>5</k></a:x></r>";
    const char *paths[] = {
        "a:x[2]/k", "a:x[3]/k[2]", "a:x[3]/k[1]/text()", "b:x", "y", "a:x[1]/text()", "comment()[2]",
        "processing-instruction('pi')[2]", "text()[2]",
    };
    const auto parsed = VKXMLDocument::documentWithData(xml);
    ASSERT_TRUE(parsed.ok());
    const VKXMLDocumentPtr document = parsed.value();
    for (const char *path : paths) {
        const QString selection = QString::fromLatin1(path);
        const VKXMLNodePtr inOriginal = document->rootElement()->nodeForXPath(selection);
        ASSERT_TRUE(inOriginal) << path;
        QStringList expected;
        // The paths are taken from the unpruned original. In a ticket the positions shift: a third
        // a:x left alone is no longer number three.
        collectSurvivors(document->rootElement(), inOriginal, inOriginal->XPath(), expected);
        VKXMLNodePtr kept;
        const auto ticket = TVKVeskDocumentTickets::ticketForNodeWithPath(*document, selection, &kept);
        ASSERT_TRUE(ticket) << path;
        QStringList inTicket;
        collectAll(ticket->rootElement(), inTicket);
        EXPECT_EQ(inTicket.join(QLatin1Char(',')).toStdString(), expected.join(QLatin1Char(',')).toStdString()) << path;
        // The two nodes belong to different documents, so name and text are compared, not
        // addresses.
        EXPECT_EQ(describedNode(kept), describedNode(inOriginal)) << path;
    }
}
