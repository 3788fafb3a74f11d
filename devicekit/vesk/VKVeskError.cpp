/*
 * Builds the layer's errors; withStatus() goes through make() with the HTTP status wrapped as the
 * underlying error.
 */
#include "devicekit/vesk/VKVeskError.h"

namespace pravon {

Error VKVeskError::make(int code, const QString &requestName, const std::optional<Error> &underlying) {
    Error error(domain(), code);
    // Only a null name is left out; an empty one is still recorded.
    if (!requestName.isNull())
        error.userInfo.insert(requestNameErrorInfoKey(), requestName);
    if (underlying)
        error.setUnderlyingError(*underlying);
    return error;
}

Error VKVeskError::withStatus(int code, const QString &requestName, int status) {
    return make(code, requestName, Error(URLErrorDomain(), status));
}

} // namespace pravon
