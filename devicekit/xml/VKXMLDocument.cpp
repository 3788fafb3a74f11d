/*
 * Parses bytes into a libxml2 tree, wraps it in a document object and gives that object ownership
 * of the tree. documentWithData loads the library, installs the entity loader, parses under two
 * scope guards and passes the tree to initWithImpl, which marks it as owned; the destructor frees
 * it on that mark. An XPath context is built on first demand and kept with the document. The
 * entity loader is shared by the whole process, while the refusal counter belongs to each thread.
 */
#include "devicekit/xml/VKXMLDocument.h"

#include "devicekit/xml/VKXMLInternals.h"

#include <mutex>

namespace pravon {

using namespace vkxml;

namespace {

// Documents of devices are parsed with no network access and no file access: every external
// entity and external DTD subset is refused while such a parse runs on this thread.
thread_local int refusingExternalEntities = 0;
// Written once inside call_once, before entityLoader is installed, and only read afterwards.
xmlExternalEntityLoader previousLoader = nullptr;

// libxml2 has one loader per process, so parses by other code arrive here too; outside a refusing
// scope they are passed on to the loader that was set before.
xmlParserInputPtr entityLoader(const char *URL, const char *ID, xmlParserCtxtPtr context) {
    if (refusingExternalEntities > 0)
        return nullptr;
    return previousLoader ? previousLoader(URL, ID, context) : nullptr;
}

void installEntityLoader(const VKXML2Library &xml) {
    static std::once_flag once;
    // A second run would save entityLoader as its own predecessor, and each forwarded request
    // would then call itself without end.
    std::call_once(once, [&xml] {
        xml.xmlInitParser();
        previousLoader = xml.xmlGetExternalEntityLoader();
        xml.xmlSetExternalEntityLoader(entityLoader);
    });
}

// Counts instead of setting a flag, so that scopes can nest: 0, 1, 2, back to 1 still refuses, and
// only the outermost end allows loading again.
class RefuseExternalEntities {
public:
    RefuseExternalEntities() { ++refusingExternalEntities; }
    ~RefuseExternalEntities() { --refusingExternalEntities; }
};

Result<std::shared_ptr<VKObject>> makeResult(const VKClass &receiver, const QByteArray &data) {
    auto document = VKXMLDocument::documentWithData(data, receiver);
    if (!document)
        return document.error();
    return std::static_pointer_cast<VKObject>(document.value());
}

} // namespace

const VKClass &VKXMLDocument::staticClass() {
    static VKClass cls(QStringLiteral("VKXMLDocument"), &VKXMLNode::staticClass());
    static const VKClass &done =
        cls.setNodeFactory(VKClass::nodeFactoryFor<VKXMLDocument>()).setResultFactory(makeResult).registered();
    return done;
}

VKXMLDocument::~VKXMLDocument() {
    // The context points into the tree, so it goes before the tree does.
    if (context_) {
        loadedLibrary().xmlXPathFreeContext(context_);
        context_ = nullptr;
    }
    if (impl_ && detached_) {
        xmlNodePtr node = impl_;
        // Wrappers held elsewhere may outlive the document; they are cut off while the nodes still
        // exist, since afterwards they would point to freed memory.
        releaseWrappersOfTree(node);
        loadedLibrary().xmlFreeDoc(reinterpret_cast<xmlDocPtr>(node));
    }
    impl_ = nullptr;
}

Result<VKXMLDocumentPtr> VKXMLDocument::documentWithData(const QByteArray &data, const VKClass &receiver) {
    if (data.isEmpty())
        return Error(XMLErrorDomain(), 0);
    // Runs before the parse call, which takes the size as an int.
    if (data.size() > kMaxDocumentSize) {
        return Error(XMLErrorDomain(), kDocumentTooLargeCode,
                     {{Error::LocalizedDescriptionKey,
                       QStringLiteral("The document is larger than %1 bytes").arg(kMaxDocumentSize)},
                      {QStringLiteral("severity"), int(XML_ERR_FATAL)}});
    }
    // makesNodes() looks at the class's own factory only, so a document subclass that sets none is
    // parsed as a plain VKXMLDocument.
    const VKClass &cls = receiver.isSubclassOf(staticClass()) && receiver.makesNodes() ? receiver : staticClass();

    const Result<const VKXML2Library *> &loaded = VKXML2Library::load();
    if (!loaded) {
        return Error::make(XMLErrorDomain(), kLibraryUnavailableCode, loaded.error().localizedDescription(),
                           loaded.error());
    }
    const VKXML2Library &xml = *loaded.value();
    installEntityLoader(xml);
    // Both guards last until the function returns and thus cover the whole parse.
    QuietErrors quiet(xml);
    RefuseExternalEntities refuse;
    xmlParserCtxtPtr parser = xml.xmlNewParserCtxt();
    if (!parser)
        return Error(XMLErrorDomain(), XML_ERR_NO_MEMORY);
    // NOENT replaces entity references by their content and DTDATTR adds default attributes from
    // the DTD. Either can ask for an external resource; such requests reach entityLoader and are
    // refused here. NOBLANKS drops ignorable whitespace nodes.
    const int options = XML_PARSE_NOBLANKS | XML_PARSE_NOENT | XML_PARSE_DTDATTR | XML_PARSE_NONET |
                        XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    xmlDocPtr parsed =
        xml.xmlCtxtReadMemory(parser, data.constData(), int(data.size()), nullptr, nullptr, options);
    if (!parsed) {
        // The error record lives inside the parser context, so it must be read before the context
        // is freed.
        Error error = errorFromRecord(&parser->lastError).value_or(Error(XMLErrorDomain(), XML_ERR_INTERNAL_ERROR));
        xml.xmlFreeParserCtxt(parser);
        return error;
    }
    xml.xmlFreeParserCtxt(parser);

    // Until initWithImpl succeeds, the tree belongs to this function, which is why both failure
    // branches free it; after that the document's destructor does.
    auto document = std::dynamic_pointer_cast<VKXMLDocument>(cls.makeNode());
    if (!document) {
        xml.xmlFreeDoc(parsed);
        return Error(XMLErrorDomain(), XML_ERR_INTERNAL_ERROR);
    }
    if (!document->initWithImpl(reinterpret_cast<xmlNodePtr>(parsed))) {
        xml.xmlFreeDoc(parsed);
        return Error(XMLErrorDomain(), XML_ERR_INTERNAL_ERROR);
    }
    return document;
}

bool VKXMLDocument::initWithImpl(xmlNodePtr impl) {
    if (!VKXMLNode::initWithImpl(impl))
        return false;
    // Set only after the base class accepted the node, so a failed initialisation does not claim
    // the tree.
    setDetached(true);
    return true;
}

VKXMLElementPtr VKXMLDocument::rootElement() const {
    if (!impl_)
        return nullptr;
    return std::dynamic_pointer_cast<VKXMLElement>(
        nodeWithImpl(loadedLibrary().xmlDocGetRootElement(documentImpl())));
}

xmlXPathContextPtr VKXMLDocument::XPathContext() {
    if (context_)
        return context_;
    if (!impl_)
        return nullptr;
    const VKXML2Library &xml = loadedLibrary();
    xmlXPathContextPtr context = xml.xmlXPathNewContext(documentImpl());
    if (!context)
        return nullptr;
    // Set on this context alone, so errors in its expressions go to the ignoring handler.
    context->error = vkxml::ignoreStructuredError;
    // Frees the context as well as logging, so each caller must return at once; context_ is still
    // null then, and the next call starts afresh.
    const auto failed = [&xml, context](const xmlChar *prefix, const xmlChar *href) {
        const auto text = [](const xmlChar *s) {
            return s ? QString::fromUtf8(reinterpret_cast<const char *>(s)) : QStringLiteral("(null)");
        };
        log(LogLevel::Error, QStringLiteral("Unable to register a namespace with prefix=%1and href=%2\n")
                   .arg(text(prefix), text(href)));
        xml.xmlXPathFreeContext(context);
    };
    if (xmlNodePtr root = xml.xmlDocGetRootElement(documentImpl())) {
        // Reads the declarations on the root element only; a prefix declared deeper in the tree is
        // not registered by this loop.
        for (xmlNsPtr ns = root->nsDef; ns; ns = ns->next) {
            // The default namespace has no prefix to register; the class's own prefixes reach it.
            if (!ns->prefix)
                continue;
            if (xml.xmlXPathRegisterNs(context, ns->prefix, ns->href) != 0) {
                failed(ns->prefix, ns->href);
                return nullptr;
            }
        }
    }
    // Registered last: a prefix of the class means its URI, whatever the document bound it to.
    for (const auto &[prefix, uri] : XPathNamespaces()) {
        // The byte arrays are named because xp and xu point into them and must stay valid through
        // the registration and the log call.
        const QByteArray p = prefix.toUtf8(), u = uri.toUtf8();
        const auto *xp = reinterpret_cast<const xmlChar *>(p.constData());
        const auto *xu = reinterpret_cast<const xmlChar *>(u.constData());
        if (p.isEmpty() || xml.xmlXPathRegisterNs(context, xp, xu) != 0) {
            failed(xp, xu);
            return nullptr;
        }
    }
    // Stored only when every prefix is registered, so a half-filled context is never reused.
    context_ = context;
    return context_;
}

QByteArray VKXMLDocument::XMLData() const {
    return XMLString().toUtf8();
}

} // namespace pravon
