/*
 * Picks one access operation out of another's dependency list and turns its outcome into a Result.
 */
#include "devicekit/vesk/VKVeskDependency.h"

#include "devicekit/vesk/VKVeskAccessOperation.h"
#include "devicekit/vesk/VKVeskError.h"

namespace pravon {

std::shared_ptr<VKVeskAccessOperation> VKVeskDependency::dependencyFor(const VKVeskAccessOperation &operation,
                                                                       const QString &name) {
    for (const auto &dependency : operation.dependencies()) {
        auto access = std::dynamic_pointer_cast<VKVeskAccessOperation>(dependency);
        // A dependency of another kind has no descriptor to compare, so it is passed over.
        if (!access)
            continue;
        if (name.isEmpty() || access->operationDescriptor()->operationName() == name)
            return access;
    }
    return nullptr;
}

Result<VKObjectPtr> VKVeskDependency::resultForDependency(const QString &name, const VKVeskAccessOperation &operation) {
    auto dependency = dependencyFor(operation, name);
    if (!dependency)
        return VKVeskError::make(VKVeskError::RequestSetupFailed);
    // The result is looked at before the error, so a dependency that holds both still yields its
    // result.
    if (VKObjectPtr result = dependency->result())
        return result;
    if (auto error = dependency->error())
        return *error;
    // A null pointer as a success value, which callers must test for separately from an error.
    return VKObjectPtr();
}

} // namespace pravon
