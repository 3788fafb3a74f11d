/*
 * Turns one response datagram into a list of device descriptions with libxml2, which is loaded at
 * run time and called through a function table. parse() reads the data once into a Document,
 * selects the ProbeMatch elements by XPath and hands each to parseProbeMatch(), which fetches its
 * fields through valuesForPath(). Those helpers dereference document_, so they may run only after
 * a successful read. Input is bounded throughout: datagram size, number of matches, number of
 * addresses and length of each value. Matches that lack a required field are left out of the
 * result.
 */
#include "discovery/wsd/TVKWSDiscoveryResponseParser.h"

#include "base/logging/TVKLog.h"
#include "devicekit/deviceid/VKDeviceIDParser.h"
#include "devicekit/xml/VKXML2Library.h"

#include <arpa/inet.h>
#include <vector>

namespace pravon {

namespace {

const QString MakerPrefix = QStringLiteral("QZ ");
// Longest text of the envelope written into a log line.
constexpr qsizetype MaxLoggedRootLength = 4096;

// libxml2 keeps text as UTF-8; a null pointer becomes an empty string.
QString fromXml(const xmlChar *text) {
    return text ? QString::fromUtf8(reinterpret_cast<const char *>(text)) : QString();
}

// libxml2 reports through this while parsing outside input: nothing is printed.
void ignoreXmlError(void *, xmlErrorPtr) {}

// The array must outlive any pointer taken from it. The call sites use it as a temporary inside
// the call, where it lives until the whole expression ends.
QByteArray toXml(const QString &text) {
    return text.toUtf8();
}

// The text of the node's text and CDATA descendants, in document order; nullopt when it would
// pass `limit` bytes. Entity references are never followed (documents that declare entities are
// refused before this).
std::optional<QString> boundedNodeText(xmlNodePtr node, qsizetype limit) {
    QByteArray text;
    const auto append = [&](xmlNodePtr textNode) {
        if (textNode->content)
            text += reinterpret_cast<const char *>(textNode->content);
        // The limit counts UTF-8 bytes, not characters, and is tested after each node, so at most
        // one node's text is added beyond it before the value is refused.
        return text.size() <= limit;
    };
    // The path may select a text node directly, which has no children to walk.
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE)
        return append(node) ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt;
    // Each entry is the first node of a sibling chain still to be walked. An explicit stack is
    // used instead of recursion, so deeply nested elements cannot exhaust the call stack.
    std::vector<xmlNodePtr> pending{node->children};
    while (!pending.empty()) {
        // The entry is null when the element entered before was the last of its siblings; the loop
        // below then ends at once.
        xmlNodePtr current = pending.back();
        pending.pop_back();
        for (; current; current = current->next) {
            if (current->type == XML_TEXT_NODE || current->type == XML_CDATA_SECTION_NODE) {
                if (!append(current))
                    return std::nullopt;
            } else if (current->type == XML_ELEMENT_NODE && current->children) {
                // Depth first in document order: the siblings wait below the children.
                pending.push_back(current->next);
                // Pushed last so that it is popped first. For x<b>y</b>z, the walk appends x,
                // pushes z and then y, and leaves the chain; y is popped next and z after it,
                // giving "xyz".
                pending.push_back(current->children);
                break;
            }
        }
    }
    return QString::fromUtf8(text);
}

// An empty name stays empty, so that a missing model name is not turned into a bare prefix that
// would pass isValid(). The prefix includes its space: "QZ 100" is kept as it is, while "100"
// becomes "QZ 100".
QString withMakerPrefix(const QString &name) {
    if (name.isEmpty() || name.startsWith(MakerPrefix))
        return name;
    return MakerPrefix + name;
}

// inet_pton answers 1 only for a complete dotted address, so host names and short forms such as
// "192.168.1" are refused.
bool isIPv4Address(const QString &text) {
    in_addr address{};
    return inet_pton(AF_INET, text.toLatin1().constData(), &address) == 1;
}

bool isIPv6Address(const QString &text) {
    in6_addr address{};
    return inet_pton(AF_INET6, text.toLatin1().constData(), &address) == 1;
}

} // namespace

