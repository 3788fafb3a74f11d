// Parsing, wrapping, XPath and values of the XML object model.
#include "devicekit/xml/VKXMLDocument.h"
#include "tests/devicekit/xml/XMLTestSupport.h"

#include <QFile>
#include <latch>
#include <libxml/xmlerror.h>
#include <thread>
#include <vector>

using namespace pravon;
using pravon::test::parsedFixture;
using pravon::test::xmlFixture;

namespace {

// A document class whose hook wraps "io:WifiNetwork" elements in their own class.
class TestNetworkElement : public VKXMLElement {
    VK_DECLARE_CLASS()
};

class TestNetworksDocument : public VKXMLDocument {
    VK_DECLARE_CLASS()
};

// Built and registered once, at the first call. The hook of TestNetworksDocument makes that call
// when it meets the first matching element, so the test needs no separate registration.
const VKClass &TestNetworkElement::staticClass() {
    static VKClass cls(QStringLiteral("TestNetworkElement"), &VKXMLElement::staticClass());
    static const VKClass &done = cls.setNodeFactory(VKClass::nodeFactoryFor<TestNetworkElement>()).registered();
    return done;
}

const VKClass &TestNetworksDocument::staticClass() {
    static VKClass cls(QStringLiteral("TestNetworksDocument"), &VKXMLDocument::staticClass());
    static const VKClass &done =
        cls.setNodeFactory(VKClass::nodeFactoryFor<TestNetworksDocument>())
            .setReplacementHook([](const QString &name) -> const VKClass * {
                // The hook receives the name with its prefix, so an element with the same local
                // name under another prefix does not match. A null answer leaves the element with
                // the ordinary class.
                return name == QLatin1String("io:WifiNetwork") ? &TestNetworkElement::staticClass() : nullptr;
            })
            .registered();
    return done;
}

// A document class whose queries name the product and dictionary namespaces by their own prefixes.
class TestProductDocument : public VKXMLDocument {
    VK_DECLARE_CLASS()
public:
    // Pairs of prefix and namespace URI for the queries of this class. They hold whatever prefixes
    // the parsed document declares.
    QList<std::pair<QString, QString>> XPathNamespaces() const override {
        return {{QStringLiteral("prd"), QStringLiteral("http://schemas.qz.example/prdcfgdyn")},
                {QStringLiteral("dd"), QStringLiteral("http://schemas.qz.example/dd/2007/09/21")}};
    }
};

const VKClass &TestProductDocument::staticClass() {
    static VKClass cls(QStringLiteral("TestProductDocument"), &VKXMLDocument::staticClass());
    static const VKClass &done = cls.setNodeFactory(VKClass::nodeFactoryFor<TestProductDocument>()).registered();
    return done;
}

} // namespace

TEST(VKXMLDocumentParse, EmptyDataGivesCodeZeroWithoutUserInformation) {
    auto document = VKXMLDocument::documentWithData(QByteArray());
    ASSERT_FALSE(document.ok());
    EXPECT_EQ(document.error().domain, QStringLiteral("com.qz.VeskKit.connect.xml"));
    EXPECT_EQ(document.error().code, 0);
    // Code 0 with empty user information sets this case apart from a parser error, which carries a
    // libxml2 code and a severity.
    EXPECT_TRUE(document.error().userInfo.isEmpty());
}

TEST(VKXMLDocumentParse, MalformedDataGivesLibxmlErrorCodeAndMessage) {
    struct Case {
        const char *name;
        QByteArray data;
        int code;
    };
    // In the first case </a> cannot close b, so the data ends with an element still open. The
    // second has no markup at its start, and the third has content after the root element was
    // closed.
    const Case cases[] = {
        {"unclosed tag", "<a><b></a>", XML_ERR_TAG_NOT_FINISHED},
        {"not XML", "HTTP/1.1 200 OK", XML_ERR_DOCUMENT_EMPTY},
        {"text after root", "<a/>junk", XML_ERR_DOCUMENT_END},
    };
    for (const Case &c : cases) {
        auto document = VKXMLDocument::documentWithData(c.data);
        ASSERT_FALSE(document.ok()) << c.name;
        EXPECT_EQ(document.error().domain, VKXMLDocument::XMLErrorDomain()) << c.name;
        EXPECT_EQ(document.error().code, c.code) << c.name;
        EXPECT_FALSE(document.error().localizedDescription().isEmpty()) << c.name;
        EXPECT_EQ(document.error().userInfo.value(QStringLiteral("severity")).toInt(), int(XML_ERR_FATAL)) << c.name;
    }
}

