// VKXMLNode: the wrapper of one libxml2 node (document, element, attribute, text, ...), the base
// of the kit's XML object model. Names, text values, children, XPath queries in the document's
// XPath context, edits, serialisation and deep copies.
//
// Ownership. Each libxml2 node has at most one wrapper; the node's private slot holds the
// wrapper's address with a one-bit flag. Flag clear: the node keeps its wrapper alive (the
// wrapper holds a counted reference to itself that the tree drops when it is freed). Flag set:
// the wrapper owns the node - the top of a detached tree or a document - and freeing the wrapper
// frees the tree. A wrapper never keeps its node alive. When a tree is freed every wrapper in it
// that is still held elsewhere is cut off: it keeps no node and answers like an empty wrapper.
//
// Thread: a tree is changed by one thread at a time; a tree nobody changes may be read from
// several threads at once. A wrapper is entered into an empty slot by compare-and-swap and its
// node never changes afterwards while the tree is only read: of two threads wrapping one node at
// once, the later takes the earlier's wrapper. Owns: its node when detached.
#pragma once

#include "devicekit/xml/VKObject.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

struct _xmlNode;

namespace pravon {

class VKXMLDocument;
class VKXMLNode;
using VKXMLNodePtr = std::shared_ptr<VKXMLNode>;
using VKXMLNodeList = QList<VKXMLNodePtr>;

class VKXMLNode : public VKObject {
    VK_DECLARE_CLASS()
public:
    VKXMLNode() = default;
    ~VKXMLNode() override;

    // The wrapper of a node: its existing wrapper, else a new one of the class that
    // classForNode() chooses with `receiver` as the receiving class. nullptr for no node and for
    // namespace nodes (libxml2 hands those out as temporary copies that no wrapper may keep).
    static VKXMLNodePtr nodeWithImpl(_xmlNode *impl, const VKClass &receiver = staticClass());
    // The class a new wrapper of the node gets: the receiving class for a document node; the
    // document class's replacement for the node's qualified name when the node's document has a
    // wrapper and the hook answers; else VKXMLElement for elements and VKXMLNode otherwise.
    static const VKClass &classForNode(_xmlNode *impl, const VKClass &receiver);

    // Takes a node that has no wrapper yet: keeps it and enters this wrapper in the node's slot,
    // counted (flag clear). The object must already be held by a shared_ptr. Answers false, and
    // keeps nothing, when the slot already holds a wrapper: a node gets one wrapper for as long as
    // it lives, so a wrapper handed to one thread is never cut off because another thread wrapped
    // the same node at the same moment.
    virtual bool initWithImpl(_xmlNode *impl);

    _xmlNode *impl() const { return impl_; }
    bool isDetached() const { return detached_; }
    // YES on a wrapper that did not own its node: the node stops holding the wrapper and the
    // wrapper owns the node. NO only changes the field (the caller restores the counted
    // reference, as addChild does).
    void setDetached(bool detached);

    // Names and values.
    QString name() const;      // qualified name; null string without a node
    QString localName() const; // null string without a node
    // The text as the document holds it: references were replaced once, when it was parsed.
    QString stringValue() const;
    void setStringValue(const QString &value); // null string clears the content
    bool boolValue() const;
    QString XMLString() const; // formatted, UTF-8; a document with its XML declaration
    QString description() const { return XMLString(); }
    QString XPath() const; // libxml2's path of the node; null without a node

    size_t hash() const;
    bool isEqual(const VKXMLNode &other) const;

    // Tree.
    int childCount() const;
    VKXMLNodeList children() const; // every child node in order; empty when none
    std::shared_ptr<VKXMLDocument> rootDocument() const;
    void addChild(const VKXMLNodePtr &child);
    virtual void remove();
    // A deep copy of the subtree (of the whole document for a document) in a new wrapper of the
    // receiver's class that owns it. Fields a subclass adds are not copied.
    VKXMLNodePtr copy() const;

    // XPath 1.0 from this node, in the document's XPath context (with the root element's
    // namespace prefixes). The selected nodes in document order; an empty list when the result is
    // no node set or an empty one, or when the document has no XPath context; an XML error when
    // evaluation fails, also when it passes kMaximumXPathOperations (queries may come from a
    // device, and a nested one can cost billions of steps on a small document).
    Result<VKXMLNodeList> nodesForXPath(const QString &expression) const;
    static constexpr unsigned long kMaximumXPathOperations = 1000000;
    VKXMLNodePtr nodeForXPath(const QString &expression) const;

    // Cuts off every wrapper of the tree below (and including) `top` and drops the references
    // the nodes hold, before libxml2 frees the nodes. The wrapper `except` keeps its state.
    static void releaseWrappersOfTree(_xmlNode *top, const VKXMLNode *except = nullptr);

protected:
    // Frees the owned tree; called by the destructor of the owning wrapper.
    void freeOwnedTree();

    _xmlNode *impl_ = nullptr;
    bool detached_ = false;

private:
    friend class VKXMLDocument;
    void cutOff();

    // The counted reference the node holds while the flag is clear.
    std::shared_ptr<VKXMLNode> heldByNode_;
};

} // namespace pravon

Q_DECLARE_METATYPE(pravon::VKXMLNodePtr)
