/*
 * Works through a sorted list of image records until one yields an image. startDownloading() takes
 * the first record, queues its operation and returns; the operation's report comes back to
 * imageLoaderOperationDidFinishLoadingImage(), which keeps the image or notes the record as
 * unreachable and calls startDownloading() again. An empty list leads once to the icon server
 * round and then to the delegate. The delegate gets the same call for success and failure, so it
 * has to ask isImageLoaded().
 */
#include "discovery/images/TVKDeviceImageProvider.h"

#include "discovery/images/TVKImageLoadingIconServerInfo.h"
#include "discovery/images/TVKNetworkImageLoadingOperation.h"
#include "platform/dispatch/OperationQueue.h"

#include <algorithm>

namespace pravon {

TVKDeviceImageProvider::TVKDeviceImageProvider(QString modelName, QString operationKey,
                                               std::shared_ptr<OperationQueue> operationQueue)
    : modelName_(std::move(modelName)), operationKey_(std::move(operationKey)),
      operationQueue_(std::move(operationQueue)), networkTimeout_(TVKNetworkImageLoadingOperation::NetworkLoadTimeout) {}

// A queued operation may outlive the provider and holds a plain pointer to it as delegate;
// cancelling clears that pointer.
TVKDeviceImageProvider::~TVKDeviceImageProvider() { cancelImageDownloading(); }

bool TVKDeviceImageProvider::containsRecord(const std::vector<TVKImageLoadingInfoRef> &list,
                                            const TVKImageLoadingInfo &record) {
    return std::any_of(list.begin(), list.end(), [&](const TVKImageLoadingInfoRef &r) { return r->isEqual(record); });
}

void TVKDeviceImageProvider::startDownloadingWithImageInfo(const std::vector<TVKImageLoadingInfoRef> &records) {
    if (isImageLoaded()) {
        // Here the delegate is called before this method returns, so callers must be ready for an
        // immediate answer.
        if (delegate_)
            delegate_->deviceImageProviderDidFinishDownloading(*this);
        return;
    }
    if (imageLoadingOperation_) {
        addImageLoadingInfoObjects(records);
        // cancelImageDownloading() drops its operation, so a cancelled one still held was
        // cancelled elsewhere and the chain needs a new start.
        if (imageLoadingOperation_->isCancelled())
            startDownloading();
        return;
    }
    addImageLoadingInfoObjects(records);
    startDownloading();
}

void TVKDeviceImageProvider::addImageLoadingInfoObjects(const std::vector<TVKImageLoadingInfoRef> &records) {
    for (const TVKImageLoadingInfoRef &record : records) {
        // Records are compared by content, and against the growing list, so duplicates within one
        // call are dropped too.
        if (!record || !record->isValid() || containsRecord(loadingInfoArray_, *record) ||
            containsRecord(unreachableLoadingInfoSet_, *record))
            continue;
        loadingInfoArray_.push_back(record);
    }
    // Stable, so equal locations keep their order of arrival: locations 2, 0, 0 become 0, 0, 2
    // with the two zeros as they came.
    std::stable_sort(loadingInfoArray_.begin(), loadingInfoArray_.end(),
                     [](const TVKImageLoadingInfoRef &a, const TVKImageLoadingInfoRef &b) {
                         return a->imageLocation() < b->imageLocation();
                     });
}

std::shared_ptr<TVKImageLoadingOperation>
TVKDeviceImageProvider::operationWithOperationInfo(const TVKImageLoadingInfoRef &record) const {
    if (!record)
        return nullptr;
    if (record->imageLocation() == TVKImageLoadingInfo::Local)
        return localOperationFactory_ ? localOperationFactory_(record) : nullptr;
    return std::make_shared<TVKNetworkImageLoadingOperation>(record, iconServer_, networkTimeout_);
}

void TVKDeviceImageProvider::startDownloading() {
    while (!loadingInfoArray_.empty()) {
        const TVKImageLoadingInfoRef record = loadingInfoArray_.front();
        // Taken off before it is tried, so that a later call goes on with the next record.
        loadingInfoArray_.erase(loadingInfoArray_.begin());
        std::shared_ptr<TVKImageLoadingOperation> operation = operationWithOperationInfo(record);
        if (!operation) {
            // A record no operation can serve counts as one that gave nothing.
            unreachableLoadingInfoSet_.push_back(record);
            continue;
        }
        // Held and given its delegate before it is queued, so that its report finds the provider
        // ready.
        imageLoadingOperation_ = operation;
        operation->setDelegate(this);
        operationQueue_->addOperation(operation);
        return;
    }
    if (!loadingFromIconServerPerformed_) {
        performImageLoadingFromIconServer();
        return;
    }
    if (delegate_)
        delegate_->deviceImageProviderDidFinishDownloading(*this);
}

void TVKDeviceImageProvider::performImageLoadingFromIconServer() {
    // Set before startDownloading() is called again, and even when external services are off;
    // otherwise the two methods would call each other without end.
    loadingFromIconServerPerformed_ = true;
    if (externalServicesEnabled_)
        addImageLoadingInfoObjects({TVKImageLoadingIconServerInfo::loadingInfoForDeviceWithModelName(modelName_)});
    startDownloading();
}

void TVKDeviceImageProvider::cancelImageDownloading() {
    if (!imageLoadingOperation_)
        return;
    imageLoadingOperation_->cancel();
    imageLoadingOperation_->setDelegate(nullptr);
    imageLoadingOperation_.reset();
}

void TVKDeviceImageProvider::imageLoaderOperationDidFinishLoadingImage(TVKImageLoadingOperation &operation,
                                                                       const QImage &image) {
    // Fetched first, because the cancel below may release the last hold on the operation.
    const TVKImageLoadingInfoRef record = operation.loadingInfo();
    // Clears the finished operation, so that a later start does not take it for a running one.
    cancelImageDownloading();
    if (!image.isNull()) {
        modelImage_ = image;
        if (delegate_)
            delegate_->deviceImageProviderDidFinishDownloading(*this);
        return;
    }
    if (record)
        unreachableLoadingInfoSet_.push_back(record);
    startDownloading();
}

} // namespace pravon
