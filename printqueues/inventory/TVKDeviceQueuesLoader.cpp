/*
 * Picks the loader that suits the running system and passes a finished load's names and error on
 * to the completion block; a loader ends its work by reporting here.
 */
#include "printqueues/inventory/TVKDeviceQueuesLoader.h"

#include "base/core/TVKSystemVersionHelper.h"
#include "printqueues/inventory/TVKCUPSQueueLoader.h"
#include "printqueues/inventory/TVKIPPRequestQueuesLoader.h"

namespace pravon {

std::shared_ptr<TVKDeviceQueuesLoader> TVKDeviceQueuesLoader::loaderWithCompletionBlock(Completion completion) {
    // Version 4 alone takes the CUPS loader; 3 or 5 would get the IPP request.
    if (TVKSystemVersionHelper::systemVersion() == 4)
        return std::make_shared<TVKCUPSQueueLoader>(std::move(completion));
    return std::make_shared<TVKIPPRequestQueuesLoader>(std::move(completion));
}

void TVKDeviceQueuesLoader::reportLoadedQueues(const QStringList &names, const std::optional<Error> &error) {
    // A copy: the block may drop the last reference to this loader.
    if (const Completion completion = completionBlock_)
        completion(names, error);
}

} // namespace pravon
