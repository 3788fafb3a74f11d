// An owned socket descriptor, closed when the last holder lets go, and the one way the sockets
// cancel a read source on it: the source and the descriptor stay alive until the source's cancel
// handler runs, that is until no watcher is left on the descriptor, so that a closed (and perhaps
// reused) descriptor number is never watched. Any thread.
#pragma once

#include "platform/dispatch/DispatchSource.h"

#include <memory>
#include <unistd.h>

namespace pravon {

class TVKSocketDescriptor {
public:
    explicit TVKSocketDescriptor(int fd) : fd_(fd) {}
    ~TVKSocketDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TVKSocketDescriptor(const TVKSocketDescriptor &) = delete;
    TVKSocketDescriptor &operator=(const TVKSocketDescriptor &) = delete;
    int fd() const { return fd_; }

private:
    const int fd_;
};

// Cancels `source`; it and `descriptor` are released once its cancel handler has run.
inline void cancelSourceKeepingDescriptor(const std::shared_ptr<DispatchSource> &source,
                                          const std::shared_ptr<TVKSocketDescriptor> &descriptor) {
    if (!source)
        return;
    source->setCancelHandler([source, descriptor] {});
    source->cancel();
}

} // namespace pravon
