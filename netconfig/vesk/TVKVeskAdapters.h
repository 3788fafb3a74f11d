// The adapters document: which adapters exist, by resource type or by name. Its "io:Adapter"
// elements are TVKVeskAdapter elements. Thread: that of the document.
#pragma once

#include "devicekit/xml/VKXMLDocument.h"
#include "netconfig/vesk/TVKVeskAdapter.h"

namespace pravon {

using TVKVeskAdapterPtr = std::shared_ptr<TVKVeskAdapter>;

class TVKVeskAdapters : public VKXMLDocument {
    VK_DECLARE_CLASS()
public:
    // The first io:Adapter whose resource node has that type; null for none or a null type.
    TVKVeskAdapterPtr adapterWithType(const QString &type) const;
    // All of them; empty for none or a null type.
    QList<TVKVeskAdapterPtr> adaptersWithType(const QString &type) const;
    // The last io:Adapter child of the root whose HardwareConfig/Name equals the name ignoring case.
    TVKVeskAdapterPtr adapterWithName(const QString &name) const;

    // The element hook of the adapters documents.
    static const VKClass *adapterReplacementClass(const QString &qualifiedName);
};

} // namespace pravon
