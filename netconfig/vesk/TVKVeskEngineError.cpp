/*
 * Translates request errors of the device kit into the engine's own domain. It follows a chain of
 * failed dependencies to the failure at its end, picks a code from that failure and its request
 * name, and wraps the error it was given.
 */
#include "netconfig/vesk/TVKVeskEngineError.h"

#include "devicekit/vesk/VKVeskError.h"

namespace pravon {

namespace {

// Bound on how deep a chain of dependency failures is followed (a chain is as long as the
// requests' dependency graph; this keeps a malformed chain from running away).
constexpr int kMaxDependencyDepth = 32;

} // namespace

Error TVKVeskEngineError::make(int code, const std::optional<Error> &underlying,
                               const QVariantMap &userInfo) {
    Error error(domain(), code, userInfo);
    if (underlying)
        error.setUnderlyingError(*underlying);
    return error;
}

std::optional<Error> TVKVeskEngineError::fromKitError(const std::optional<Error> &error) {
    if (!error)
        return std::nullopt;
    if (error->domain != VKVeskError::domain())
        return error;

    Error inner = *error;
    // Stops at the first error that is not a failed dependency, at one with no underlying error,
    // or after 32 steps. Whichever error it stopped on is then judged.
    for (int depth = 0; inner.code == VKVeskError::DependencyFailed && depth < kMaxDependencyDepth; ++depth) {
        const std::optional<Error> next = inner.underlyingError();
        if (!next)
            break;
        inner = *next;
    }

    const QString requestName = inner.userInfo.value(VKVeskError::requestNameErrorInfoKey()).toString();
    int code;
    if (inner.code == VKVeskError::DeviceInterfaceBusy) {
        code = DeviceConnectionRefused;
    } else if (requestName == QLatin1String("DiscoveryTree")) {
        code = DiscoveryTreeFailed;
        // An unexpected status over a URL error of 404 becomes ResourceMissing; one over 500 stays
        // DiscoveryTreeFailed.
        if (error->code == VKVeskError::UnexpectedStatus) {
            const std::optional<Error> status = error->underlyingError();
            if (status && status->domain == VKVeskError::URLErrorDomain() && status->code >= 400 &&
                status->code <= 499)
                code = ResourceMissing;
        }
    } else {
        code = inner.code == VKVeskError::BadRequest ? ResourceMissing : RequestFailed;
    }
    // Wraps the outer error, not the innermost, so the whole chain stays readable.
    return make(code, *error);
}

} // namespace pravon
