// Edits of the XML object model: new elements, adding, removing, element editing helpers.
#include "devicekit/xml/TVKVeskElementEditing.h"
#include "devicekit/xml/VKXMLDocument.h"
#include "tests/devicekit/xml/XMLTestSupport.h"

using namespace pravon;
using pravon::test::parsedFixture;

// Follows one element from creation through its first add to a refused second add. An element made
// on its own has no document, and adding it attaches the very wrapper the caller holds.
TEST(VKXMLEditing, NewElementIsOwnedUntilAdded) {
    // A null name gives no element, so callers must test the pointer before using it.
    EXPECT_FALSE(VKXMLElement::elementWithName(QString()));
    auto document = parsedFixture("discovery-tree.xml");
    ASSERT_TRUE(document);
    // The value is plain text, not markup: the "<" goes in as it is and comes out as "&lt;" when
    // the document is written, as the check on XMLString() below expects.
    auto element = VKXMLElement::elementWithName(QStringLiteral("vesk:Extra"), QStringLiteral("5 < 6"));
    ASSERT_TRUE(element);
    EXPECT_TRUE(element->isDetached());
    EXPECT_EQ(element->name(), QStringLiteral("vesk:Extra"));
    EXPECT_FALSE(element->rootDocument());

    auto root = document->rootElement();
    root->addChild(element);
    EXPECT_FALSE(element->isDetached());
    EXPECT_EQ(element->rootDocument().get(), document.get());
    EXPECT_TRUE(document->XMLString().contains(QStringLiteral("<vesk:Extra>5 &lt; 6</vesk:Extra>")));
    // The last child is the same wrapper, of its plain class.
    EXPECT_EQ(root->elements().last().get(), element.get());

    // Added again (now attached): refused, both trees unchanged.
    auto other = parsedFixture("networks.xml");
    // Comparing the whole serialised text before and after shows that the refused add left nothing
    // behind, not even an empty node.
    const QString before = other->XMLString();
    other->rootElement()->addChild(element);
    EXPECT_EQ(other->XMLString(), before);
    EXPECT_EQ(element->rootDocument().get(), document.get());
}

// Tests who keeps a wrapper alive. The weak pointer watches it without adding an owner, so it
// tells when the last strong reference goes.
TEST(VKXMLEditing, AddedElementLivesWithTheTree) {
    auto document = parsedFixture("discovery-tree.xml");
    ASSERT_TRUE(document);
    std::weak_ptr<VKXMLElement> weak;
    {
        // The inner scope drops the test's own strong reference, which leaves the tree as the
        // owner.
        auto element = VKXMLElement::elementWithName(QStringLiteral("Added"));
        weak = element;
        document->rootElement()->addChild(element);
    }
    // The tree holds the wrapper now.
    auto found = document->rootElement()->elementForLocalName(QStringLiteral("Added"));
    // Had the wrapper died with the scope, the lookup would have made a new one and lock() would
    // give null, so equality proves that it is the same object.
    EXPECT_EQ(found.get(), weak.lock().get());
    // This reference must go before the document does; otherwise it would keep the wrapper alive
    // and the last check would fail.
    found.reset();
    document.reset();
    EXPECT_TRUE(weak.expired());
}

TEST(VKXMLEditing, ATreeCannotBecomeAChildOfItsOwnNode) {
    auto top = VKXMLElement::elementWithName(QStringLiteral("top"));
    auto child = VKXMLElement::elementWithName(QStringLiteral("child"));
    top->addChild(child);
    // This add would close a loop, since top is already the parent of child. top is detached, so
    // the refusal of attached elements does not cover the case; the call must leave both nodes as
    // they were.
    child->addChild(top);
    EXPECT_TRUE(top->isDetached());
    EXPECT_EQ(top->XMLString(), QStringLiteral("<top>\n  <child/>\n</top>"));
}

// Removing an element ends its whole subtree. Wrappers still held from outside stay valid objects,
// but their impl() turns null instead of pointing at a freed node.
TEST(VKXMLEditing, RemoveFreesTheSubtreeAndCutsOffItsWrappers) {
    auto document = parsedFixture("discovery-tree.xml");
    ASSERT_TRUE(document);
    auto root = document->rootElement();
    auto tree = root->elementsForLocalName(QStringLiteral("SupportedTree"));
    // Stops the test here if the fixture changes, because tree[0] is indexed below and the later
    // count of 1 is this 2 less the removed element.
    ASSERT_EQ(tree.size(), 2);
    // Fetched before the removal so that a wrapper for a node deeper in the subtree exists when
    // that subtree is freed.
    auto uri = tree[0]->elementForLocalName(QStringLiteral("ResourceURI"));
    tree[0]->remove();
    EXPECT_TRUE(tree[0]->isDetached());
    EXPECT_EQ(tree[0]->impl(), nullptr);
    EXPECT_EQ(uri->impl(), nullptr);
    EXPECT_EQ(root->elementsForLocalName(QStringLiteral("SupportedTree")).size(), 1);
    EXPECT_FALSE(document->XMLString().contains(QStringLiteral("ProductConfigDyn")));
    // A document and a detached element ignore remove.
    document->remove();
    EXPECT_TRUE(document->rootElement());
    auto alone = VKXMLElement::elementWithName(QStringLiteral("alone"));
    // The name can still be read afterwards, so the node of a detached element survives the call.
    alone->remove();
    EXPECT_EQ(alone->name(), QStringLiteral("alone"));
}

