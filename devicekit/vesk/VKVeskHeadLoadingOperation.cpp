/*
 * Replaces just the connection with a HEAD one; the inherited processConnectionWithURL() reaches
 * this override through its virtual call.
 */
#include "devicekit/vesk/VKVeskHeadLoadingOperation.h"

namespace pravon {

std::unique_ptr<VKURLConnection> VKVeskHeadLoadingOperation::makeConnectionForURL(const QUrl &url) {
    return VKURLConnection::connectionWithHEADRequest(url, streamProvider(),
                                                      std::make_shared<VKURLDataAccumulationConsumer>());
}

} // namespace pravon
