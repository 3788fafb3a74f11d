/*
 * Turns a Bonjour printer URI into a DNS-SD resolution, and its answer into a dictionary of URLs,
 * host names and addresses. The constructor parses the URI and makes the service; startResolving()
 * keeps the caller's block and becomes the service's delegate. Both delegate callbacks end in
 * finish(), which detaches from the service, stops it and hands over the dictionary, empty on
 * failure. The stored block also marks a running resolution, so it is cleared before another can
 * start.
 */
#include "devicekit/vesk/VKNetServicePrinterURLResolver.h"

#include "devicekit/http/VKSocketTools.h"
#include "devicekit/runloop/VKLog.h"
#include "devicekit/url/VKURL.h"
#include "devicekit/vesk/VKPrinterURLParser.h"
#include "platform/dnssd/DNSSDBackend.h"
#include "platform/dnssd/DNSSDSocketAddress.h"

#include <QUrl>

namespace pravon {

VKNetServicePrinterURLResolver::VKNetServicePrinterURLResolver(QString printerURI,
                                                               std::shared_ptr<IDNSSDBackend> backend)
    : VKPrinterURLResolver(std::move(printerURI)) {
    // A URI that does not parse leaves netService_ null, which startResolving() answers with an
    // empty dictionary.
    if (const auto parsed = VKPrinterURLParser::parseBonjourURL(this->printerURI()))
        netService_ = makeNetService(parsed->domain, parsed->type, parsed->name,
                                     backend ? backend : DNSSDBackend::shared());
}

VKNetServicePrinterURLResolver::~VKNetServicePrinterURLResolver() {
    // The service can be held elsewhere through netService(), so it must lose its pointer to this
    // delegate before the object goes.
    cancel();
}

std::shared_ptr<NetService> VKNetServicePrinterURLResolver::makeNetService(const QString &domain, const QString &type,
                                                                           const QString &name,
                                                                           const std::shared_ptr<IDNSSDBackend> &backend) {
    // Types and domains are written with their final dot in this program.
    const auto qualified = [](const QString &text) {
        // "_ipp._tcp" becomes "_ipp._tcp.", while "local." stays as it is.
        return text.endsWith(QLatin1Char('.')) ? text : text + QLatin1Char('.');
    };
    return NetService::make(DNSSDServiceKey{name, qualified(type), qualified(domain)}, backend);
}

bool VKNetServicePrinterURLResolver::startResolving(const ResolveBlock &block) {
    if (!block || completionBlock_)
        return false;
    if (!netService_) {
        // The block runs although false is returned, so false does not mean that no answer comes.
        block({});
        return false;
    }
    // Block and delegate are in place before the resolution starts, so that even an immediate
    // report reaches the block.
    completionBlock_ = block;
    netService_->setDelegate(this);
    netService_->resolveWithTimeout(Seconds(ResolveTimeout));
    return true;
}

void VKNetServicePrinterURLResolver::cancel() {
    if (netService_) {
        netService_->setDelegate(nullptr);
        netService_->stop();
    }
    completionBlock_ = {};
}

void VKNetServicePrinterURLResolver::finish(const QVariantMap &info) {
    netService_->setDelegate(nullptr);
    netService_->stop();
    // The member is emptied before the call, so the block may start a new resolution; no member is
    // used afterwards.
    const ResolveBlock block = std::move(completionBlock_);
    completionBlock_ = {};
    if (block)
        block(info);
}

void VKNetServicePrinterURLResolver::netServiceDidResolveAddress(NetService &) {
    finish(processNetworkServiceInfo());
}

void VKNetServicePrinterURLResolver::netServiceDidNotResolve(NetService &, const QVariantMap &) {
    finish({});
}

bool VKNetServicePrinterURLResolver::isLocalNetService() const {
    if (!netService_)
        return false;
    if (netService_->hostName().toLower() == QStringLiteral("localhost."))
        return true;
    // A service that this machine serves on loopback under its own host name (as a local daemon
    // announces it): its port is the only way to it.
    const QList<QByteArray> &addresses = netService_->addresses();
    // Without this test an empty list would pass the loop below and count as loopback.
    if (addresses.isEmpty())
        return false;
    for (const QByteArray &address : addresses)
        if (!DNSSDSocketAddress::isLoopback(address))
            return false;
    return true;
}

QVariantMap VKNetServicePrinterURLResolver::processNetworkServiceInfo() const {
    const QList<QByteArray> &addresses = netService_->addresses();
    const QString hostName = netService_->hostName();
    const QStringList ipv6 = VKSocketTools::IPV6AddressStringsFromAddresses(addresses).value_or(QStringList());
    const QString ipv4 = VKSocketTools::IPV4AddressStringFromAddresses(addresses).value_or(QString());
    const qint64 port = isLocalNetService() ? netService_->port() : -1;

    QVariantList urls;
    const auto append = [&](const QString &host) {
        if (const auto url = VKURL::URLWithScheme(QStringLiteral("http"), host, port, QStringLiteral("/"), QString()))
            urls.append(*url);
    };
    // VKPrinterResolvingOperation probes the URLs in list order and keeps the first that works, so
    // the host name is preferred to bare addresses.
    if (!hostName.isEmpty())
        append(hostName);
    for (const QString &address : ipv6)
        append(address);
    if (!ipv4.isEmpty())
        append(ipv4);
    if (urls.isEmpty()) {
        VKLog(LogLevel::Error, "[VKNetServicePrinterURLResolver] - Can't obtain URLs for %@", netService_->name());
        return {};
    }
    QStringList urlTexts;
    for (const QVariant &url : urls)
        urlTexts.append(url.toUrl().toString());
    VKLog(LogLevel::Info, "[VKNetServicePrinterURLResolver] - Got URLs: %@ for %@", urlTexts.join(QStringLiteral(", ")),
          netService_->name());
    QVariantMap info{{AccessURLsKey, urls}};
    if (!hostName.isEmpty())
        info.insert(HostNamesKey, QStringList{hostName});
    QStringList addressTexts = ipv6;
    if (!ipv4.isEmpty())
        addressTexts.append(ipv4);
    if (!addressTexts.isEmpty())
        info.insert(IPAddressesKey, addressTexts);
    return info;
}

} // namespace pravon