// The parsed datagram with the libxml2 table it was parsed through (loaded before any document).
struct TVKWSDiscoveryResponseParser::Document {
    explicit Document(const VKXML2Library &library) : xml(library) {}
    // Also frees a document that parse() refuses, since that one is destroyed without being moved
    // into document_.
    ~Document() {
        if (doc)
            xml.xmlFreeDoc(doc);
    }
    // A copy would free the same document twice.
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    const VKXML2Library &xml;
    xmlDocPtr doc = nullptr;
    // Points into doc and is freed along with it.
    xmlNodePtr root = nullptr;
};

// Only stores the input; reading starts with the first parse().
TVKWSDiscoveryResponseParser::TVKWSDiscoveryResponseParser(QByteArray data, TVKWSDiscoveryNamespaces namespaces)
    : data_(std::move(data)), namespaces_(std::move(namespaces)) {}

// Defined here, where Document is a complete type and can be destroyed.
TVKWSDiscoveryResponseParser::~TVKWSDiscoveryResponseParser() = default;

// Answers the URI for a tag only if the root element itself declares it; declarations on inner
// elements are not looked at. Needs document_ to be set.
std::optional<QString> TVKWSDiscoveryResponseParser::namespaceForTagWithName(const QString &name) const {
    auto declared = [this](const QString &uri) -> std::optional<QString> {
        const QByteArray href = toXml(uri);
        for (xmlNsPtr ns = document_->root->nsDef; ns; ns = ns->next) {
            if (ns->href && href == reinterpret_cast<const char *>(ns->href))
                return uri; // with a prefix or as the envelope's default namespace
        }
        return std::nullopt;
    };
    // The SOAP version is not known beforehand, so 1.1 is tried first and 1.2 after it.
    if (name == QLatin1String("Body")) {
        if (auto soap11 = declared(TVKWSDiscoveryNamespaces::SOAP11Envelope))
            return soap11;
        return declared(TVKWSDiscoveryNamespaces::SOAP12Envelope);
    }
    if (name == QLatin1String("ProbeMatches") || name == QLatin1String("ProbeMatch"))
        return declared(TVKWSDiscoveryNamespaces::Discovery);
    if (name == QLatin1String("VendorExtension"))
        return declared(namespaces_.vendorExtension);
    if (name == QLatin1String("DeviceId"))
        return declared(namespaces_.deviceID);
    if (name == QLatin1String("UUID") || name == QLatin1String("IPv4Address") ||
        name == QLatin1String("IPv6Addresses") || name == QLatin1String("IPv6Address") ||
        name == QLatin1String("Hostname"))
        return declared(namespaces_.dictionary);
    TVKLog(LogLevel::Debug, "[TVKWSDiscoveryResponseParser] - Unknown tag with name: %@", name);
    return std::nullopt;
}

// The caller owns the returned context and must release it with xmlXPathFreeContext(). One tag
// stands for each prefix below, since tags of the same group share a namespace.
void *TVKWSDiscoveryResponseParser::makeXPathContext(void *node) const {
    const VKXML2Library &xml = document_->xml;
    xmlXPathContextPtr context = xml.xmlXPathNewContext(document_->doc);
    if (!context)
        return nullptr;
    // The paths are written with prefixes of our own, each bound to the URI the envelope declares
    // for its elements; a namespace the envelope does not declare stays unbound and its paths fail.
    const std::pair<const char *, const char *> prefixes[] = {{SOAPPrefix, "Body"},
                                                              {DiscoveryPrefix, "ProbeMatch"},
                                                              {VendorPrefix, "VendorExtension"},
                                                              {DeviceIDPrefix, "DeviceId"},
                                                              {DictionaryPrefix, "UUID"}};
    for (const auto &[prefix, tag] : prefixes) {
        // libxml2 copies the URI on registration, so the temporary array may go away afterwards.
        if (const std::optional<QString> uri = namespaceForTagWithName(QLatin1String(tag)))
            xml.xmlXPathRegisterNs(context, reinterpret_cast<const xmlChar *>(prefix),
                                   reinterpret_cast<const xmlChar *>(toXml(*uri).constData()));
    }
    // Relative paths start at this node: the root for finding matches, one ProbeMatch for reading
    // its fields.
    context->node = static_cast<xmlNodePtr>(node);
    return context;
}

