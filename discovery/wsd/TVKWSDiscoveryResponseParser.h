// Reads one WS-Discovery response datagram (a SOAP envelope) into the valid ProbeMatch records
// that carry the maker's vendor extension. Namespace prefixes are those the envelope element
// itself declares: a namespace declared only on an inner element is not found, and the match
// yields nothing.
//
// Threads: one parser per datagram, used by one thread. Owns: the parsed document. Outside
// input: the datagram is bounded (MaxResponseSize), the parser never loads anything from the
// network and never expands entities, and at most MaxProbeMatches matches and MaxAddresses
// addresses per match are read.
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

    explicit TVKWSDiscoveryResponseParser(QByteArray data,
                                          TVKWSDiscoveryNamespaces namespaces = TVKWSDiscoveryNamespaces::current());
    ~TVKWSDiscoveryResponseParser();
    TVKWSDiscoveryResponseParser(const TVKWSDiscoveryResponseParser &) = delete;
    TVKWSDiscoveryResponseParser &operator=(const TVKWSDiscoveryResponseParser &) = delete;

    // The valid response infos of the datagram, in document order; empty when there are none.
    QList<std::shared_ptr<TVKWSDiscoveryResponseInfo>> parse();

    const QByteArray &data() const { return data_; }

private:
    struct Document;
    // The prefix the envelope declares for the element's namespace; empty when none.
    QString prefixForTagWithName(const QString &name) const;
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