TEST(VKXMLDocumentParse, RefusesDocumentsAboveTheSizeLimit) {
    // The limit is passed by exactly the seven bytes of the two tags. The text is well-formed, so
    // size is the one reason left to refuse it.
    QByteArray big = "<a>";
    big += QByteArray(VKXMLDocument::kMaxDocumentSize, 'x');
    big += "</a>";
    auto document = VKXMLDocument::documentWithData(big);
    ASSERT_FALSE(document.ok());
    EXPECT_EQ(document.error().code, VKXMLDocument::kDocumentTooLargeCode);
}

TEST(VKXMLDocumentParse, InternalDefaultsAndEntitiesApplyBlanksAreDropped) {
    auto document = parsedFixture("dtd-defaults.xml");
    ASSERT_TRUE(document);
    auto root = document->rootElement();
    auto caps = root->elementsForLocalName(QStringLiteral("cap"));
    ASSERT_EQ(caps.size(), 4);
    // The second cap gets its access value from the default declared in the document's internal
    // subset, and the lookup treats it like a written attribute.
    EXPECT_EQ(caps[1]->valueOfAttributeForName(QStringLiteral("access")), QStringLiteral("readOnly"));
    EXPECT_EQ(root->elementForLocalName(QStringLiteral("model"))->stringValue(), QStringLiteral("QZ Tarrow 300"));
    // Only elements remain below the root: the indentation was dropped.
    EXPECT_EQ(root->childCount(), 5);
}

TEST(VKXMLDocumentParse, NeverLoadsExternalEntitiesOrSubsets) {
    // A local file with known content serves as the marker. The test needs it to be readable and
    // not empty.
    QFile hostname(QStringLiteral("/etc/hostname"));
    ASSERT_TRUE(hostname.open(QIODevice::ReadOnly));
    const QString secret = QString::fromUtf8(hostname.readAll()).trimmed();
    // An empty string is contained in every string, so an empty marker would make the check below
    // fail for no reason.
    ASSERT_FALSE(secret.isEmpty());
    for (const char *name : {"external-entity.xml", "external-subset.xml"}) {
        auto document = VKXMLDocument::documentWithData(xmlFixture(QString::fromLatin1(name)));
        // Both outcomes pass: the parser may refuse the document, or accept it without the file's
        // content.
        if (document.ok()) {
            EXPECT_FALSE(document.value()->XMLString().contains(secret)) << name;
        }
    }
}

TEST(VKXMLDocumentWrapping, SameNodeGivesSameObjectOfTheHookedClass) {
    auto document = parsedFixture<TestNetworksDocument>("networks.xml");
    ASSERT_TRUE(document);
    auto root = document->rootElement();
    // The search is by local name and ignores the prefix, so it returns all three elements,
    // including the one the hook does not answer for.
    auto networks = root->elementsForLocalName(QStringLiteral("WifiNetwork"));
    ASSERT_EQ(networks.size(), 3);
    EXPECT_EQ(&networks[0]->vkClass(), &TestNetworkElement::staticClass());
    EXPECT_EQ(&networks[1]->vkClass(), &TestNetworkElement::staticClass());
    // Same local name, other prefix: the hook answers nothing for it.
    EXPECT_EQ(&networks[2]->vkClass(), &VKXMLElement::staticClass());
    EXPECT_EQ(&root->elementForLocalName(QStringLiteral("Note"))->vkClass(), &VKXMLElement::staticClass());

    // XPath counts from 1, so WifiNetwork[2] is networks[1] of the list. Reaching a node by query
    // and by walking must end at the same object.
    auto viaXPath = root->nodeForXPath(QStringLiteral("io:WifiNetwork[2]"));
    EXPECT_EQ(viaXPath.get(), networks[1].get());
    EXPECT_EQ(document->rootElement().get(), root.get());
    EXPECT_EQ(networks[0]->rootDocument().get(), document.get());
}

