// BlockOperation: an Operation whose work is one or more blocks.
//
// Threads: as Operation. The blocks run one after the other, in the order they were added, on
// the thread that runs the operation (not in parallel). When the operation is cancelled, no
// further block starts: an operation cancelled before it starts runs none of them.
#pragma once

#include "platform/dispatch/Operation.h"

namespace pravon {

class BlockOperation : public Operation {
public:
    static std::shared_ptr<BlockOperation> make(std::function<void()> block = {});
    // Adds a block; refused (with a warning) once the operation has started.
    void addExecutionBlock(std::function<void()> block);
    std::vector<std::function<void()>> executionBlocks() const;

    void main() override;

protected:
    BlockOperation() = default;

private:
    mutable std::mutex blocksMutex_;
    std::vector<std::function<void()>> blocks_;
    bool started_ = false;
};

} // namespace pravon
