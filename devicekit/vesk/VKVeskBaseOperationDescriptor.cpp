/*
 * Keeps the fixed settings of one request and supplies a default path that is an error.
 */
#include "devicekit/vesk/VKVeskBaseOperationDescriptor.h"

#include "devicekit/vesk/VKVeskError.h"

namespace pravon {

VKVeskBaseOperationDescriptor::VKVeskBaseOperationDescriptor(QString operationName, const VKClass *resultClass,
                                                             bool cacheSupported, Seconds connectionTimeout,
                                                             quint64 maxRetriesCount, Seconds timeoutBetweenRetries)
    : operationName_(std::move(operationName)), resultClass_(resultClass), cacheSupported_(cacheSupported),
      connectionTimeout_(connectionTimeout), maxRetriesCount_(maxRetriesCount),
      timeoutBetweenRetries_(timeoutBetweenRetries) {}

// An operation whose descriptor keeps this default ends with BadRequest before its stream provider
// is resolved or a connection made, so a descriptor must override it to send anything.
Result<QString> VKVeskBaseOperationDescriptor::URLPathForOperation(VKVeskAccessOperation &) const {
    return VKVeskError::make(VKVeskError::BadRequest);
}

} // namespace pravon
