#include "devicekit/xml/VKXMLNode.h"

#include "devicekit/xml/VKXMLDocument.h"
#include "devicekit/xml/VKXMLElement.h"
#include "devicekit/xml/VKXMLInternals.h"

#include <QHash>
#include <array>
#include <vector>

namespace pravon {

using namespace vkxml;

const VKClass &VKXMLNode::staticClass() {
    static VKClass cls(QStringLiteral("VKXMLNode"), &VKObject::staticClass());
    static const VKClass &done = cls.setNodeFactory(VKClass::nodeFactoryFor<VKXMLNode>()).registered();
    return done;
}

namespace {

QString fromXmlString(const xmlChar *text) {
    return text ? QString::fromUtf8(reinterpret_cast<const char *>(text)) : QString();
}

QString qualifiedNameOf(xmlNodePtr node) {
    if (!node || !node->name)
        return {};
    const QString local = fromXmlString(node->name);
    bool hasNs = node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE;
    if (hasNs && node->ns && node->ns->prefix)
        return fromXmlString(node->ns->prefix) + QLatin1Char(':') + local;
    return local;
}

bool isDocumentNode(xmlNodePtr node) {
    return node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE;
}

QByteArray escapedForContent(const QString &value) {
    QString s = value;
    s.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    s.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    s.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    s.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    s.replace(QLatin1Char('\''), QLatin1String("&apos;"));
    return s.toUtf8();
}

// The nodes a walk has still to visit, in any order: held in the walk's own frame up to
// InlineCapacity (a walk over a removed subtree or a device's document needs no more), on the heap
// beyond. Every tree a document is freed with is walked, so allocations here showed in the time of
// parsing and dropping a document.
class PendingNodes {
public:
    explicit PendingNodes(xmlNodePtr first) { push(first); }
    bool empty() const { return count_ == 0 && spilled_.empty(); }
    void push(xmlNodePtr node) {
        if (count_ < InlineCapacity)
            inline_[count_++] = node;
        else
            spilled_.push_back(node);
    }
    xmlNodePtr pop() {
        if (!spilled_.empty()) {
            xmlNodePtr node = spilled_.back();
            spilled_.pop_back();
            return node;
        }
        return inline_[--count_];
    }

private:
    static constexpr std::size_t InlineCapacity = 256;
    std::array<xmlNodePtr, InlineCapacity> inline_;
    std::size_t count_ = 0;
    std::vector<xmlNodePtr> spilled_;
};

// Calls `visit` for every node of the tree below and including `top`: child nodes, attributes
// and their text, declarations of a DTD. Entity references are not followed (their children
// belong to the entity's declaration).
template <class Visit>
void walkTree(xmlNodePtr top, Visit visit) {
    PendingNodes pending(top);
    while (!pending.empty()) {
        xmlNodePtr node = pending.pop();
        if (node->type == XML_NAMESPACE_DECL)
            continue;
        if (node->type == XML_ELEMENT_NODE) {
            for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next)
                pending.push(reinterpret_cast<xmlNodePtr>(attribute));
        }
        const bool hasChildren = node->type != XML_ENTITY_REF_NODE && node->type != XML_ATTRIBUTE_DECL &&
                                 node->type != XML_ELEMENT_DECL && node->type != XML_NAMESPACE_DECL;
        if (hasChildren) {
            for (xmlNodePtr child = node->children; child; child = child->next)
                pending.push(child);
        }
        visit(node);
    }
}

} // namespace

namespace vkxml {

void freeNodeOfAnyKind(xmlNodePtr node) {
    if (!node)
        return;
    const VKXML2Library &xml = loadedLibrary();
    switch (node->type) {
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
        xml.xmlFreeDoc(reinterpret_cast<xmlDocPtr>(node));
        break;
    case XML_ATTRIBUTE_NODE:
        xml.xmlFreeProp(reinterpret_cast<xmlAttrPtr>(node));
        break;
    case XML_DTD_NODE:
        xml.xmlFreeDtd(reinterpret_cast<xmlDtdPtr>(node));
        break;
    default:
        xml.xmlFreeNode(node);
        break;
    }
}

void clearSlots(xmlNodePtr top) {
    // The copy is not shared with any other thread yet.
    walkTree(top, [](xmlNodePtr node) { slot(node).store(nullptr, std::memory_order_relaxed); });
}

} // namespace vkxml

VKXMLNode::~VKXMLNode() {
    if (impl_ && detached_)
        freeOwnedTree();
}

void VKXMLNode::freeOwnedTree() {
    xmlNodePtr node = impl_;
    releaseWrappersOfTree(node);
    if (node->parent == nullptr || isDocumentNode(node))
        freeNodeOfAnyKind(node);
}

