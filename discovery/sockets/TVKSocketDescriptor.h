// An owned socket descriptor, closed when the last holder lets go. The sockets keep one and hand
// a reference to the cancel handler of each read source, so that the descriptor is closed only
// once no source watches it any more. Any thread.
#pragma once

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

} // namespace pravon
