// Run-time classes: look-up by name, result constructors and methods called by name.
#include "devicekit/xml/VKXMLDocument.h"
#include "tests/devicekit/xml/XMLTestSupport.h"

using namespace pravon;

namespace {

class TestTree : public VKXMLDocument {
    VK_DECLARE_CLASS()
public:
    QString revision() const {
        auto node = rootElement() ? rootElement()->nodeForXPath(QStringLiteral("vesk:Revision")) : nullptr;
        return node ? node->stringValue() : QString();
    }
    QString treePathForResourceType(const QString &type) const {
        // The predicate picks the tree by the text of its dd:ResourceType child, and the last step
        // reads the dd:ResourceURI beside it. The document needs a root element here, and no match
        // gives a null string.
        auto node = rootElement()->nodeForXPath(
            QStringLiteral("vesk:SupportedTree[dd:ResourceType='%1']/dd:ResourceURI").arg(type));
        return node ? node->stringValue() : QString();
    }
};

// The class object and its registration are function-local statics, so both happen once, at the
// first call, and cls is complete before the chain runs on it. The colon in a method name stands
// for its one argument.
const VKClass &TestTree::staticClass() {
    static VKClass cls(QStringLiteral("TestTree"), &VKXMLDocument::staticClass());
    static const VKClass &done = cls.setNodeFactory(VKClass::nodeFactoryFor<TestTree>())
                                     .addMethod(QStringLiteral("revision"), &TestTree::revision)
                                     .addMethod(QStringLiteral("treePathForResourceType:"), &TestTree::treePathForResourceType)
                                     .addMethod(QStringLiteral("revisionNumber"),
                                                [](VKObject &self, const QStringList &) -> QVariant {
                                                    // The lambda casts without a check, so it relies on
                                                    // being called on a TestTree. Returning a double
                                                    // makes the QVariant hold a number: "1.0" becomes
                                                    // 1.0.
                                                    return static_cast<TestTree &>(self).revision().toDouble();
                                                })
                                     .registered();
    return done;
}

} // namespace

TEST(VKClass, FoundByNameWithOrWithoutTheKitNamespace) {
    // Registers the class. Without this call the look-up by name below could run before TestTree
    // exists in the registry.
    TestTree::staticClass();
    EXPECT_EQ(VKClass::classNamed(QStringLiteral("TestTree")), &TestTree::staticClass());
    EXPECT_EQ(VKClass::classNamed(QStringLiteral("VKXMLDocument")), &VKXMLDocument::staticClass());
    EXPECT_EQ(VKClass::classNamed(QStringLiteral("com.qz.VeskKit.Tarvik.VKXMLDocument")),
              &VKXMLDocument::staticClass());
    EXPECT_EQ(VKClass::classNamed(QStringLiteral("NoSuchClass")), nullptr);
    // The relation spans more than one level: TestTree names VKXMLDocument as its base, not
    // VKXMLNode.
    EXPECT_TRUE(TestTree::staticClass().isSubclassOf(VKXMLNode::staticClass()));
    EXPECT_FALSE(VKXMLNode::staticClass().isSubclassOf(TestTree::staticClass()));
}

TEST(VKClass, ResultProtocolIsInheritedAndMakesTheReceivingClass) {
    EXPECT_TRUE(TestTree::staticClass().adoptsResultProtocol());
    EXPECT_FALSE(VKXMLElement::staticClass().adoptsResultProtocol());
    // The data is well-formed, so the failure comes from the class, which does not adopt the
    // protocol.
    EXPECT_FALSE(VKXMLElement::staticClass().documentWithData("<a/>").ok());
    auto result = TestTree::staticClass().documentWithData(pravon::test::xmlFixture("discovery-tree.xml"));
    ASSERT_TRUE(result.ok());
    // The call went through a plain VKClass reference, so the cast shows that the node factory set
    // in staticClass() made the object.
    ASSERT_TRUE(std::dynamic_pointer_cast<TestTree>(result.value()));
    // A copy keeps the class.
    auto copy = std::static_pointer_cast<TestTree>(result.value())->copy();
    EXPECT_EQ(&copy->vkClass(), &TestTree::staticClass());
}

TEST(VKClass, MethodsCalledByName) {
    auto tree = pravon::test::parsedFixture<TestTree>("discovery-tree.xml");
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->invoke(QStringLiteral("revision")), QVariant(QStringLiteral("1.0")));
    EXPECT_EQ(tree->invoke(QStringLiteral("treePathForResourceType:"), {QStringLiteral("vesk:qzVeskIoConfigDyn")}),
              QVariant(QStringLiteral("/IoMgmt/IoConfigDyn.xml")));
    // A missing node answers nothing; wrong arity answers nothing; a number is not a string.
    EXPECT_FALSE(tree->invoke(QStringLiteral("treePathForResourceType:"), {QStringLiteral("none")})->isValid());
    // Two kinds of nothing are told apart: a known method without an answer gives an invalid
    // QVariant, whereas an unknown name further down gives an empty optional.
    EXPECT_FALSE(tree->invoke(QStringLiteral("treePathForResourceType:"))->isValid());
    EXPECT_EQ(tree->invoke(QStringLiteral("revisionNumber"))->typeId(), QMetaType::Double);
    EXPECT_FALSE(tree->invoke(QStringLiteral("noSuchMethod")).has_value());
    EXPECT_TRUE(tree->respondsToSelector(QStringLiteral("revision")));
}
