/*
 * Runs the stored block directly on the calling thread, so performOperationTask() returns only
 * once the block has returned.
 */
#include "devicekit/runloop/VKBlockRunLoopOperation.h"

namespace pravon {

VKBlockRunLoopOperation::VKBlockRunLoopOperation(OperationBlock operationBlock)
    : operationBlock_(std::move(operationBlock)) {}

void VKBlockRunLoopOperation::performOperationTask() {
    if (operationBlock_)
        operationBlock_(*this);
}

} // namespace pravon