TEST(VKXMLDocumentWrapping, ParsingThroughTheClassMakesThatClass) {
    // Here the class is chosen at run time through its VKClass object, not through a template
    // argument.
    auto result = TestNetworksDocument::staticClass().documentWithData(xmlFixture("networks.xml"));
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(std::dynamic_pointer_cast<TestNetworksDocument>(result.value()));
}

TEST(VKXMLDocumentXPath, RootPrefixesAreRegistered) {
    auto document = parsedFixture("discovery-tree.xml");
    ASSERT_TRUE(document);
    auto root = document->rootElement();
    // The query uses vesk and dd without registering them: they come from the declarations on the
    // document's root element.
    auto uri = root->nodeForXPath(
        QStringLiteral("vesk:SupportedTree[dd:ResourceType='vesk:qzVeskIoConfigDyn']/dd:ResourceURI"));
    ASSERT_TRUE(uri);
    EXPECT_EQ(uri->stringValue(), QStringLiteral("/IoMgmt/IoConfigDyn.xml"));
    // A path starting with // searches the whole document, even though the root element is asked.
    auto all = root->nodesForXPath(QStringLiteral("//dd:ResourceType"));
    ASSERT_TRUE(all.ok());
    EXPECT_EQ(all.value().size(), 3);
    // From the document node, absolute paths work as well.
    EXPECT_TRUE(document->nodeForXPath(QStringLiteral("/vesk:DiscoveryTree/vesk:Revision")));
}

TEST(VKXMLDocumentXPath, EmptySelectionNonNodeSetAndFailure) {
    auto document = parsedFixture("discovery-tree.xml");
    ASSERT_TRUE(document);
    auto root = document->rootElement();
    auto none = root->nodesForXPath(QStringLiteral("vesk:Nothing"));
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none.value().isEmpty());
    // The expression is valid but yields a number. That is a success with an empty list, not an
    // error.
    auto number = root->nodesForXPath(QStringLiteral("count(*)"));
    ASSERT_TRUE(number.ok());
    EXPECT_TRUE(number.value().isEmpty());

    // A predicate left open, a prefix nobody declared, and a path without a step: the first and
    // last fail as syntax, the second when the prefix is resolved.
    for (const char *bad : {"vesk:SupportedTree[", "undeclared:Thing", "///"}) {
        auto failed = root->nodesForXPath(QString::fromLatin1(bad));
        ASSERT_FALSE(failed.ok()) << bad;
        EXPECT_EQ(failed.error().domain, VKXMLDocument::XMLErrorDomain()) << bad;
        EXPECT_GT(failed.error().code, 0) << bad;
    }
    // The shared context still works after failures and keeps its own context node.
    EXPECT_TRUE(root->nodeForXPath(QStringLiteral("vesk:Revision")));
}

// A query whose cost explodes (nested counts over every element: 150 elements, four levels)
// ends with an error at the operation bound instead of running for minutes; an ordinary query
// on the same document still answers.
TEST(VKXMLDocumentXPath, AQueryBeyondTheOperationBoundFails) {
    // With the root there are 151 elements. Evaluated literally, the four nested levels make about
    // 151^4, or 520 million, node visits, while the document itself stays tiny.
    QByteArray xml = "<root>";
    for (int i = 0; i < 150; ++i)
        xml += "<e/>";
    xml += "</root>";
    auto parsed = VKXMLDocument::documentWithData(xml);
    ASSERT_TRUE(parsed.ok());
    auto root = parsed.value()->rootElement();
    const auto costly = root->nodesForXPath(
        QStringLiteral("//*[count(//*[count(//*[count(//*) > 0]) > 0]) > 0]"));
    // The message is built just when the assertion fails, which is when the result does hold a
    // value to count.
    ASSERT_FALSE(costly.ok()) << "selected " << costly.value().size();
    EXPECT_EQ(costly.error().domain, VKXMLDocument::XMLErrorDomain());
    // Positions 141 to 150 give ten elements. The answer also shows that the exhausted operation
    // count of the failed query does not carry over to the next one.
    const auto plain = root->nodesForXPath(QStringLiteral("e[position() > 140]"));
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(plain.value().size(), 10);
}

