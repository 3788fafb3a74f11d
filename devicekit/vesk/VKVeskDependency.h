// Finding a dependency of an access operation by request name and reading its result; used by
// path expressions and by write descriptors that build their body from another request.
// Thread: the access operation's, after its dependencies have finished.
#pragma once

#include "devicekit/xml/VKObject.h"
#include "platform/foundation/Error.h"

#include <QString>
#include <memory>

namespace pravon {

class VKVeskAccessOperation;

class VKVeskDependency {
public:
    // Among the operation's dependencies that are access operations, in the order they were
    // added, the first whose request name equals `name` (with an empty name: the first of them).
    static std::shared_ptr<VKVeskAccessOperation> dependencyFor(const VKVeskAccessOperation &operation,
                                                                const QString &name);
    // The dependency's result. Without a result: a null result and no error when the dependency
    // has no error, else the dependency's own error unchanged. No such dependency: code 1.
    static Result<VKObjectPtr> resultForDependency(const QString &name, const VKVeskAccessOperation &operation);
};

} // namespace pravon
