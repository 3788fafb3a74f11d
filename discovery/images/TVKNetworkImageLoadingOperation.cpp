/*
 * Turns a loading record into at most one HTTP GET and reports the image decoded from the body.
 * The constructor sorts out the kind of record once: a server record leaves only a model name, a
 * network record a ready URL. performOperationTask then settles the URL, fetches the body and ends
 * in reportImage on every path, a null image being the sign of failure or cancellation.
 */
#include "discovery/images/TVKNetworkImageLoadingOperation.h"

#include "devicekit/http/TVKConnectionPerforming.h"
#include "devicekit/http/VKNetworkHTTPStreamProvider.h"
#include "devicekit/http/VKURLConnection.h"
#include "discovery/images/TVKImageLoadingIconServerInfo.h"
#include "discovery/images/TVKImageLoadingNetworkInfo.h"
#include "discovery/images/TVKImageWithData.h"

namespace pravon {

TVKNetworkImageLoadingOperation::TVKNetworkImageLoadingOperation(TVKImageLoadingInfoRef loadingInfo,
                                                                 TVKIconServerHelper::Source iconServer, double timeout)
    : TVKImageLoadingOperation(std::move(loadingInfo)), iconServer_(std::move(iconServer)), timeout_(timeout) {
    const TVKImageLoadingInfoRef &info = this->loadingInfo();
    if (const auto *server = dynamic_cast<const TVKImageLoadingIconServerInfo *>(info.get())) {
        modelName_ = server->modelName();
        shouldDetermineImageURL_ = true;
    } else if (const auto *network = dynamic_cast<const TVKImageLoadingNetworkInfo *>(info.get())) {
        imageURL_ = network->imageURL();
    }
    // A null record leaves both flags off, since the pointer is tested before the location is
    // read.
    useProxyFlag_ = validateCertFlag_ = info && info->imageLocation() == TVKImageLoadingInfo::External;
}

void TVKNetworkImageLoadingOperation::performOperationTask() {
    // An empty source, a null helper or a helper without an answer leaves imageURL_ empty; the
    // exchange below is then skipped and the null image reported.
    if (shouldDetermineImageURL_) {
        const std::shared_ptr<TVKIconServerHelper> helper = iconServer_ ? iconServer_() : nullptr;
        imageURL_ = helper ? helper->makeIconURLForDeviceModelName(modelName_) : std::nullopt;
    }
    QImage image;
    if (imageURL_ && imageURL_->isValid() && !isCancelled()) {
        const IVKHTTPStreamProviderRef provider =
            std::make_shared<VKNetworkHTTPStreamProvider>(useProxyFlag_, validateCertFlag_, true);
        auto consumer = std::make_shared<VKURLDataAccumulationConsumer>();
        // A larger body is no image: reading stops there rather than at the time-out.
        consumer->setMaximumDataLength(TVKImageLimits::MaxImageDataSize);
        const QUrl url = *imageURL_;
        const auto result = TVKConnectionPerforming::com_qz_tarvik_performConnectionWithStreamProvider(
            *this, provider, [&] { return VKURLConnection::connectionWithGETRequest(url, provider, consumer); },
            Seconds::zero(), Seconds(timeout_));
        // Cancellation is tested again because it can come during the exchange. The body is
        // decoded only when neither the connection nor the consumer reports an error.
        if (!isCancelled() && result.ok() && !consumer->loadingError())
            image = TVKImageWithData(consumer->responseData());
    }
    reportImage(image);
}

} // namespace pravon
