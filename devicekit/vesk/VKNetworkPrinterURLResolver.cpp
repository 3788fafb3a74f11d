/*
 * Looks up the host of a printer URI and reduces the answer to a single URL, with all names and
 * addresses beside it. The constructor makes the look-up, startResolving() runs it or reuses a
 * completed one, and both ways meet in processCompletion(), which calls the block.
 */
#include "devicekit/vesk/VKNetworkPrinterURLResolver.h"

#include "devicekit/http/VKSocketTools.h"
#include "devicekit/url/VKURL.h"

#include <QUrl>

namespace pravon {

VKNetworkPrinterURLResolver::VKNetworkPrinterURLResolver(QString printerURI)
    : VKPrinterURLResolver(std::move(printerURI)) {
    const std::optional<QString> host = VKURL::hostFromURI(this->printerURI(), nullptr);
    if (host && !host->isEmpty())
        resolver_ = VKHostNameResolver::resolverWithHost(*host);
}

VKNetworkPrinterURLResolver::~VKNetworkPrinterURLResolver() {
    if (resolver_)
        resolver_->cancel();
}

bool VKNetworkPrinterURLResolver::startResolving(const ResolveBlock &block) {
    if (!block || (resolver_ && resolver_->isInProgress()))
        return false;
    if (!resolver_) {
        block({});
        return false;
    }
    // A finished look-up is not repeated: the block is called before this method returns.
    if (resolver_->isCompleted()) {
        processCompletion(block);
        return true;
    }
    // The pending look-up must not keep this object alive. The object has to be owned by a
    // shared_ptr, else the lock fails and the block is never called.
    std::weak_ptr<VKNetworkPrinterURLResolver> weak = weak_from_this();
    resolver_->startResolving([weak, block](VKHostNameResolver &) {
        if (auto self = weak.lock())
            self->processCompletion(block);
    });
    return true;
}

void VKNetworkPrinterURLResolver::cancel() {
    if (resolver_)
        resolver_->cancel();
}

void VKNetworkPrinterURLResolver::processCompletion(const ResolveBlock &block) {
    const QList<QByteArray> addresses = resolver_->IPAddresses().value_or(QList<QByteArray>());
    const QStringList names = resolver_->hostNames().value_or(QStringList());
    QString host = VKSocketTools::IPV4AddressStringFromAddresses(addresses).value_or(QString());
    if (host.isEmpty() && !names.isEmpty())
        host = names.first();
    const std::optional<QUrl> url =
        host.isEmpty() ? std::nullopt : VKURL::URLWithScheme(QStringLiteral("http"), host, QStringLiteral("/"));
    if (!url) {
        block({});
        return;
    }
    QVariantMap info{{AccessURLsKey, QVariantList{*url}}};
    if (!names.isEmpty())
        info.insert(HostNamesKey, names);
    if (const auto strings = VKSocketTools::stringsFromAddresses(addresses); strings && !strings->isEmpty())
        info.insert(IPAddressesKey, *strings);
    block(info);
}

} // namespace pravon
