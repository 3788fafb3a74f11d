#pragma once
// Stands where a tracker stands in tests of configuration chains: answers one fixed configuration
// as the parent. Any thread; holds its configuration strongly.

#include "analytics/kit/TLKConfig.h"

#include <memory>
#include <utility>

namespace pravon {

class FixedParentProvider : public ITLKParentConfigProvider {
public:
    explicit FixedParentProvider(std::shared_ptr<TLKConfig> parent) : parent_(std::move(parent)) {}
    std::shared_ptr<TLKConfig> parentConfig() const override { return parent_; }
    std::shared_ptr<TLKConfig> parent_;
};

} // namespace pravon