// Nullopt means that the path could not be evaluated, for instance because its prefix is unbound;
// an empty list means that it matched nothing or that each value was too long. The limit counts
// nodes looked at, so a dropped value uses up a place.
std::optional<QStringList> TVKWSDiscoveryResponseParser::valuesForPath(void *node, const QString &path,
                                                                       int limit) const {
    auto context = static_cast<xmlXPathContextPtr>(makeXPathContext(node));
    if (!context)
        return std::nullopt;
    const VKXML2Library &xml = document_->xml;
    // The handler is libxml2 state that outlasts this call, so it is set just around the
    // evaluation and cleared again after it.
    xml.xmlSetStructuredErrorFunc(nullptr, ignoreXmlError);
    xmlXPathObjectPtr result =
        xml.xmlXPathEvalExpression(reinterpret_cast<const xmlChar *>(toXml(path).constData()), context);
    xml.xmlSetStructuredErrorFunc(nullptr, nullptr);
    std::optional<QStringList> values;
    if (result && result->type == XPATH_NODESET) {
        values = QStringList();
        // An evaluation without matches may leave nodesetval null, which counts as zero nodes.
        const int count = result->nodesetval ? result->nodesetval->nodeNr : 0;
        for (int i = 0; i < count && i < limit; ++i) {
            // A value past the bound is dropped, not cut.
            if (std::optional<QString> text = boundedNodeText(result->nodesetval->nodeTab[i], MaxFieldLength))
                values->append(*text);
        }
    }
    // Frees only the result list. The nodes belong to the document, and their text has already
    // been copied.
    if (result)
        xml.xmlXPathFreeObject(result);
    xml.xmlXPathFreeContext(context);
    return values;
}

QString TVKWSDiscoveryResponseParser::rootDescription() const {
    const VKXML2Library &xml = document_->xml;
    xmlBufferPtr buffer = xml.xmlBufferCreate();
    if (!buffer)
        return QString();
    xml.xmlNodeDump(buffer, document_->doc, document_->root, 0, 0);
    // The content belongs to the buffer, so it is copied into a QString before the buffer is
    // freed.
    QString text = fromXml(xml.xmlBufferContent(buffer));
    xml.xmlBufferFree(buffer);
    // A longer dump keeps its first 4096 characters and gains "...", which makes 4099 in all.
    if (text.size() > MaxLoggedRootLength)
        text = text.left(MaxLoggedRootLength) + QStringLiteral("...");
    return text;
}

