/*
 * Tries the print queue's icon and then the scan module's, on the operation's thread, and reports
 * the first one that decodes.
 */
#include "discovery/images/TVKLocalImageLoadingOperation.h"

#include "discovery/images/TVKImageWithData.h"

#include <QFile>

namespace pravon {

TVKLocalImageLoadingOperation::TVKLocalImageLoadingOperation(TVKImageLoadingInfoRef loadingInfo, QString modelName,
                                                             bool scanCapable,
                                                             ITVKLocalDeviceIconSource::QueueMatcher queueMatchingBlock,
                                                             std::shared_ptr<ITVKLocalDeviceIconSource> iconSource)
    : TVKImageLoadingOperation(std::move(loadingInfo)), modelName_(std::move(modelName)), scanCapable_(scanCapable),
      queueMatchingBlock_(std::move(queueMatchingBlock)),
      iconSource_(iconSource ? std::move(iconSource) : ITVKLocalDeviceIconSource::defaultSource()) {}

QImage TVKLocalImageLoadingOperation::imageFromLocalURL(const std::optional<QUrl> &url) {
    if (!url || !url->isLocalFile())
        return {};
    QFile file(url->toLocalFile());
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxIconFileSize)
        return {};
    // The read is bounded as well, so a file that grows after the size check still cannot exceed
    // the limit.
    return TVKImageWithData(file.read(MaxIconFileSize));
}

void TVKLocalImageLoadingOperation::performOperationTask() {
    QImage image;
    if (iconSource_) {
        if (queueMatchingBlock_)
            image = imageFromLocalURL(iconSource_->queueIconURL(queueMatchingBlock_, QueueListTimeout));
        // Also reached when a queue icon exists but does not decode. The cancel check matters here
        // because the queue list may have been waited for up to 3 seconds.
        if (image.isNull() && scanCapable_ && !isCancelled())
            image = imageFromLocalURL(iconSource_->scanModuleIconURL(modelName_));
    }
    // A null image is reported too, so that the delegate learns that this record gave nothing.
    reportImage(image);
}

} // namespace pravon