TEST(VKXMLDocumentXPath, DefaultNamespaceKeepsTheContext) {
    auto document = parsedFixture("default-namespace.xml");
    ASSERT_TRUE(document);
    // A default namespace has no prefix that XPath could use. It must not cost the document its
    // context, or the prefixed query below would fail as well.
    EXPECT_NE(document->XPathContext(), nullptr);
    auto name = document->rootElement()->nodeForXPath(QStringLiteral("dd:Name"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->stringValue(), QStringLiteral("QZ Tarrow 300"));
}

TEST(VKXMLDocumentXPath, ClassPrefixesMatchByURI) {
    // However the device writes the namespaces, the class's queries find the same nodes.
    const char *const documents[] = {
        "<ProductConfigDyn xmlns=\"http://schemas.qz.example/prdcfgdyn\">"
        "<Name xmlns=\"http://schemas.qz.example/dd/2007/09/21\">QZ Tarrow 300</Name></ProductConfigDyn>",
        "<p:ProductConfigDyn xmlns:p=\"http://schemas.qz.example/prdcfgdyn\" "
        "xmlns:x=\"http://schemas.qz.example/dd/2007/09/21\"><x:Name>QZ Tarrow 300</x:Name></p:ProductConfigDyn>",
        // The document's own "dd" means another namespace; the class's "dd" wins.
        "<ProductConfigDyn xmlns=\"http://schemas.qz.example/prdcfgdyn\" xmlns:dd=\"urn:other\" "
        "xmlns:y=\"http://schemas.qz.example/dd/2007/09/21\"><dd:Name>other</dd:Name><y:Name>QZ Tarrow 300</y:Name>"
        "</ProductConfigDyn>",
    };
    for (const char *xml : documents) {
        // Parsing with the template argument makes a TestProductDocument, whose XPathNamespaces()
        // supplies prd and dd. A plain VKXMLDocument would know just the prefixes written in the
        // data.
        auto document = VKXMLDocument::documentWithData<TestProductDocument>(QByteArray(xml));
        ASSERT_TRUE(document.ok()) << xml;
        auto names = document.value()->nodesForXPath(QStringLiteral("/prd:ProductConfigDyn/dd:Name"));
        ASSERT_TRUE(names.ok()) << xml;
        // Exactly one match matters for the third document: its dd:Name belongs to urn:other, and
        // a look-up by the document's own prefix would return that node instead.
        ASSERT_EQ(names.value().size(), 1) << xml;
        EXPECT_EQ(names.value().first()->stringValue(), QStringLiteral("QZ Tarrow 300")) << xml;
    }
}

TEST(VKXMLNodeValues, ChildrenAndElementsOfEmptyNodes) {
    auto document = parsedFixture("wireless-profile.xml");
    ASSERT_TRUE(document);
    auto power = document->rootElement()->nodeForXPath(QStringLiteral("io:AdapterProfile/io:Power"));
    auto element = std::dynamic_pointer_cast<VKXMLElement>(power);
    ASSERT_TRUE(element);
    // elements() leaves text out and children() includes it, so an element holding nothing but
    // text has no elements and one child.
    EXPECT_TRUE(element->elements().isEmpty());
    ASSERT_EQ(element->children().size(), 1); // its text
    EXPECT_TRUE(element->children().first()->children().isEmpty());
    EXPECT_EQ(element->children().first()->childCount(), 0);
    // Comment, element and trailing text below the root, in order.
    auto children = document->rootElement()->children();
    ASSERT_EQ(children.size(), 3);
    EXPECT_EQ(children[0]->name(), QStringLiteral("comment"));
    EXPECT_EQ(children[1]->name(), QStringLiteral("io:AdapterProfile"));
    // name() keeps the prefix and localName() drops it. Nodes without a name of their own, such as
    // the comment above, answer with a fixed word.
    EXPECT_EQ(children[1]->localName(), QStringLiteral("AdapterProfile"));
}

TEST(VKXMLNodeValues, SpecialCharactersRoundTrip) {
    auto element = VKXMLElement::elementWithName(QStringLiteral("wifi:Passphrase"));
    ASSERT_TRUE(element);
    // The value holds every character that needs care in markup, plus a literal "&amp;" that must
    // come back as those five characters and not as a single ampersand.
    const QString value = QStringLiteral("a&b<c>\"d'e &amp; \u00e9");
    element->setStringValue(value);
    const QString xml = element->XMLString();
    // The check stops before the quotation marks, so it does not depend on how quotes are written
    // in text.
    EXPECT_TRUE(xml.contains(QStringLiteral("a&amp;b&lt;c&gt;"))) << xml.toStdString();
    EXPECT_EQ(element->stringValue(), value);
    element->setStringValue(QString());
    // Qt treats a null and an empty string as equal, so this asks for no text and does not tell
    // the two apart.
    EXPECT_EQ(element->stringValue(), QString(""));
}

TEST(VKXMLNodeValues, TextIsDecodedOnce) {
    // A pass phrase or network name that really holds an escaped reference keeps it.
    auto document = VKXMLDocument::documentWithData(
        QByteArrayLiteral("<a><b>x &amp;lt; y &amp;#65; &amp;#x42; &amp;#0; &amp;unknown; &#38;amp;</b>"
                          "<c k=\"p&amp;amp;q\"/></a>"));
    ASSERT_TRUE(document.ok());
    auto root = document.value()->rootElement();
    EXPECT_EQ(root->elementForLocalName(QStringLiteral("b"))->stringValue(),
              QStringLiteral("x &lt; y &#65; &#x42; &#0; &unknown; &amp;"));
    EXPECT_EQ(root->elementForLocalName(QStringLiteral("c"))->valueOfAttributeForName(QStringLiteral("k")),
              QStringLiteral("p&amp;q"));
}

TEST(VKXMLNodeValues, BoolValueTable) {
    // Just "y" and "true" count as yes, in any mix of case. Blanks are not trimmed, so " true" is
    // false, and so are "yes" and "1".
    const std::pair<const char *, bool> cases[] = {
        {"y", true}, {"Y", true}, {"true", true}, {"TRUE", true}, {"tRuE", true},
        {"yes", false}, {"1", false}, {"false", false}, {"", false}, {" true", false},
    };
    for (const auto &[text, expected] : cases) {
        auto element = VKXMLElement::elementWithName(QStringLiteral("flag"), QString::fromLatin1(text));
        EXPECT_EQ(element->boolValue(), expected) << text;
    }
}

TEST(VKXMLNodeValues, SerialisationOfDocumentsAndNodes) {
    auto document = parsedFixture("discovery-tree.xml");
    ASSERT_TRUE(document);
    const QString xml = document->XMLString();
    EXPECT_TRUE(xml.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("\n  <vesk:Revision>1.0</vesk:Revision>\n")));
    EXPECT_EQ(document->XMLData(), xml.toUtf8());
    auto reparsed = VKXMLDocument::documentWithData(document->XMLData());
    ASSERT_TRUE(reparsed.ok());
    // Parsing drops the indentation and writing puts it back, so a second round trip gives the
    // same text. If the blanks were kept, the two would drift apart.
    EXPECT_EQ(reparsed.value()->XMLString(), xml);
    auto revision = document->rootElement()->nodeForXPath(QStringLiteral("vesk:Revision"));
    // A single node is written without the XML declaration and without the namespace declarations
    // of its ancestors, so this text is not a complete document by itself.
    EXPECT_EQ(revision->XMLString(), QStringLiteral("<vesk:Revision>1.0</vesk:Revision>"));
    // A step has no position when the element has no sibling of the same name.
    EXPECT_EQ(revision->XPath(), QStringLiteral("/vesk:DiscoveryTree/vesk:Revision"));
}

