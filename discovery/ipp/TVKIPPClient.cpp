/*
 * Makes printer-attribute clients and holds the two steps that their variants share: building the
 * request and delivering the answer. Both host factories end in IPPClientWithIPPScheme, which
 * forms the printer URI and picks the variant. A subclass calls makeIPPRequest when it starts and
 * handleIPPresponse when the answer arrives; the second relies on the subclass's isResolving and
 * cancel to deliver at most one completion for each start.
 */
#include "discovery/ipp/TVKIPPClient.h"

#include "devicekit/url/VKURL.h"
#include "discovery/ipp/TVKIPPDeviceData.h"
#include "discovery/ipp/TVKRequestConnectionIPPClient.h"
#include "ipp/transport/IPPResponse.h"

namespace pravon {

TVKIPPClient::TVKIPPClient(QUrl printerURI) : printerURI_(std::move(printerURI)) {}

std::shared_ptr<TVKIPPClient> TVKIPPClient::IPPClientWithHostname(const QString &host, qint64 port,
                                                                  const QString &queue) {
    return IPPClientWithIPPScheme(QStringLiteral("ipp"), QStringLiteral("http"), host, port, queue);
}

std::shared_ptr<TVKIPPClient> TVKIPPClient::secureIPPClientWithHostname(const QString &host, qint64 port,
                                                                        const QString &queue) {
    return IPPClientWithIPPScheme(QStringLiteral("ipps"), QStringLiteral("https"), host, port, queue);
}

std::shared_ptr<TVKIPPClient> TVKIPPClient::IPPClientWithIPPScheme(const QString &ippScheme, const QString &,
                                                                   const QString &host, qint64 port,
                                                                   const QString &queue) {
    if (host.isEmpty())
        return nullptr;
    const std::optional<QUrl> printerURI = VKURL::URLWithScheme(ippScheme, host, port, queue, QString());
    if (!printerURI)
        return nullptr;
    // The connection scheme serves the URL-session variant, which this platform does not have;
    // the library's connection derives http or https from the printer URI's scheme.
    return std::make_shared<TVKRequestConnectionIPPClient>(*printerURI);
}

IPPRequestPtr TVKIPPClient::makeIPPRequest() const {
    // No requested-attributes: the printer answers as if all were asked for.
    IPPRequestPtr request = IPPRequest::printerAttributesRequest(printerURI_);
    if (request)
        request->setTimeoutInterval(timeoutInterval_);
    return request;
}

void TVKIPPClient::handleIPPresponse(const std::shared_ptr<IPPResponse> &response,
                                     const std::optional<Error> &error, const Completion &completion) {
    // An answer that comes after cancel finds the client idle and is dropped.
    if (!isResolving())
        return;
    // Cancelling first returns the client to idle, so the completion may start a new query on it.
    // A subclass's cancel may also wipe its stored completion, so the caller must pass one held
    // outside that member.
    cancel();
    if (completion)
        completion(TVKIPPDeviceData::dataWithIPPResponse(response), error);
}

} // namespace pravon