QList<std::shared_ptr<TVKWSDiscoveryResponseInfo>> TVKWSDiscoveryResponseParser::parse() {
    QList<std::shared_ptr<TVKWSDiscoveryResponseInfo>> infos;
    // The data is read once, whether or not that succeeds. Later calls build a new list from the
    // same document, or return an empty one after a failure.
    if (!parsed_) {
        parsed_ = true;
        QString failure;
        if (data_.isEmpty()) {
            failure = QStringLiteral("Input data is nil");
        } else if (data_.size() > MaxResponseSize) {
            // The size is tested before the data reaches xmlReadMemory(), which takes the length
            // as an int.
            failure = QStringLiteral("Input data is too large");
        } else if (const Result<const VKXML2Library *> &loaded = VKXML2Library::load(); !loaded) {
            // Logged as an error, unlike a malformed datagram, because without the library no
            // response can be read.
            TVKLog(LogLevel::Error, "[TVKWSDiscoveryResponseParser] - Cannot parse responses: %@",
                   loaded.error().localizedDescription());
            failure = loaded.error().localizedDescription();
        } else {
            const VKXML2Library &xml = *loaded.value();
            auto document = std::make_unique<Document>(xml);
            xml.xmlSetStructuredErrorFunc(nullptr, ignoreXmlError);
            // XML_PARSE_NONET keeps libxml2 from fetching anything over the network. Recovery is
            // not asked for, so a malformed datagram yields a null document instead of a partial
            // tree.
            document->doc = xml.xmlReadMemory(data_.constData(), int(data_.size()), nullptr, nullptr,
                                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
            xml.xmlSetStructuredErrorFunc(nullptr, nullptr);
            document->root = document->doc ? xml.xmlDocGetRootElement(document->doc) : nullptr;
            // Tested before the root, so that a document with a type declaration is refused even
            // when its root element is fine.
            if (document->doc && (document->doc->intSubset || document->doc->extSubset)) {
                // A document type may declare entities, whose expansion turns a datagram into
                // any amount of text: no responder needs one.
                failure = QStringLiteral("Input data declares a document type");
            } else if (document->root) {
                // From here the member owns the document, and the XPath helpers may be used.
                document_ = std::move(document);
            } else {
                // libxml2 messages usually end with a line break, hence the trimming.
                const xmlError *error = xml.xmlGetLastError();
                failure = error && error->message
                              ? fromXml(reinterpret_cast<const xmlChar *>(error->message)).trimmed()
                              : QStringLiteral("Not an XML document");
            }
        }
        if (!document_) {
            TVKLog(LogLevel::Debug,
                   "[TVKWSDiscoveryResponseParser] - Failed to start parsing. Cannot create XML document from input "
                   "data. Error: %@",
                   failure);
        }
    }
    if (!document_)
        return infos;

    // The path is relative to the root, so the root's own name is not tested. With the prefixes s
    // and d it would read "s:Body/d:ProbeMatches/d:ProbeMatch".
    const QString path = QStringLiteral("%1:Body/%2:ProbeMatches/%2:ProbeMatch")
                             .arg(QLatin1String(SOAPPrefix), QLatin1String(DiscoveryPrefix));
    const VKXML2Library &xml = document_->xml;
    auto context = static_cast<xmlXPathContextPtr>(makeXPathContext(document_->root));
    if (!context)
        return infos;
    xml.xmlSetStructuredErrorFunc(nullptr, ignoreXmlError);
    xmlXPathObjectPtr matches =
        xml.xmlXPathEvalExpression(reinterpret_cast<const xmlChar *>(toXml(path).constData()), context);
    xml.xmlSetStructuredErrorFunc(nullptr, nullptr);
    // Zero covers a failed evaluation as well as an empty result; the log text below tells the two
    // apart by whether a result object exists.
    const int count = matches && matches->type == XPATH_NODESET && matches->nodesetval ? matches->nodesetval->nodeNr : 0;
    if (count == 0) {
        TVKLog(LogLevel::Debug, "[TVKWSDiscoveryResponseParser] - Parser did finish with error: %@\n%@\n",
               matches ? QStringLiteral("There are no probe matches elements for input data")
                       : QStringLiteral("Invalid path expression"),
               rootDescription());
    }
    // Matches past MaxProbeMatches are ignored, which bounds the work one datagram can cause.
    for (int i = 0; i < count && i < MaxProbeMatches; ++i) {
        xmlNodePtr node = matches->nodesetval->nodeTab[i];
        if (!node || node->type != XML_ELEMENT_NODE) {
            TVKLog(LogLevel::Debug, "[TVKWSDiscoveryResponseParser] - Cannot parse probe match because it has incorrect type");
            continue;
        }
        std::shared_ptr<TVKWSDiscoveryResponseInfo> info = parseProbeMatch(node);
        // Answers from hosts without the vendor extension end here, as they yield neither a UUID
        // nor a model name.
        if (info && info->isValid())
            infos.append(info);
    }
    // Freed only after the loop, which reads its node list.
    if (matches)
        xml.xmlXPathFreeObject(matches);
    xml.xmlXPathFreeContext(context);
    return infos;
}

// Each field is read on its own; a missing one is logged and left empty, and the rest are still
// read. Whether the result is usable is decided by isValid() in parse().
std::shared_ptr<TVKWSDiscoveryResponseInfo> TVKWSDiscoveryResponseParser::parseProbeMatch(void *node) const {
    auto info = std::make_shared<TVKWSDiscoveryResponseInfo>();
    const QString vendor = QLatin1String(VendorPrefix);
    const QString deviceIDPrefix = QLatin1String(DeviceIDPrefix);
    // Builds the path of a direct child of the vendor extension; with the prefixes v and x, UUID
    // gives "v:VendorExtension/x:UUID".
    auto single = [&](const QString &prefix, const QString &name) {
        return QStringLiteral("%1:%2/%3:%4").arg(vendor, QStringLiteral("VendorExtension"), prefix, name);
    };
    auto dictionary = [](const QString &) { return QString(QLatin1String(DictionaryPrefix)); };
    auto failed = [&](const char *message) { TVKLog(LogLevel::Debug, message, rootDescription()); };

    const std::optional<QStringList> uuid = valuesForPath(node, single(dictionary(QStringLiteral("UUID")), QStringLiteral("UUID")), 1);
    if (uuid && !uuid->isEmpty()) {
        QString text = uuid->first();
        // "urn:uuid:4D5E" becomes "4d5e". The browser uses this text as its table key, so one
        // device must give the same spelling each time.
        text.remove(QStringLiteral("urn:"));
        text.remove(QStringLiteral("uuid:"));
        info->deviceUUID = text.toLower();
    } else {
        failed("[TVKWSDiscoveryResponseParser] - Cannot parse UUID value. \n%@");
    }

    const std::optional<QStringList> v4 =
        valuesForPath(node, single(dictionary(QStringLiteral("IPv4Address")), QStringLiteral("IPv4Address")), MaxAddresses);
    if (v4 && !v4->isEmpty()) {
        for (const QString &value : *v4) {
            const QString address = value.trimmed();
            if (!address.isEmpty() && isIPv4Address(address) && address != QLatin1String("0.0.0.0"))
                info->IPv4Addresses.insert(address);
        }
    } else {
        failed("[TVKWSDiscoveryResponseParser] - Cannot parse IPv4 value.\n%@");
    }

    const QString v6Path = QStringLiteral("%1:%2/%3:%4/%5:%6")
                               .arg(vendor, QStringLiteral("VendorExtension"),
                                    dictionary(QStringLiteral("IPv6Addresses")), QStringLiteral("IPv6Addresses"),
                                    dictionary(QStringLiteral("IPv6Address")), QStringLiteral("IPv6Address"));
    const std::optional<QStringList> v6 = valuesForPath(node, v6Path, MaxAddresses);
    if (v6 && !v6->isEmpty()) {
        for (const QString &value : *v6) {
            const QString address = value.trimmed();
            // Lower case makes "FE80::1" and "fe80::1" a single entry.
            if (!address.isEmpty() && isIPv6Address(address))
                info->IPv6Addresses.insert(address.toLower());
        }
    } else {
        failed("[TVKWSDiscoveryResponseParser] - Cannot parse IPv6 value.\n%@");
    }

    const std::optional<QStringList> host =
        valuesForPath(node, single(dictionary(QStringLiteral("Hostname")), QStringLiteral("Hostname")), 1);
    if (host && !host->isEmpty())
        info->hostName = host->first();
    else
        failed("[TVKWSDiscoveryResponseParser] - Cannot parse Host Name value. \n%@");

    const std::optional<QStringList> deviceID = valuesForPath(node, single(deviceIDPrefix, QStringLiteral("DeviceId")), 1);
    if (deviceID && !deviceID->isEmpty()) {
        // A string the parser does not accept leaves the model name empty, so the match is later
        // dropped as invalid.
        if (const std::optional<VKDeviceIDParser> parser = VKDeviceIDParser::parserWithDeviceIDString(deviceID->first())) {
            info->modelName = withMakerPrefix(parser->modelName().value_or(QString()));
            info->deviceDescription = withMakerPrefix(parser->deviceDescription().value_or(QString()));
        }
    } else {
        failed("[TVKWSDiscoveryResponseParser] - Cannot parse Model Name value. \n%@");
    }

    // Capabilities are derived from the model name alone and exclude each other: "QZ Skivorn 20"
    // counts as a scanner only, "QZ 100" as a printer only. Without a model name both stay false.
    if (!info->modelName.isEmpty()) {
        const QString lower = info->modelName.toLower();
        info->scanCapable = lower.contains(QLatin1String("skivorn")) || lower.contains(QLatin1String("tarrow belvine"));
        info->printCapable = !info->scanCapable;
    }
    return info;
}

} // namespace pravon
