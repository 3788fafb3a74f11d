// A run-loop operation whose work is a block. The block receives the operation and waits with
// its runUntil... methods like any subclass. Threads and ownership as VKRunLoopOperation; the
// block is kept for the operation's life.
#pragma once

#include "devicekit/runloop/VKRunLoopOperation.h"

#include <functional>

namespace pravon {

class VKBlockRunLoopOperation : public VKRunLoopOperation {
public:
    using OperationBlock = std::function<void(VKBlockRunLoopOperation &)>;

    explicit VKBlockRunLoopOperation(OperationBlock operationBlock);

    // Calls the block with the operation, when there is one.
    void performOperationTask() override;

    const OperationBlock &operationBlock() const { return operationBlock_; }

private:
    const OperationBlock operationBlock_;
};

} // namespace pravon
