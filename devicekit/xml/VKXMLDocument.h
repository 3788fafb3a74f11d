// VKXMLDocument: a parsed XML document (the result class of Vesk requests and the base of every
// Vesk device document). Parsing never touches the network or the file system: no external DTD
// subset or external entity is loaded, and documents larger than kMaxDocumentSize are refused.
// The document owns its libxml2 tree and its XPath context, in which the namespace prefixes
// declared on the root element and those the document class names are registered.
//
// Thread: parsed on the thread of the access operation, then read from any thread: a session's
// cached result is read by its queue (path expressions) and by the main thread (completions) at
// once, so XPath queries on one document take turns on its shared context (XPathMutex()). Owns:
// the tree and the XPath context.
#pragma once

#include "devicekit/xml/VKXMLElement.h"

#include <QByteArray>
#include <mutex>

struct _xmlXPathContext;
struct _xmlDoc;

namespace pravon {

class VKXMLDocument;
using VKXMLDocumentPtr = std::shared_ptr<VKXMLDocument>;

class VKXMLDocument : public VKXMLNode {
    VK_DECLARE_CLASS()
public:
    // The largest body parsed; a larger one is refused with kDocumentTooLargeCode.
    static constexpr qsizetype kMaxDocumentSize = 4 * 1024 * 1024;
    // Code of the XML error for a body above kMaxDocumentSize (libxml2's own codes are >= 0).
    static constexpr int kDocumentTooLargeCode = -1;
    // Code of the XML error when libxml2 cannot be loaded (the loader's error is the underlying
    // error); nothing is parsed.
    static constexpr int kLibraryUnavailableCode = -2;

    VKXMLDocument() = default;
    ~VKXMLDocument() override;

    static QString XMLErrorDomain() { return QStringLiteral("com.qz.VeskKit.connect.xml"); }

    // The result-class constructor for the class `receiver` (VKXMLDocument or a subclass): empty
    // data gives the XML error code 0; malformed data libxml2's error; a missing libxml2
    // kLibraryUnavailableCode. The first call loads libxml2.
    static Result<VKXMLDocumentPtr> documentWithData(const QByteArray &data,
                                                     const VKClass &receiver = staticClass());
    // Typed convenience for a subclass T.
    template <class T>
    static Result<std::shared_ptr<T>> documentWithData(const QByteArray &data);

    bool initWithImpl(_xmlNode *impl) override;

    VKXMLElementPtr rootElement() const;
    // Made on first use: the prefixes the root element declares, then those of XPathNamespaces().
    // nullptr when a namespace cannot be registered, in which case the next request tries again.
    _xmlXPathContext *XPathContext();
    // Held while the XPath context is made or used.
    std::mutex &XPathMutex() const { return XPathMutex_; }
    // The prefixes, with their namespace URIs, that the queries of this document class are
    // written with. They make queries match by URI, whatever prefix the device chose or when it
    // used a default namespace (which has no prefix of its own to register). None here.
    virtual QList<std::pair<QString, QString>> XPathNamespaces() const { return {}; }
    QByteArray XMLData() const;
    void remove() override {}

    _xmlDoc *documentImpl() const { return reinterpret_cast<_xmlDoc *>(impl_); }

private:
    _xmlXPathContext *context_ = nullptr;
    mutable std::mutex XPathMutex_;
};

template <class T>
Result<std::shared_ptr<T>> VKXMLDocument::documentWithData(const QByteArray &data) {
    auto document = documentWithData(data, T::staticClass());
    if (!document)
        return document.error();
    return std::static_pointer_cast<T>(document.value());
}

} // namespace pravon
