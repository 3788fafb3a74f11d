// Reads one WS-Discovery response datagram (a SOAP envelope) into the valid ProbeMatch records
// that carry the maker's vendor extension. Elements are matched by namespace URI; the namespaces
// are those the envelope element itself declares, with any prefix or as its default namespace: a
// namespace declared only on an inner element is not found, and the match yields nothing.
//
// Threads: one parser per datagram, used by one thread. Owns: the parsed document. Outside
// input: the datagram is bounded (MaxResponseSize), a datagram with a document type (and so
// with entity declarations) is refused, the parser never loads anything from the network, at
// most MaxProbeMatches matches and MaxAddresses addresses per match are read, and a field value
// longer than MaxFieldLength bytes is dropped.
#pragma once

#include "discovery/wsd/TVKWSDiscoveryNamespaces.h"
#include "discovery/wsd/TVKWSDiscoveryResponseInfo.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace pravon {

class TVKWSDiscoveryResponseParser {
public:
    static constexpr qsizetype MaxResponseSize = 64 * 1024;
    static constexpr int MaxProbeMatches = 64;
    static constexpr int MaxAddresses = 32;
    static constexpr qsizetype MaxFieldLength = 4096;

    explicit TVKWSDiscoveryResponseParser(QByteArray data,
                                          TVKWSDiscoveryNamespaces namespaces = TVKWSDiscoveryNamespaces::current());
    ~TVKWSDiscoveryResponseParser();
    TVKWSDiscoveryResponseParser(const TVKWSDiscoveryResponseParser &) = delete;
    TVKWSDiscoveryResponseParser &operator=(const TVKWSDiscoveryResponseParser &) = delete;

    // The valid response infos of the datagram, in document order; empty when there are none,
    // and when libxml2 cannot be loaded (logged as an error). The first parse loads libxml2.
    QList<std::shared_ptr<TVKWSDiscoveryResponseInfo>> parse();

    const QByteArray &data() const { return data_; }

private:
    struct Document;
    // Prefixes the paths are written with (bound by makeXPathContext).
    static constexpr const char *SOAPPrefix = "soap";
    static constexpr const char *DiscoveryPrefix = "wsd";
    static constexpr const char *VendorPrefix = "ve";
    static constexpr const char *DeviceIDPrefix = "pwg";
    static constexpr const char *DictionaryPrefix = "dict";

    // The URI of the element's namespace when the envelope element declares it (with a prefix
    // or as its default namespace); nullopt when it does not.
    std::optional<QString> namespaceForTagWithName(const QString &name) const;
    // A new XPath context (the caller frees it) over the document with `node` as context node.
    void *makeXPathContext(void *node) const;
    std::shared_ptr<TVKWSDiscoveryResponseInfo> parseProbeMatch(void *node) const;
    // The string values of the nodes of `path` from `node`; nullopt on a path error.
    std::optional<QStringList> valuesForPath(void *node, const QString &path, int limit) const;
    QString rootDescription() const;

    const QByteArray data_;
    const TVKWSDiscoveryNamespaces namespaces_;
    std::unique_ptr<Document> document_;
    bool parsed_ = false;
};

} // namespace pravon
