// Helpers of the Vesk write descriptors: a dependency's result as a document class, the kit's
// error of a code, and the check that keeps a write on the device's own base URL.
// Stateless; the thread of the running operation.
#pragma once

#include "devicekit/vesk/VKVeskAccessOperation.h"
#include "devicekit/vesk/VKVeskDependency.h"
#include "devicekit/vesk/VKVeskError.h"

#include <QUrl>

namespace pravon::TVKVeskDescriptorSupport {

// The named dependency's result as T; its own error when it failed; code 2 when it gave no
// result of that class (or no such dependency exists).
template <class T>
Result<std::shared_ptr<T>> dependencyResult(const QString &name, const VKVeskAccessOperation &operation) {
    auto result = VKVeskDependency::resultForDependency(name, operation);
    if (!result)
        return result.error();
    if (auto typed = std::dynamic_pointer_cast<T>(result.value()))
        return typed;
    return VKVeskError::make(VKVeskError::BadRequest);
}

// Whether `path`, resolved against `baseURL` as the access operation resolves it, stays on the
// base URL's scheme, host and port and carries no user information. An absolute URL or a
// network-path reference naming another host, or the same host over another scheme or port,
// does not.
bool isPathOnBaseURL(const QUrl &baseURL, const QString &path);

} // namespace pravon::TVKVeskDescriptorSupport
