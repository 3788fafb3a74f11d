#include "netconfig/vesk/TVKTurnWiFiOnOperationDescriptor.h"

#include "netconfig/vesk/TVKVeskDescriptorSupport.h"
#include "netconfig/vesk/TVKVeskWirelessAdapters.h"

namespace pravon {

TVKTurnWiFiOnOperationDescriptor::TVKTurnWiFiOnOperationDescriptor()
    : TVKTurnWiFiOnOperationDescriptor(TVKVeskNamespaces::current()) {}

TVKTurnWiFiOnOperationDescriptor::TVKTurnWiFiOnOperationDescriptor(TVKVeskNamespaces namespaces)
    : VKVeskBaseOperationDescriptor(OperationName, nullptr, false, 60s, 3, 5s),
      namespaces_(std::move(namespaces)) {}

Result<QString>
TVKTurnWiFiOnOperationDescriptor::URLPathForOperation(VKVeskAccessOperation &operation) const {
    auto adapters = TVKVeskDescriptorSupport::dependencyResult<TVKVeskWirelessAdapters>(
        QStringLiteral("WirelessAdapters"), operation);
    const TVKVeskAdapterPtr adapter = adapters ? adapters.value()->adapter() : nullptr;
    if (!adapter)
        return VKVeskError::make(VKVeskError::UnreadableResult);
    if (adapter->isPowerOn())
        return QString(QLatin1String(""));
    const auto link =
        adapter->nodeForXPath(QStringLiteral("map:ResourceNode/map:ResourceLink/dd:ResourceURI"));
    if (!link || link->stringValue().isEmpty())
        return VKVeskError::make(VKVeskError::UnreadableResult);
    return link->stringValue();
}

Result<std::optional<VKVeskBody>>
TVKTurnWiFiOnOperationDescriptor::dataToPutForOperation(VKVeskAccessOperation &) {
    return std::optional<VKVeskBody>(VKVeskBody(body()));
}

QByteArray TVKTurnWiFiOnOperationDescriptor::body() const {
    const TVKVeskNamespaces &ns = namespaces_;
    const QString text =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<io:Adapter xsi:schemaLocation=\"%1 ../../schemas/IoMgmt.xsd\" xmlns:n1=\"%2\" xmlns:dd=\"%3\" "
            "xmlns:io=\"%1\" xmlns:map=\"%4\" xmlns:wifi=\"%5\" xmlns:xsi=\"%6\">\n"
            "\t<io:HardwareConfig>\n"
            "\t\t<dd:Power>on</dd:Power>\n"
            "\t</io:HardwareConfig>\n"
            "</io:Adapter>")
            .arg(ns.ioManagement, ns.sample, ns.dictionaries, ns.resourceMap, ns.wifi,
                 TVKVeskNamespaces::SchemaInstance);
    return text.toUtf8();
}

} // namespace pravon