TEST(VKXMLEditing, SettingAValueCutsOffTheOldChildren) {
    auto document = parsedFixture("wireless-profile.xml");
    ASSERT_TRUE(document);
    // The XPath lookup returns a general node, hence the cast. A path without a match and a match
    // that is no element both end as null, which the next check catches.
    auto profile = std::dynamic_pointer_cast<VKXMLElement>(
        document->rootElement()->nodeForXPath(QStringLiteral("io:AdapterProfile/io:WifiProfile")));
    ASSERT_TRUE(profile);
    auto ssid = profile->elementForLocalName(QStringLiteral("SSID"));
    // Setting text replaces the child elements, so the wrapper for SSID taken above loses its node
    // just as it would after remove().
    profile->setStringValue(QStringLiteral("flat"));
    EXPECT_EQ(ssid->impl(), nullptr);
    EXPECT_EQ(profile->stringValue(), QStringLiteral("flat"));
    EXPECT_TRUE(profile->elements().isEmpty());
}

TEST(VKXMLEditing, AttributeLookups) {
    // The prefix io is declared on the root and so is in scope on e, while x is declared on the
    // inner element alone. The lookups below depend on that difference.
    auto document = VKXMLDocument::documentWithData(QByteArrayLiteral(
        "<r xmlns:io='urn:io'><e plain='1' io:scoped='2'><io:in xmlns:x='urn:x' x:deep='3'/></e></r>"));
    ASSERT_TRUE(document.ok());
    auto e = document.value()->rootElement()->elementForLocalName(QStringLiteral("e"));
    EXPECT_EQ(e->valueOfAttributeForName(QStringLiteral("plain")), QStringLiteral("1"));
    EXPECT_EQ(e->valueOfAttributeForName(QStringLiteral("io:scoped")), QStringLiteral("2"));
    // A name without a prefix does not find an attribute that has one. The check is for null,
    // which keeps a missing attribute apart from one with an empty value.
    EXPECT_TRUE(e->valueOfAttributeForName(QStringLiteral("scoped")).isNull());
    // This lookup goes by local name and namespace URI, so it does not depend on the prefix the
    // document happens to use.
    EXPECT_EQ(e->attributeForLocalName(QStringLiteral("scoped"), QStringLiteral("urn:io"))->stringValue(),
              QStringLiteral("2"));
    EXPECT_TRUE(e->valueOfAttributeForName(QStringLiteral("x:deep")).isNull());
    auto in = e->elementForLocalName(QStringLiteral("in"));
    EXPECT_EQ(in->valueOfAttributeForName(QStringLiteral("x:deep")), QStringLiteral("3"));
    // The same attribute wrapper whichever way it is reached.
    EXPECT_EQ(e->attributeForName(QStringLiteral("plain")).get(), e->nodeForXPath(QStringLiteral("@plain")).get());
}

TEST(TVKVeskElementEditing, CapabilitiesAccessTable) {
    auto document = parsedFixture("dtd-defaults.xml");
    ASSERT_TRUE(document);
    const auto caps = document->rootElement()->elementsForLocalName(QStringLiteral("cap"));
    ASSERT_EQ(caps.size(), 4);
    // Listed in document order of the cap elements. The match on the value is case-sensitive:
    // "readWrite" gives true, "readwrite" gives false.
    const bool expected[] = {true, false, true, false}; // readWrite, default readOnly, writeOnly, readwrite
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(TVKVeskElementEditing::canCapabilitiesBeChanged(*caps[i]), expected[i]) << i;
    // Made without a document, this element has neither a written attribute nor a DTD default, and
    // the answer is false.
    auto bare = VKXMLElement::elementWithName(QStringLiteral("cap"));
    EXPECT_FALSE(TVKVeskElementEditing::canCapabilitiesBeChanged(*bare));
}

TEST(TVKVeskElementEditing, DetachByLocalNames) {
    auto document = parsedFixture("wireless-profile.xml");
    ASSERT_TRUE(document);
    auto adapter = document->rootElement()->elementForLocalName(QStringLiteral("AdapterProfile"));
    // Keeps the direct children whose local name is in the list and removes the others.
    TVKVeskElementEditing::detachElementsNotHavingLocalNames(*adapter, {QStringLiteral("WifiProfile"), QStringLiteral("Power")});
    ASSERT_EQ(adapter->elements().size(), 2);
    auto wifi = adapter->elementForLocalName(QStringLiteral("WifiProfile"));
    TVKVeskElementEditing::detachElementsNotHavingLocalName(*wifi, QStringLiteral("SSID"));
    ASSERT_EQ(wifi->elements().size(), 1);
    // The comparison ignores the prefix: asking for "SSID" keeps "wifi:SSID" under its full name.
    EXPECT_EQ(wifi->elements().first()->name(), QStringLiteral("wifi:SSID"));
}