void VKXMLNode::cutOff() {
    impl_ = nullptr;
    // May destroy this wrapper: nothing touches it afterwards.
    auto released = std::move(heldByNode_);
}

void VKXMLNode::releaseWrappersOfTree(xmlNodePtr top, const VKXMLNode *except) {
    if (!top)
        return;
    std::vector<VKXMLNode *> wrappers;
    walkTree(top, [&](xmlNodePtr node) {
        // Most nodes have no wrapper: a plain read first spares them the locked exchange.
        if (!slot(node).load(std::memory_order_acquire))
            return;
        void *value = slot(node).exchange(nullptr);
        if (value && wrapperIn(value) != except)
            wrappers.push_back(wrapperIn(value));
    });
    // Cut off after the walk, as cutting off may destroy wrappers.
    for (VKXMLNode *wrapper : wrappers)
        wrapper->cutOff();
}

VKXMLNodePtr VKXMLNode::nodeWithImpl(xmlNodePtr impl, const VKClass &receiver) {
    if (!impl || impl->type == XML_NAMESPACE_DECL)
        return nullptr;
    while (true) {
        if (void *value = slot(impl).load()) {
            // A wrapper that is being destroyed right now is not handed out again.
            return std::static_pointer_cast<VKXMLNode>(wrapperIn(value)->weak_from_this().lock());
        }
        const VKClass &cls = classForNode(impl, receiver);
        VKXMLNodePtr wrapper = cls.makeNode();
        if (!wrapper)
            wrapper = std::make_shared<VKXMLNode>();
        if (wrapper->initWithImpl(impl))
            return wrapper;
        // Another thread wrapped the node first: its wrapper is the node's one wrapper.
    }
}

const VKClass &VKXMLNode::classForNode(xmlNodePtr impl, const VKClass &receiver) {
    if (isDocumentNode(impl))
        return receiver;
    if (impl->doc) {
        if (void *value = slot(reinterpret_cast<xmlNodePtr>(impl->doc)).load()) {
            const VKClass *replacement =
                wrapperIn(value)->vkClass().replacementClassForNodeName(qualifiedNameOf(impl));
            if (replacement && replacement->makesNodes())
                return *replacement;
        }
    }
    if (impl->type == XML_ELEMENT_NODE)
        return VKXMLElement::staticClass();
    return VKXMLNode::staticClass();
}

bool VKXMLNode::initWithImpl(xmlNodePtr impl) {
    if (!impl || impl->type == XML_NAMESPACE_DECL || impl_)
        return false;
    // Complete before it is published: a thread that finds this wrapper in the slot reads these.
    heldByNode_ = std::static_pointer_cast<VKXMLNode>(shared_from_this());
    impl_ = impl;
    detached_ = false;
    void *expected = nullptr;
    if (slot(impl).compare_exchange_strong(expected, tagged(this, false)))
        return true;
    impl_ = nullptr;
    heldByNode_.reset(); // the caller still holds this wrapper
    return false;
}

void VKXMLNode::setDetached(bool detached) {
    if (!detached) {
        detached_ = false;
        return;
    }
    if (detached_)
        return;
    // Only the top of a tree (or a document) can be owned by its wrapper.
    if (impl_ && impl_->parent && !isDocumentNode(impl_))
        return;
    detached_ = true;
    if (impl_) {
        void *expected = tagged(this, false);
        slot(impl_).compare_exchange_strong(expected, tagged(this, true));
    }
    // May destroy this wrapper (and so free the tree) when nobody else holds it.
    auto released = std::move(heldByNode_);
}

QString VKXMLNode::name() const {
    return impl_ ? qualifiedNameOf(impl_) : QString();
}

QString VKXMLNode::localName() const {
    return impl_ && impl_->name ? fromXmlString(impl_->name) : QString();
}

QString VKXMLNode::stringValue() const {
    if (!impl_)
        return {};
    const VKXML2Library &xml = loadedLibrary();
    xmlChar *content = xml.xmlNodeGetContent(impl_);
    if (!content)
        return {};
    // libxml2 has already replaced the document's references: the text is final (a "&amp;" in it
    // is what the device really wrote).
    QString value = fromXmlString(content);
    (*xml.xmlFree)(content);
    return value;
}

