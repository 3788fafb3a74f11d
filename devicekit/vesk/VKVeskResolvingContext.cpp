/*
 * Holds the outcome of resolving a device behind one mutex. The first finishing call stores its
 * values and the finished flag under a single lock, so whoever then sees isFinished() true can
 * read them complete. Each getter returns a copy under its own lock; two getters in a row may
 * therefore see different states if a setter runs in between.
 */
#include "devicekit/vesk/VKVeskResolvingContext.h"

namespace pravon {

void VKVeskResolvingContext::finishWithBaseVeskURL(const QUrl &baseVeskURL, const IVKHTTPStreamProviderRef &streamProvider) {
    std::lock_guard lock(mutex_);
    if (finished_)
        return;
    baseVeskURL_ = baseVeskURL;
    streamProvider_ = streamProvider;
    finished_ = true;
}

void VKVeskResolvingContext::finishWithError(const Error &error) {
    std::lock_guard lock(mutex_);
    // The first outcome stands: an error arriving after a URL is dropped, and error_ stays unset.
    if (finished_)
        return;
    error_ = error;
    finished_ = true;
}

QUrl VKVeskResolvingContext::baseVeskURL() const {
    std::lock_guard lock(mutex_);
    return baseVeskURL_;
}

// Unlike the finishing calls, the plain setters ignore finished_ and replace the value at any
// time.
void VKVeskResolvingContext::setBaseVeskURL(const QUrl &url) {
    std::lock_guard lock(mutex_);
    baseVeskURL_ = url;
}

IVKHTTPStreamProviderRef VKVeskResolvingContext::streamProvider() const {
    std::lock_guard lock(mutex_);
    return streamProvider_;
}

void VKVeskResolvingContext::setStreamProvider(const IVKHTTPStreamProviderRef &provider) {
    std::lock_guard lock(mutex_);
    streamProvider_ = provider;
}

std::optional<Error> VKVeskResolvingContext::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void VKVeskResolvingContext::setError(const std::optional<Error> &error) {
    std::lock_guard lock(mutex_);
    error_ = error;
}

bool VKVeskResolvingContext::isFinished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

// Setting false lets the next finishing call through again, but clears no stored URL, provider or
// error.
void VKVeskResolvingContext::setFinished(bool finished) {
    std::lock_guard lock(mutex_);
    finished_ = finished;
}

} // namespace pravon
