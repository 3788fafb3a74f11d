// The link from a configuration to the next layer up: whatever owns a layered configuration
// answers the configuration its values fall back to. Threads: the owner's (the main thread).
#pragma once

#include <memory>

namespace pravon {

class TLKConfig;

class ITLKParentConfigProvider {
public:
    virtual ~ITLKParentConfigProvider() = default;
    // The configuration of the next layer, or nullptr.
    virtual std::shared_ptr<TLKConfig> parentConfig() const = 0;
};

} // namespace pravon