void VKXMLNode::setStringValue(const QString &value) {
    if (!impl_)
        return;
    const VKXML2Library &xml = loadedLibrary();
    switch (impl_->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_DOCUMENT_FRAG_NODE: {
        // libxml2 frees the old children: their wrappers are cut off first.
        for (xmlNodePtr child = impl_->children; child; child = child->next)
            releaseWrappersOfTree(child);
        if (value.isNull()) {
            xml.xmlNodeSetContent(impl_, nullptr);
        } else {
            const QByteArray escaped = escapedForContent(value);
            xml.xmlNodeSetContent(impl_, reinterpret_cast<const xmlChar *>(escaped.constData()));
        }
        break;
    }
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE: {
        // Text-like nodes keep their content literally (libxml2 reads no references there).
        const QByteArray raw = value.toUtf8();
        xml.xmlNodeSetContent(impl_,
                              value.isNull() ? nullptr : reinterpret_cast<const xmlChar *>(raw.constData()));
        break;
    }
    default:
        break;
    }
}

bool VKXMLNode::boolValue() const {
    const QString value = stringValue().toLower();
    return value == QLatin1String("y") || value == QLatin1String("true");
}

QString VKXMLNode::XMLString() const {
    if (!impl_)
        return {};
    const VKXML2Library &xml = loadedLibrary();
    QuietErrors quiet(xml);
    if (isDocumentNode(impl_)) {
        xmlChar *memory = nullptr;
        int size = 0;
        xml.xmlDocDumpFormatMemoryEnc(reinterpret_cast<xmlDocPtr>(impl_), &memory, &size, "UTF-8", 1);
        if (!memory) {
            log(LogLevel::Error, QStringLiteral("[VKXMLDocument] - Failed to create output buffer"));
            return {};
        }
        QString text = QString::fromUtf8(reinterpret_cast<const char *>(memory), size);
        (*xml.xmlFree)(memory);
        return text;
    }
    xmlBufferPtr buffer = xml.xmlBufferCreate();
    if (!buffer) {
        log(LogLevel::Error, QStringLiteral("[VKXMLDocument] - Failed to create output buffer"));
        return {};
    }
    xml.xmlNodeDump(buffer, impl_->doc, impl_, 0, 1);
    QString text = QString::fromUtf8(reinterpret_cast<const char *>(xml.xmlBufferContent(buffer)),
                                     xml.xmlBufferLength(buffer));
    xml.xmlBufferFree(buffer);
    return text;
}

QString VKXMLNode::XPath() const {
    if (!impl_)
        return {};
    const VKXML2Library &xml = loadedLibrary();
    xmlChar *path = xml.xmlGetNodePath(impl_);
    QString text = fromXmlString(path);
    (*xml.xmlFree)(path);
    return text;
}

size_t VKXMLNode::hash() const {
    return qHash(name());
}

bool VKXMLNode::isEqual(const VKXMLNode &other) const {
    return other.isKindOfClass(vkClass()) && other.detached_ == detached_ && other.impl_ == impl_;
}

int VKXMLNode::childCount() const {
    if (!impl_ || impl_->type == XML_ENTITY_REF_NODE)
        return 0;
    int count = 0;
    for (xmlNodePtr child = impl_->children; child; child = child->next)
        ++count;
    return count;
}

VKXMLNodeList VKXMLNode::children() const {
    VKXMLNodeList list;
    if (!impl_ || impl_->type == XML_ENTITY_REF_NODE)
        return list;
    for (xmlNodePtr child = impl_->children; child; child = child->next) {
        if (auto wrapper = nodeWithImpl(child))
            list.append(wrapper);
    }
    return list;
}

std::shared_ptr<VKXMLDocument> VKXMLNode::rootDocument() const {
    if (!impl_ || !impl_->doc)
        return nullptr;
    void *value = slot(reinterpret_cast<xmlNodePtr>(impl_->doc)).load();
    if (!value)
        return nullptr;
    return std::dynamic_pointer_cast<VKXMLDocument>(wrapperIn(value)->weak_from_this().lock());
}