TEST(VKXMLNodeLifetime, WrapperOutlivingItsDocumentIsCutOff) {
    // Both are declared outside the block, so they outlive the document, which goes with its last
    // owner at the closing brace.
    VKXMLElementPtr kept;
    VKXMLNodePtr text;
    {
        auto document = parsedFixture("discovery-tree.xml");
        ASSERT_TRUE(document);
        kept = std::dynamic_pointer_cast<VKXMLElement>(
            document->rootElement()->nodeForXPath(QStringLiteral("vesk:Revision")));
        text = kept->children().first();
        // Read once while the document is alive, so the null answers below come from the cut-off
        // and not from a node that had no value to begin with.
        ASSERT_EQ(kept->stringValue(), QStringLiteral("1.0"));
    }
    // A cut-off wrapper answers null strings, empty lists and null pointers, so callers can still
    // hold it.
    EXPECT_TRUE(kept->name().isNull());
    EXPECT_TRUE(kept->stringValue().isNull());
    EXPECT_TRUE(kept->children().isEmpty());
    EXPECT_TRUE(kept->elements().isEmpty());
    EXPECT_FALSE(kept->nodeForXPath(QStringLiteral("*")));
    EXPECT_FALSE(kept->rootDocument());
    // The changing calls must do nothing on a cut-off node. Reaching the next line is the point
    // here, since the tree they would touch is gone.
    kept->setStringValue(QStringLiteral("ignored"));
    kept->addChild(VKXMLElement::elementWithName(QStringLiteral("x")));
    kept->remove();
    // The text node was reached through kept and has a wrapper of its own, which must be emptied
    // too.
    EXPECT_EQ(text->impl(), nullptr);
}

