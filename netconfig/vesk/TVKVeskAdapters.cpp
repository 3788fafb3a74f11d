#include "netconfig/vesk/TVKVeskAdapters.h"

#include "netconfig/vesk/TVKVeskXPath.h"

namespace pravon {

const VKClass *TVKVeskAdapters::adapterReplacementClass(const QString &qualifiedName) {
    return qualifiedName == QLatin1String("io:Adapter") ? &TVKVeskAdapter::staticClass() : nullptr;
}

const VKClass &TVKVeskAdapters::staticClass() {
    static VKClass cls(QStringLiteral("TVKVeskAdapters"), &VKXMLDocument::staticClass());
    static const VKClass &done = cls.setNodeFactory(VKClass::nodeFactoryFor<TVKVeskAdapters>())
                                     .setReplacementHook(&TVKVeskAdapters::adapterReplacementClass)
                                     .registered();
    return done;
}

QList<TVKVeskAdapterPtr> TVKVeskAdapters::adaptersWithType(const QString &type) const {
    QList<TVKVeskAdapterPtr> adapters;
    if (type.isNull())
        return adapters;
    const QString expression = TVKVeskXPath::withLiteral(
        QStringLiteral("io:Adapter/map:ResourceNode/map:ResourceType[io:IoMgmtResourceType=%1]/../.."), type);
    for (const auto &node : TVKVeskXPath::nodesAt(*this, expression))
        if (auto adapter = std::dynamic_pointer_cast<TVKVeskAdapter>(node))
            adapters.append(adapter);
    return adapters;
}

TVKVeskAdapterPtr TVKVeskAdapters::adapterWithType(const QString &type) const {
    const auto adapters = adaptersWithType(type);
    return adapters.isEmpty() ? nullptr : adapters.first();
}

TVKVeskAdapterPtr TVKVeskAdapters::adapterWithName(const QString &name) const {
    const VKXMLElementPtr root = rootElement();
    if (name.isNull() || !root)
        return nullptr;
    TVKVeskAdapterPtr found;
    for (const auto &element : root->elements()) {
        auto adapter = std::dynamic_pointer_cast<TVKVeskAdapter>(element);
        if (!adapter || adapter->name() != QLatin1String("io:Adapter"))
            continue;
        const auto nameNode = adapter->nodeForXPath(QStringLiteral("io:HardwareConfig/dd:Name"));
        if (nameNode && nameNode->stringValue().compare(name, Qt::CaseInsensitive) == 0)
            found = adapter;
    }
    return found;
}

} // namespace pravon