void VKXMLNode::addChild(const VKXMLNodePtr &child) {
    if (!child || !impl_)
        return;
    if (!child->detached_) {
        log(LogLevel::Debug, QStringLiteral("[VKXMLDocument] - The child <%1> is attached to the tree already").arg(child->name()));
        return;
    }
    xmlNodePtr node = child->impl_;
    bool acceptable = node && !isDocumentNode(node) && node->parent == nullptr;
    // A tree cannot become a child of one of its own nodes.
    for (xmlNodePtr up = impl_; acceptable && up; up = up->parent)
        acceptable = up != node;
    if (!acceptable) {
        log(LogLevel::Debug, QStringLiteral("[VKXMLDocument] - Failed to add a new child <%1>").arg(child->name()));
        return;
    }
    const VKXML2Library &xml = loadedLibrary();
    if (node->type == XML_ATTRIBUTE_NODE && impl_->type == XML_ELEMENT_NODE) {
        // libxml2 frees an attribute of the same name that the new one replaces.
        xmlAttrPtr old = xml.xmlHasNsProp(impl_, node->name, node->ns ? node->ns->href : nullptr);
        if (old && old->type == XML_ATTRIBUTE_NODE && reinterpret_cast<xmlNodePtr>(old) != node)
            releaseWrappersOfTree(reinterpret_cast<xmlNodePtr>(old));
    }
    auto keep = child; // the child must outlive the hand-over below
    xmlNodePtr added = xml.xmlAddChild(impl_, node);
    if (!added) {
        log(LogLevel::Debug, QStringLiteral("[VKXMLDocument] - Failed to add a new child <%1>").arg(child->name()));
        return;
    }
    if (added != node) {
        // libxml2 merged the text into an existing node and freed the child's node.
        child->impl_ = nullptr;
        return;
    }
    child->detached_ = false;
    child->heldByNode_ = keep;
    void *expected = tagged(child.get(), true);
    slot(node).compare_exchange_strong(expected, tagged(child.get(), false));
}

void VKXMLNode::remove() {
    if (!impl_ || detached_)
        return;
    auto self = shared_from_this(); // cutting off drops the node's reference to this wrapper
    xmlNodePtr node = impl_;
    loadedLibrary().xmlUnlinkNode(node);
    releaseWrappersOfTree(node);
    detached_ = true;
    freeNodeOfAnyKind(node);
}

VKXMLNodePtr VKXMLNode::copy() const {
    if (!impl_)
        return nullptr;
    const VKXML2Library &xml = loadedLibrary();
    xmlNodePtr copied = nullptr;
    if (isDocumentNode(impl_))
        copied = reinterpret_cast<xmlNodePtr>(xml.xmlCopyDoc(reinterpret_cast<xmlDocPtr>(impl_), 1));
    else
        copied = xml.xmlDocCopyNode(impl_, nullptr, 1);
    if (!copied)
        return nullptr;
    clearSlots(copied);
    VKXMLNodePtr wrapper = vkClass().makeNode();
    if (!wrapper || !wrapper->initWithImpl(copied)) {
        freeNodeOfAnyKind(copied);
        return nullptr;
    }
    wrapper->setDetached(true);
    return wrapper;
}

Result<VKXMLNodeList> VKXMLNode::nodesForXPath(const QString &expression) const {
    VKXMLNodeList nodes;
    auto document = rootDocument();
    if (!impl_ || !document) {
        log(LogLevel::Debug, QStringLiteral("[VKXMLDocument] - Cannot obtain XPath context for document"));
        return nodes;
    }
    QList<xmlNodePtr> found;
    {
        // The context is the document's, shared by every query on it from any thread.
        std::lock_guard lock(document->XPathMutex());
        xmlXPathContextPtr context = document->XPathContext();
        if (!context) {
            log(LogLevel::Debug, QStringLiteral("[VKXMLDocument] - Cannot obtain XPath context for document"));
            return nodes;
        }
        const QByteArray utf8 = expression.toUtf8();
        const VKXML2Library &xml = loadedLibrary();
        QuietErrors quiet(xml);
        xmlNodePtr savedNode = context->node;
        context->node = impl_;
        xml.xmlResetError(&context->lastError);
        context->opLimit = kMaximumXPathOperations;
        context->opCount = 0;
        xmlXPathObjectPtr object =
            xml.xmlXPathEvalExpression(reinterpret_cast<const xmlChar *>(utf8.constData()), context);
        context->node = savedNode;
        if (!object) {
            Error error = errorFromRecord(&context->lastError)
                              .value_or(Error(VKXMLDocument::XMLErrorDomain(), XML_XPATH_EXPR_ERROR));
            log(LogLevel::Debug, QStringLiteral("[VKXMLDocument] - Failed to retrieve nodes for XPath: %1, error: %2")
                       .arg(expression, error.toString()));
            return error;
        }
        if (object->type == XPATH_NODESET && object->nodesetval) {
            for (int i = 0; i < object->nodesetval->nodeNr; ++i)
                found.append(object->nodesetval->nodeTab[i]);
        }
        xml.xmlXPathFreeObject(object);
    }
    for (xmlNodePtr node : std::as_const(found)) {
        if (auto wrapper = nodeWithImpl(node))
            nodes.append(wrapper);
    }
    return nodes;
}

VKXMLNodePtr VKXMLNode::nodeForXPath(const QString &expression) const {
    auto nodes = nodesForXPath(expression);
    if (!nodes || nodes.value().isEmpty())
        return nullptr;
    return nodes.value().first();
}

} // namespace pravon