// A document wider than the walks over a tree hold in their own frame: every wrapper of its nodes
// and attributes, first, middle and last, of the document and of its copy, is cut off with it.
TEST(VKXMLNodeLifetime, WrappersOfAWideDocumentAreCutOffWithIt) {
    QByteArray xml = "<list>";
    for (int i = 1; i <= 600; ++i)
        xml += "<item n=\"" + QByteArray::number(i) + "\">" + QByteArray::number(i) + "</item>";
    xml += "</list>";
    std::vector<VKXMLNodePtr> kept;
    {
        auto document = VKXMLDocument::documentWithData(xml);
        ASSERT_TRUE(document);
        auto copy = std::dynamic_pointer_cast<VKXMLDocument>(document.value()->copy());
        ASSERT_TRUE(copy);
        for (const VKXMLDocumentPtr &tree : {document.value(), copy}) {
            // Each tree adds five wrappers in this order: indices 0 to 4 belong to the document
            // and 5 to 9 to the copy. So kept[2] and kept[7] are both item[600].
            for (const char *path : {"item[1]", "item[300]", "item[600]", "item[600]/@n", "item[599]/text()"}) {
                VKXMLNodePtr node = tree->rootElement()->nodeForXPath(QString::fromLatin1(path));
                ASSERT_TRUE(node) << path;
                // Every node has text at this point, which gives the null check after the block
                // its meaning.
                ASSERT_FALSE(node->stringValue().isEmpty()) << path;
                kept.push_back(node);
            }
        }
        // The copy's nodes have wrappers of their own.
        EXPECT_NE(kept[2]->impl(), kept[7]->impl());
        EXPECT_EQ(kept[2]->stringValue(), kept[7]->stringValue());
    }
    // The document and its copy both ended with the block, so all ten wrappers must be empty now.
    for (const VKXMLNodePtr &node : kept) {
        EXPECT_EQ(node->impl(), nullptr);
        EXPECT_TRUE(node->stringValue().isNull());
    }
}

