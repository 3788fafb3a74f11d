/*
 * Plugs a GET into the access operation's request handling: performRequest() receives a callback
 * rather than a ready connection, and the callback goes through the virtual
 * makeConnectionForURL(), so a subclass can change the HTTP method alone.
 */
#include "devicekit/vesk/VKVeskDataLoadingOperation.h"

namespace pravon {

std::unique_ptr<VKURLConnection> VKVeskDataLoadingOperation::makeConnectionForURL(const QUrl &url) {
    return VKURLConnection::connectionWithGETRequest(url, streamProvider(),
                                                     std::make_shared<VKURLDataAccumulationConsumer>());
}

VKVeskAccessOperation::Exchange VKVeskDataLoadingOperation::processConnectionWithURL(const QUrl &url) {
    return performRequest(url, [this, url] { return makeConnectionForURL(url); });
}

} // namespace pravon
