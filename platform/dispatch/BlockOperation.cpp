/*
 * Runs a list of blocks in order as the work of one operation: addExecutionBlock fills the list
 * until main closes it, and main then runs its own copy, checking for cancellation before each
 * block.
 */
#include "platform/dispatch/BlockOperation.h"

#include <QtDebug>

namespace pravon {

std::shared_ptr<BlockOperation> BlockOperation::make(std::function<void()> block) {
    auto op = std::shared_ptr<BlockOperation>(new BlockOperation);
    if (block)
        op->blocks_.push_back(std::move(block));
    return op;
}

void BlockOperation::addExecutionBlock(std::function<void()> block) {
    if (!block)
        return;
    std::lock_guard lock(blocksMutex_);
    if (started_ || isExecuting() || isFinished()) {
        qWarning("BlockOperation::addExecutionBlock: the operation has already started");
        return;
    }
    blocks_.push_back(std::move(block));
}

std::vector<std::function<void()>> BlockOperation::executionBlocks() const {
    std::lock_guard lock(blocksMutex_);
    return blocks_;
}

void BlockOperation::main() {
    std::vector<std::function<void()>> blocks;
    {
        std::lock_guard lock(blocksMutex_);
        // Set under the same lock as the copy, so a block added concurrently is either in the copy
        // or refused, never silently lost.
        started_ = true;
        blocks = blocks_;
    }
    // The mutex is free by now, so a block may call this operation's own methods without a
    // deadlock.
    for (const auto &block : blocks) {
        if (isCancelled())
            return;
        block();
    }
}

} // namespace pravon