TEST(VKXMLNodeLifetime, EqualityAndCopies) {
    auto document = parsedFixture("discovery-tree.xml");
    ASSERT_TRUE(document);
    auto copy = std::dynamic_pointer_cast<VKXMLDocument>(document->copy());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->isDetached());
    EXPECT_NE(copy->rootElement().get(), document->rootElement().get());
    // Equality goes by node, not by content: the copy's root reads the same but is another node.
    // The hashes below agree all the same, which is allowed, since unequal objects may share a
    // hash.
    EXPECT_FALSE(copy->rootElement()->isEqual(*document->rootElement()));
    EXPECT_TRUE(document->rootElement()->isEqual(*document->rootElement()));
    EXPECT_EQ(copy->XMLString(), document->XMLString());
    EXPECT_EQ(copy->rootElement()->hash(), document->rootElement()->hash());

    // A copied node is a detached tree of the same class.
    auto tree = document->rootElement()->nodeForXPath(QStringLiteral("vesk:SupportedIfc"))->copy();
    ASSERT_TRUE(tree);
    EXPECT_TRUE(tree->isDetached());
    EXPECT_EQ(&tree->vkClass(), &VKXMLElement::staticClass());
    // A copied element stands alone, without a document above it, yet it can still be serialised.
    EXPECT_FALSE(tree->rootDocument());
    EXPECT_TRUE(tree->XMLString().contains(QStringLiteral("/IoMgmt/IoMgmt.xml")));
}

// A document nobody changes is read from several threads at once (a session's cached result:
// its queue evaluates path expressions while the main thread reads it). Every thread must see
// each node through the same wrapper, and none may find its wrapper emptied because another
// thread wrapped the same node at that moment. Fresh documents each round: only the first
// wrapping of a node races.
TEST(VKXMLDocumentThreads, ReadersOnSeveralThreadsShareOneWrapperPerNode) {
    constexpr int itemCount = 48;
    constexpr int readerCount = 4;
    QByteArray data = "<p:list xmlns:p=\"urn:test\">";
    for (int i = 0; i < itemCount; ++i)
        data += QStringLiteral("<p:item><p:name>item-%1</p:name></p:item>").arg(i).toUtf8();
    data += "</p:list>";

    for (int round = 0; round < 60; ++round) {
        auto parsed = VKXMLDocument::documentWithData(data);
        ASSERT_TRUE(parsed.ok());
        const VKXMLDocumentPtr document = parsed.value();
        // Holds the threads until all four have arrived, so that their first look-ups overlap.
        // Started one by one, the first could finish wrapping before the last began.
        std::latch start(readerCount);
        // Sized in full before the threads start. Each reader writes to its own row and its own
        // text list, so the recording needs no lock and adds no ordering that could hide a race.
        std::vector<std::vector<VKXMLNode *>> seen(readerCount, std::vector<VKXMLNode *>(itemCount));
        std::vector<QStringList> texts(readerCount);
        std::vector<std::thread> readers;
        for (int reader = 0; reader < readerCount; ++reader) {
            // The reader number is captured by value because the loop goes on changing it while
            // the threads run. The rest is captured by reference and outlives them, since they are
            // joined within the same round.
            readers.emplace_back([&, reader] {
                start.arrive_and_wait();
                const VKXMLElementPtr root = document->rootElement();
                // Half the readers walk the children, half ask by path: both wrap the same nodes.
                const VKXMLElementList children = root ? root->elements() : VKXMLElementList();
                for (int i = 0; i < itemCount; ++i) {
                    // Even readers index the child list from 0; odd readers ask with i + 1,
                    // because XPath positions start at 1. A missing item becomes a null pointer
                    // and does not end the thread.
                    VKXMLNodePtr item = reader % 2 == 0
                                            ? (i < children.size() ? children[i] : nullptr)
                                            : (root ? root->nodeForXPath(QStringLiteral("p:item[%1]").arg(i + 1)) : nullptr);
                    seen[reader][i] = item.get();
                    const VKXMLNodePtr name = item ? item->nodeForXPath(QStringLiteral("p:name")) : nullptr;
                    // A placeholder is added for a missing name, so entry i of the list still
                    // belongs to item i.
                    texts[reader] << (name ? name->stringValue() : QStringLiteral("<none>"));
                }
            });
        }
        // All threads must be finished before the results are read: the vectors have no other
        // protection.
        for (auto &reader : readers)
            reader.join();
        for (int reader = 0; reader < readerCount; ++reader) {
            for (int i = 0; i < itemCount; ++i) {
                ASSERT_EQ(texts[reader].value(i).toStdString(), QStringLiteral("item-%1").arg(i).toStdString())
                    << "round " << round << ", reader " << reader;
                ASSERT_EQ(seen[reader][i], seen[0][i]) << "round " << round << ", item " << i;
            }
        }
    }
}
