/*
 * Sends what dataToSendForOperation answers through performRequest, giving it a maker that holds
 * its own copy of the bytes and calls the virtual makeConnectionForURL. The base versions answer
 * no body and a null connection, so a subclass has to supply both.
 */
#include "devicekit/vesk/VKVeskSendDataOperation.h"

namespace pravon {

std::unique_ptr<VKURLConnection> VKVeskSendDataOperation::makeConnectionForURL(const QUrl &, const QByteArray &) {
    return nullptr;
}

Result<std::optional<VKVeskBody>> VKVeskSendDataOperation::dataToSendForOperation() {
    return std::optional<VKVeskBody>();
}

VKVeskAccessOperation::Exchange VKVeskSendDataOperation::processConnectionWithURL(const QUrl &url) {
    auto body = dataToSendForOperation();
    if (!body)
        return {nullptr, body.error()};
    if (!body.value())
        return {};
    if (const auto *data = std::get_if<QByteArray>(&*body.value())) {
        if (data->isEmpty())
            return {};
        const QByteArray bytes = *data;
        return performRequest(url, [this, url, bytes] { return makeConnectionForURL(url, bytes); });
    }
    const auto &candidates = std::get<QList<QByteArray>>(*body.value());
    Exchange last;
    for (const QByteArray &candidate : candidates) {
        last = performRequest(url, [this, url, candidate] { return makeConnectionForURL(url, candidate); });
        if (last.consumer && !last.error) {
            // A missing status counts as 200, so such an answer is accepted unless it has a
            // loading error. A 500, or a 200 with a loading error, goes on to the next candidate.
            const int status = last.consumer->responseStatusCode().value_or(200);
            const bool accepted = (status == 200 && !last.consumer->loadingError()) || status == 401;
            if (accepted)
                return last;
        }
        if (isCancelled())
            break;
    }
    return last;
}

} // namespace pravon
