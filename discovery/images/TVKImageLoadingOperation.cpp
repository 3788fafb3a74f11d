/*
 * Carries a loaded image from the operation's thread to its delegate on the main queue.
 */
#include "discovery/images/TVKImageLoadingOperation.h"

#include "platform/dispatch/DispatchQueue.h"

namespace pravon {

void TVKImageLoadingOperation::reportImage(const QImage &image) {
    if (isCancelled())
        return;
    std::weak_ptr<Operation> weakSelf = weak_from_this();
    DispatchQueue::main()->async([weakSelf, image] {
        const auto self = std::static_pointer_cast<TVKImageLoadingOperation>(weakSelf.lock());
        // Checked again on arrival, since a cancel or a cleared delegate may have come during the
        // hop.
        if (!self || self->isCancelled() || !self->delegate_)
            return;
        self->delegate_->imageLoaderOperationDidFinishLoadingImage(*self, image);
    });
}

} // namespace pravon
