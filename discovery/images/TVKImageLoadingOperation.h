// One attempt to load a device image from one image-loading record, as a run-loop operation on
// the image loader's queue. Subclasses load in performOperationTask() and call reportImage();
// the result reaches the delegate on the main queue, provided the operation still exists and is
// not cancelled by then (the hop holds the operation only weakly).
//
// Threads: made, given its delegate and cancelled on the main thread; runs on a thread of the
// loader's queue. Owns its record; the delegate is not owned (the provider clears it).
#pragma once

#include "devicekit/runloop/VKRunLoopOperation.h"
#include "discovery/images/TVKImageLoadingInfo.h"

#include <QImage>

namespace pravon {

class TVKImageLoadingOperation;

class ITVKImageLoadingOperationDelegate {
public:
    virtual ~ITVKImageLoadingOperationDelegate() = default;
    // Main thread; a null image when the record gave none.
    virtual void imageLoaderOperationDidFinishLoadingImage(TVKImageLoadingOperation &operation, const QImage &image) = 0;
};

class TVKImageLoadingOperation : public VKRunLoopOperation {
public:
    explicit TVKImageLoadingOperation(TVKImageLoadingInfoRef loadingInfo) : loadingInfo_(std::move(loadingInfo)) {}

    const TVKImageLoadingInfoRef &loadingInfo() const { return loadingInfo_; }
    ITVKImageLoadingOperationDelegate *delegate() const { return delegate_; }
    void setDelegate(ITVKImageLoadingOperationDelegate *delegate) { delegate_ = delegate; }

protected:
    // Operation thread: unless cancelled, hands the image to the delegate on the main queue.
    void reportImage(const QImage &image);

private:
    const TVKImageLoadingInfoRef loadingInfo_;
    ITVKImageLoadingOperationDelegate *delegate_ = nullptr; // main thread only
};

} // namespace pravon
